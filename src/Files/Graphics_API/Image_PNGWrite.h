#pragma once
// PNG files written into the save area from RGBA texels.

#include <cstdint>

// Writes width x height texels (4 bytes each, red, green, blue, alpha, rows top to bottom) as an
// 8-bit RGBA PNG to the name in the save area, making its missing directories. False when the
// name is refused or the file does not open (silently) or when libpng fails (said on the debug
// console; the partly written file is still closed).
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
