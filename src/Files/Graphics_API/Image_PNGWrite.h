#pragma once
// PNG files written into the save area from RGBA texels.

#include <cstdint>

// Writes width x height texels (4 bytes each, red, green, blue, alpha, rows top to bottom) as an
// 8-bit RGBA PNG to the name in the save area, making its missing directories. False when the name
// is refused, when libpng fails (said on the debug console) or when the file cannot be written
// (said by the file layer); a file of that name keeps what it held unless the whole image is saved.
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
