#pragma once
// Property names to slot ids for the object model's setters by name.

#include <cstdint>

// The slot id of a name: -1 when the name has none and create is false; a new id from 100000 up
// when create is set.
int32_t Object_SlotIdForName(const char* name, bool create);
