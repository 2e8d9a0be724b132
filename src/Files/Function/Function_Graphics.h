#pragma once
// The graphics built-ins ("display_get_width", ...).

#include <cstddef>

struct RValue;

void InitGraphicFunctions();
// The value's text in a new block of the tracked allocator (started at the capacity, trimmed to the
// text), stored in out and returned; the caller frees it.
char* Graphics_ValueToNewText(const RValue* value, size_t capacity, char** out);
