#pragma once
// Texture drawing: textured rectangles put into the vertex batch, from a whole texture or from a
// texture-page entry of the game file: plain, scaled and rotated about a point, as a part, with four
// corner colours, at four free corners, or tiled. Angles are in radians, counter-clockwise on a
// screen whose y grows downwards; colours are 0xBBGGRR with a separate alpha. Each routine answers
// false, drawing nothing, for a texture id or entry that names no loaded texture.

#include <cstdint>
#include <span>

struct TexturePage;

// Eleven signed 16-bit values, used in place in the loaded game file (at any alignment: read and
// write them with TexturePageEntry_Read / TexturePageEntry_Write).
struct TexturePageEntry {
    int16_t x, y, width, height; // the stored (trimmed) image on the page
    int16_t xOffset, yOffset;    // where the trimmed image starts inside the full image
    int16_t cropWidth, cropHeight;
    int16_t fullWidth, fullHeight;
    int16_t texture; // texture id (the page index until the texture chunk rewrites it)
};
static_assert(sizeof(TexturePageEntry) == 22);
TexturePageEntry TexturePageEntry_Read(const void* entry);
void TexturePageEntry_Write(void* entry, const TexturePageEntry& value);

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawTPE(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha);
bool GR_Texture_DrawPartTPE(void* entry, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha);
// Corner colours in the order top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha);
bool GR_Texture_DrawGeneralTPE(void* entry, float left, float top, float width, float height, float x, float y,
                               float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha);
bool GR_Texture_DrawPosTPE(void* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                           uint32_t colour, float alpha);
// The four free corners of a quad, in the order of GR_Texture_DrawPosTPE.
struct TextureQuadCorners {
    float x[4], y[4];
};
// Many quads of one entry as GR_Texture_DrawPosTPE draws one, quad i in the colour word colours[i]
// (alpha << 24 | blue << 16 | green << 8 | red), put into the batch in runs as long as the batcher
// takes (a multiple of six vertices).
bool GR_Texture_DrawPosTPEList(void* entry, std::span<const TextureQuadCorners> quads,
                               std::span<const uint32_t> colours);
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_Texture_DrawSimpleTPE(void* entry, float x, float y);
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool horizontal, bool vertical, float viewX, float viewY, float viewWidth, float viewHeight,
                          uint32_t colour, float alpha);
bool GR_Texture_DrawTiledTPE(void* entry, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                             bool horizontal, bool vertical, float viewX, float viewY, float viewWidth,
                             float viewHeight, uint32_t colour, float alpha);
// Six vertices of a triangle list: (x1, y1, uL, vT), (x2, y2, uR, vT), (x3, y3, uR, vB) twice,
// (x4, y4, uL, vB), (x1, y1, uL, vT), with the four colours in that corner order.
void GR_Texture_DrawQuad(TexturePage* page, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float uL, float vT, float uR, float vB, const uint32_t colours[4]);
