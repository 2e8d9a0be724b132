#pragma once
// The vertex colours of texture drawing: a colour 0xBBGGRR with the alpha byte (alpha x 255 clamped
// to 0..255, truncated or rounded) on top, and the four corner colours of the draw colour side.

#include <cstdint>

uint32_t GR_TextureColour(uint32_t colour, float alpha, bool rounded);
// Four corners of one colour, marked for corner identification when it is on (the draw colour side's
// corner colours).
void GR_TextureCornerColours(uint32_t colour, float alpha, uint32_t out[4]);
// Four corners of a colour word that holds its alpha, marked for corner identification when it is on.
void GR_TextureWordCornerColours(uint32_t colour, uint32_t out[4]);
// Four given colours with the alpha rounded, marked for corner identification when it is on.
void GR_TextureGivenCornerColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha, uint32_t out[4]);
// White with the current draw alpha.
void GR_TextureWhiteCornerColours(uint32_t out[4]);
