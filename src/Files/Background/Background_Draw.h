#pragma once
// Drawing a background record through its page entry, else its texture id; angles in degrees,
// colours 0xBBGGRR, alpha 0..1.

#include <cstdint>

class CBackground;

void Background_Draw(const CBackground& background, float x, float y, float xScale, float yScale, float angle,
                     uint32_t colour, float alpha);
// The image with its top-left corner at (x, y) stretched to width x height; nothing when either size
// or the record's own is not above 0.
void Background_DrawStretched(const CBackground& background, float x, float y, float width, float height,
                              uint32_t colour, float alpha);
void Background_DrawPart(const CBackground& background, float left, float top, float width, float height, float x,
                         float y, float xScale, float yScale, uint32_t colour, float alpha);
void Background_DrawGeneral(const CBackground& background, float left, float top, float width, float height, float x,
                            float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void Background_DrawTiled(const CBackground& background, float x, float y, float xScale, float yScale, bool horizontal,
                          bool vertical, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha);
