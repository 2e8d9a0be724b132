#pragma once
// The path table as a whole.

// Empties the path list (early initialisation).
void Path_Reset();
