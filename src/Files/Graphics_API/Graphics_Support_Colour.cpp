/*
 * Keeps the current draw colour and alpha as shared state and derives the colour words for drawing
 * from them. The alpha is held twice, as g_DrawAlpha and as the top byte of g_DrawColour, and
 * GR_SetColour and GR_SetAlpha both rebuild that byte from g_DrawAlpha. Corner colours for white
 * quads come from a small cache; other colours are worked out on each call.
 */
#include "Files/Graphics_API/Graphics_Support_Colour.h"

#include "Files/Graphics_API/Graphics_Support_ColourPacking.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Graphics_API/Graphics_ColourRoutines.h"

#include <algorithm>
#include <cmath>

uint32_t g_DrawColour = 0xFF000000u;
int32_t g_DrawAlpha = 255;
bool g_ShaderCornerId = false;

namespace {

constexpr uint32_t RGB_MASK = 0x00FFFFFFu;
constexpr uint32_t WHITE = 0x00FFFFFFu;
constexpr float WHITE_CACHE_EPSILON = 0.0001f;

// The white corner colours for the alpha they were made for: plain, and with the corner index in
// the lowest red and blue bits.
struct WhiteCorners {
    float alpha = 1.0f;
    // These starting values match alpha 1, so the cache is valid before its first refill.
    std::array<uint32_t, 4> plain = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::array<uint32_t, 4> coded = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
} s_whiteCorners;

int32_t AlphaByte(double alpha)
{
    // Truncates: 0.5 becomes 127, and GR_GetAlpha then returns about 0.498.
    return static_cast<int32_t>(std::clamp(alpha, 0.0, 1.0) * 255.0);
}

uint32_t TopByte(float alpha)
{
    return Colour_PackAlpha(0, alpha);
}

// The colour at each corner, marked with the corner's index.
std::array<uint32_t, 4> CornerCoded(uint32_t colour)
{
    std::array<uint32_t, 4> corners = {colour, colour, colour, colour};
    GR_MarkCorners(corners.data());
    return corners;
}

} // namespace

void GR_InitDrawColour(bool layerFormat)
{
    g_DrawAlpha = 255;
    g_DrawColour = layerFormat ? 0xFFFFFFFFu : 0xFF000000u;
}

void GR_SetColour(uint32_t colour)
{
    g_DrawColour = (colour & RGB_MASK) | static_cast<uint32_t>(g_DrawAlpha) << 24;
}

uint32_t GR_GetColour()
{
    return g_DrawColour;
}

void GR_SetColourWord(uint32_t colour)
{
    // g_DrawAlpha is left alone, so the next GR_SetColour or GR_SetAlpha replaces the top byte
    // given here.
    g_DrawColour = colour;
}

void GR_SetAlpha(double alpha)
{
    g_DrawAlpha = AlphaByte(alpha);
    g_DrawColour = (g_DrawColour & RGB_MASK) | static_cast<uint32_t>(g_DrawAlpha) << 24;
}

double GR_GetAlpha()
{
    return g_DrawAlpha / 255.0;
}

uint32_t GR_MakeColour(int32_t red, int32_t green, int32_t blue)
{
    // Each channel keeps its low 8 bits instead of being clamped: 256 becomes 0 and -1 becomes
    // 255.
    return static_cast<uint32_t>(red & 0xFF) + (static_cast<uint32_t>(green & 0xFF) << 8) +
           (static_cast<uint32_t>(blue & 0xFF) << 16);
}

uint32_t GR_WithDrawAlpha(uint32_t colour)
{
    return static_cast<uint32_t>(g_DrawAlpha) << 24 | (colour & RGB_MASK);
}

std::array<uint32_t, 4> GR_GetCornerColours(uint32_t colour, float alpha)
{
    const uint32_t top = TopByte(alpha);
    if ((colour & RGB_MASK) != WHITE) {
        const uint32_t c = (colour & RGB_MASK) | top;
        return g_ShaderCornerId ? CornerCoded(c) : std::array<uint32_t, 4>{c, c, c, c};
    }
    // The comparison is with the alpha the cache was made for, so a slow fade of tiny steps still
    // causes a refill. The tolerance is far below one alpha step of 1/255.
    if (std::fabs(alpha - s_whiteCorners.alpha) > WHITE_CACHE_EPSILON) {
        s_whiteCorners.alpha = alpha;
        s_whiteCorners.plain.fill(top | WHITE);
        s_whiteCorners.coded = CornerCoded(top | WHITE);
    }
    return g_ShaderCornerId ? s_whiteCorners.coded : s_whiteCorners.plain;
}

void GR_MarkCorners(uint32_t colours[4])
{
    // Both marker bits are cleared first so the colour's own bits cannot pass for an index. On
    // 0xFF000000, corner 2 gives 0xFF010000 and corner 3 gives 0xFF010001.
    for (uint32_t corner = 0; corner < 4; corner++)
        colours[corner] = (colours[corner] & ~0x00010001u) | (corner & 1u) | (corner >> 1) << 16;
}

uint32_t GR_GetPixel(int32_t x, int32_t y)
{
    uint8_t* p = GR_D3D_ReadScreenPixels(x, y, 1, 1);
    if (p == nullptr)
        return 0;
    // The cast keeps a top byte of 128 or more from being shifted into the sign of an int.
    const uint32_t value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    // The buffer belongs to this caller and must be freed with delete[].
    delete[] p;
    return value;
}

void GR_Draw_Clear(uint32_t colour)
{
    // Flushing first keeps drawing queued before the clear from landing on top of it.
    GR_D3D_Flush();
    GR_D3D_Clear(colour, 1.0f, 0, 7);
}

void GR_Draw_ClearAlpha(uint32_t colour, double alpha)
{
    GR_Draw_Clear(colour | Colour_FromAlpha(static_cast<float>(alpha)) << 24);
}
