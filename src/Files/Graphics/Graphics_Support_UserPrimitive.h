#pragma once
// The builder behind draw_primitive_begin ... draw_primitive_end: up to 1001 vertices of format 24
// of one primitive kind, untextured, with a texture or with a texture-page entry whose placement
// maps the texture coordinates onto its page.

#include <cstdint>

struct TexturePage;

constexpr int32_t GR_PRIMITIVE_MAX_VERTICES = 1001;

// What draw_primitive_begin_texture was given: -1 for none, a texture id, or a texture-page entry.
// False (after "Illegal texture supplied.") when the value names neither.
bool GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_VertexColour(float x, float y, uint32_t colour, double alpha);
void GR_Draw_VertexTexture(float x, float y, float u, float v);
void GR_Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, double alpha);
void GR_Draw_PrimitiveEnd();
int32_t GR_Draw_PrimitiveVertexCount();

// What the texture table answers for a value given to the builder: the device texture to draw
// with, and for a texture-page entry its placement (x, y, crop width and height) and its page's
// size; false when the value names no texture.
struct PrimitiveTextureRef {
    TexturePage* texture = nullptr;
    bool isPageEntry = false;
    float entryX = 0, entryY = 0, cropWidth = 0, cropHeight = 0;
    float pageWidth = 1, pageHeight = 1;
};
bool GR_ResolvePrimitiveTexture(int64_t value, PrimitiveTextureRef& out);
