#pragma once
// The run-time error every ds function raises for an id that names no structure.

inline const char* const kDsMissing = "Data structure with index does not exist.";
