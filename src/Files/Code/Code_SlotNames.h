#pragma once
// Property names to slot ids for the object model's setters by name, through the variable registry.

#include <cstdint>

// The slot id of a name: with create, the registry's id (a built-in variable's index, or a new id
// for a new name); without, the name map's id or -1.
int32_t Object_SlotIdForName(const char* name, bool create);
