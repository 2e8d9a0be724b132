#pragma once
// The graphics built-ins ("display_get_width", ...).

#include <cstddef>
#include <cstdint>

struct RValue;

void InitGraphicFunctions();
// The value's text in a new block of the tracked allocator (started at the capacity, trimmed to the
// text), stored in out and returned; the caller frees it.
char* Graphics_ValueToNewText(const RValue* value, size_t capacity, char** out);
// Exchanges the first and third byte of each 4-byte pixel in place (RGBA to BGRA and back); nothing
// for a width or height below 1.
void Graphics_SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height);
