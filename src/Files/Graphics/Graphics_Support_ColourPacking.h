#pragma once
// Colour words of the render states and lights: 0xAABBGGRR, three 8-bit channels under the alpha byte.

#include <cstdint>

// (colour AND 0xFFFFFF) OR alpha << 24.
uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha);
// alpha << 24 | b0 << 16 | b1 << 8 | b2.
uint32_t Colour_MakeARGB(uint8_t b0, uint8_t b1, uint8_t b2, uint32_t alpha);
// The alpha clamped to 0..1, times 255, truncated.
uint32_t Colour_FromAlpha(float alpha);
