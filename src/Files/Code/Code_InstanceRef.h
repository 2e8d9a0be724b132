#pragma once
// The reference value (kind 15) that names an instance by its id, as built-ins return instances.

#include <cstdint>

struct RValue;

// Makes the value a reference to the instance id. The previous contents are not released: pass a
// value that holds nothing.
void Instance_MakeReference(RValue* result, int32_t id);
