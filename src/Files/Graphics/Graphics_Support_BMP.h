#pragma once
// An uncompressed 24-bit BMP file image made in memory from 32-bit pixels.

#include <cstdint>

// A new block (tracked allocator, freed by the caller) of 3 x width x height + 54 bytes: the file
// header, then the rows from the last to the first, three bytes per pixel (bits 0-7, 8-15, 16-23
// of each 32-bit pixel read every step bytes, at least 4), rows unpadded. Null, with size 0, for a negative
// size or one whose length does not fit the header's 32-bit fields.
uint8_t* Graphics_MakeBMP(const uint8_t* pixels, int32_t width, int32_t height, uint32_t* size, int32_t step);
