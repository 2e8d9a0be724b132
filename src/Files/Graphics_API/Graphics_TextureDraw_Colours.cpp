/*
 * Builds the colour words of texture vertices: the low 24 bits of a colour under an alpha byte
 * made from a 0 to 1 alpha. The corner functions fill an array of four that the caller owns.
 */
#include "Files/Graphics_API/Graphics_TextureDraw_Colours.h"

#include "Files/Graphics_API/Graphics_Support_Colour.h"

#include <cmath>

namespace {
uint32_t AlphaByte(float alpha, bool rounded)
{
    const float value = alpha * 255.0f;
    // Written as a negated test so that a NaN alpha gives 0 too and does not reach the integer
    // cast, where its result is undefined.
    if (!(value > 0))
        return 0;
    if (value >= 255)
        return 255;
    // Alpha 0.5 gives 127.5, which truncates to 127 and rounds to 128.
    return static_cast<uint32_t>(rounded ? std::nearbyint(value) : value);
}
} // namespace

uint32_t GR_TextureColour(uint32_t colour, float alpha, bool rounded)
{
    return (colour & 0xFFFFFF) | AlphaByte(alpha, rounded) << 24;
}

void GR_TextureCornerColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const std::array<uint32_t, 4> corners = GR_GetCornerColours(colour, alpha);
    for (size_t i = 0; i < 4; i++)
        out[i] = corners[i];
}

void GR_TextureWordCornerColours(uint32_t colour, uint32_t out[4])
{
    out[0] = out[1] = out[2] = out[3] = colour;
    if (g_ShaderCornerId)
        GR_MarkCorners(out);
}

void GR_TextureGivenCornerColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha, uint32_t out[4])
{
    const uint32_t colours[4] = {c1, c2, c3, c4};
    for (int32_t i = 0; i < 4; i++)
        out[i] = GR_TextureColour(colours[i], alpha, true);
    if (g_ShaderCornerId)
        GR_MarkCorners(out);
}

void GR_TextureWhiteCornerColours(uint32_t out[4])
{
    GR_TextureCornerColours(0xFFFFFF, static_cast<float>(GR_GetAlpha()), out);
}
