#pragma once
// The draw colour and alpha that primitives and text are drawn with, the corner colours of
// textured quads, the frame clears and the pixel read-back of the drawing functions.

#include <array>
#include <cstdint>

// 0xAABBGGRR; the top byte always equals the draw alpha.
extern uint32_t g_DrawColour;
// 0..255.
extern int32_t g_DrawAlpha;
// Set by shader_enable_corner_id: quads then carry their corner index in the lowest red and blue bits.
extern bool g_ShaderCornerId;

// Start-up: opaque black, or opaque white for a game of the layer format.
void GR_InitDrawColour(bool layerFormat);
void GR_SetColour(uint32_t colour);
uint32_t GR_GetColour();
// Replaces the whole colour word (the game's draw-colour option); the draw alpha stays.
void GR_SetColourWord(uint32_t colour);
void GR_SetAlpha(double alpha);
double GR_GetAlpha();
uint32_t GR_MakeColour(int32_t red, int32_t green, int32_t blue);
// A given 24-bit colour with the draw alpha.
uint32_t GR_WithDrawAlpha(uint32_t colour);

// The colours of a textured quad's four corners for a colour and an alpha of 0..1.
std::array<uint32_t, 4> GR_GetCornerColours(uint32_t colour, float alpha);
// Writes each corner's index into the lowest red and blue bits of its colour: top-right marks
// red, bottom-right blue, bottom-left both.
void GR_MarkCorners(uint32_t colours[4]);

// The 32-bit value (0xAABBGGRR) of the pixel of the frame being drawn; 0 when nothing is read.
uint32_t GR_GetPixel(int32_t x, int32_t y);
// Flushes, then clears colour, depth (1.0) and stencil (0).
void GR_Draw_Clear(uint32_t colour);
// The same with an alpha of 0..1 OR-ed into the colour's top byte.
void GR_Draw_ClearAlpha(uint32_t colour, double alpha);
