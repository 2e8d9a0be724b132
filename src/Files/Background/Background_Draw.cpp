// Drawing a background record through its page entry, else its texture id.

#include "Files/Background/Background_Draw.h"

#include "Files/Background/Asset/Background_Class.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"

namespace {
// Factor for the angles of this file's callers, which are in degrees: 90 becomes about 1.5708.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
} // namespace

// The entry is tried first because a game-file background has no bitmap and so no texture of its
// own: its texture id is -1. A run-time background has both, and its entry carries the same
// texture id.
void Background_Draw(const CBackground& background, float x, float y, float xScale, float yScale, float angle,
                     uint32_t colour, float alpha)
{
    const float radians = angle * kDegreesToRadians;
    if (background.m_pTPE != nullptr)
        GR_Texture_DrawTPE(background.m_pTPE, 0, 0, x, y, xScale, yScale, radians, colour, alpha);
    else
        GR_Texture_Draw(background.m_textureId, 0, 0, x, y, xScale, yScale, radians, colour, alpha);
}

void Background_DrawStretched(const CBackground& background, float x, float y, float width, float height,
                              uint32_t colour, float alpha)
{
    // The record's size is the divisor below, so a record with no image must stop here.
    if (width <= 0 || height <= 0 || background.m_width <= 0 || background.m_height <= 0)
        return;
    // Turns the wanted size into scales: a 64-pixel-wide image stretched to 160 gets an x scale of
    // 2.5. The angle is 0, so the result is not rotated.
    Background_Draw(background, x, y, width / static_cast<float>(background.m_width),
                    height / static_cast<float>(background.m_height), 0, colour, alpha);
}

// Draws the given rectangle of the image. There is no angle to pass, so the drawing call gets 0
// for it; Background_DrawGeneral is the variant that rotates.
void Background_DrawPart(const CBackground& background, float left, float top, float width, float height, float x,
                         float y, float xScale, float yScale, uint32_t colour, float alpha)
{
    if (background.m_pTPE != nullptr)
        GR_Texture_DrawPartTPE(background.m_pTPE, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
    else
        GR_Texture_DrawPart(background.m_textureId, left, top, width, height, x, y, xScale, yScale, 0, colour, alpha);
}

// Like Background_DrawPart, but with an angle, converted to radians here, and four colours instead
// of one. The colours are handed on in the order given.
void Background_DrawGeneral(const CBackground& background, float left, float top, float width, float height, float x,
                            float y, float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha)
{
    const float radians = angle * kDegreesToRadians;
    if (background.m_pTPE != nullptr)
        GR_Texture_DrawGeneralTPE(background.m_pTPE, left, top, width, height, x, y, xScale, yScale, radians, c1, c2,
                                  c3, c4, alpha);
    else
        GR_Texture_DrawGeneral(background.m_textureId, left, top, width, height, x, y, xScale, yScale, radians, c1, c2,
                               c3, c4, alpha);
}

// Takes no angle. The two repeat flags and the area go to the drawing call unchanged, so the
// repeating itself is worked out there, through the entry or the texture id as in the other
// functions.
void Background_DrawTiled(const CBackground& background, float x, float y, float xScale, float yScale, bool horizontal,
                          bool vertical, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                          uint32_t colour, float alpha)
{
    if (background.m_pTPE != nullptr)
        GR_Texture_DrawTiledTPE(background.m_pTPE, 0, 0, x, y, xScale, yScale, horizontal, vertical, areaLeft, areaTop,
                                areaWidth, areaHeight, colour, alpha);
    else
        GR_Texture_DrawTiled(background.m_textureId, 0, 0, x, y, xScale, yScale, horizontal, vertical, areaLeft,
                             areaTop, areaWidth, areaHeight, colour, alpha);
}
