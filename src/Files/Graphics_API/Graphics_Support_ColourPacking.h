#pragma once
// Colour words of the render states and lights: 0xAABBGGRR, three 8-bit channels under the alpha byte.

#include <cstdint>

// (colour AND 0xFFFFFF) OR alpha << 24.
uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha);
uint32_t Colour_SetAlpha(uint32_t colour, uint32_t alpha);
// alpha << 24 | b0 << 16 | b1 << 8 | b2.
uint32_t Colour_MakeARGB(uint8_t b0, uint8_t b1, uint8_t b2, uint32_t alpha);
// The alpha clamped to 0..1, times 255, truncated.
uint32_t Colour_FromAlpha(float alpha);
// Per channel a x (1 - t) + b x t, rounded half to even, low 8 bits kept; the top byte is 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
uint32_t Colour_Identity(uint32_t value);
