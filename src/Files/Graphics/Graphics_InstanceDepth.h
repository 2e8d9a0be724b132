#pragma once
// The depth a drawing call made by a script draws at when it names none.

#include <cstdint>

class KKObjectBase;

// The depth of self, truncated, when self is a room instance; otherwise the current drawing depth,
// truncated.
int32_t GetInstanceDepth(const KKObjectBase* self);
