/*
 * Turns text into textured quads from a built-in bitmap font and measures it with the same glyph
 * table. The glyph cells and the texture page are shared and made lazily: the cells at the first
 * glyph lookup, the page at the first non-empty draw, so no setup call is needed. The formatting
 * functions print into a 1024-byte stack buffer and pass it with its length to GR_Debug_DrawText,
 * which does all the vertex work.
 */
#include "Files/Graphics/Graphics_DebugText.h"

#include "Files/Font/Font_Builtin.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {
constexpr int32_t FONT_IMAGE = 15;
constexpr float PAGE_WIDTH = 256.0f, PAGE_HEIGHT = 128.0f;
constexpr int32_t FIRST_DRAWN = 32, LAST_DRAWN = 136;
constexpr float TEXT_DEPTH = 0.7f;
constexpr int32_t FORMAT_BYTES = 1024;

// A glyph: its cell on the page (texel x, y, width, height); the width is also the advance.
struct DebugGlyph {
    uint8_t x, y, width, height;
};

struct DebugFont {
    TexturePage* page = nullptr;
    DebugGlyph glyphs[256] = {};
};
DebugFont g_Font;

// Cells from the built-in debug font: each glyph's image widened to its advance, starting where
// its pen starts.
void FillGlyphs()
{
    // Codes the font lacks keep the zeroed cell, so they have no width and do not move the pen.
    for (int32_t i = 0; i < g_DebugFont.glyphCount; ++i) {
        const GlyphRecord& g = g_DebugFont.glyphs[i].header;
        if (g.ch > 255)
            continue;
        // The cell starts at the pen, not at the ink: x 10 with offset 1 and shift 8 gives texels
        // 9 to 17. A negative start is held at 0, since the field is unsigned.
        const int32_t left = g.x - g.offset;
        g_Font.glyphs[g.ch] = {static_cast<uint8_t>(left < 0 ? 0 : left), static_cast<uint8_t>(g.y),
                               static_cast<uint8_t>(g.shift), static_cast<uint8_t>(g.h)};
    }
}

bool s_glyphsFilled = false;

const DebugGlyph& Glyph(char c)
{
    if (!s_glyphsFilled) {
        FillGlyphs();
        s_glyphsFilled = true;
    }
    // The cast keeps codes from 128 up from becoming negative indices where char is signed.
    return g_Font.glyphs[static_cast<uint8_t>(c)];
}

// The font's page, made for the first text drawn, so that a game that never shows the overlay never
// makes the built-in images; asked again while the built-in image is missing.
TexturePage* Page()
{
    if (g_Font.page == nullptr)
        g_Font.page = GR_CreateEmbeddedImageTexture(FONT_IMAGE);
    return g_Font.page;
}

bool AdvancesOnly(uint8_t code)
{
    return code == ' ' || code > LAST_DRAWN || code < FIRST_DRAWN;
}
} // namespace

int32_t GR_Debug_DrawText(float x, float y, float xScale, float yScale, uint32_t colour, const char* text,
                          int32_t limit)
{
    if (text == nullptr)
        return 0;
    // A negative limit counts as 0, and a limit past the terminator stops at the terminator.
    const auto length = static_cast<int32_t>(std::min<size_t>(std::strlen(text), size_t(limit < 0 ? 0 : limit)));
    // Text starts on a whole pixel: x 10.7 begins at 10. The width answered is measured from this
    // truncated start.
    const auto left = static_cast<int32_t>(x);
    float cx = static_cast<float>(left);
    const auto top = static_cast<float>(static_cast<int32_t>(y));
    // Without its page (no built-in images) the text only measures.
    TexturePage* page = length > 0 ? Page() : nullptr;
    // Six vertices, two triangles, are reserved for each character before it is known which ones
    // draw.
    auto* out = page != nullptr ? reinterpret_cast<TexturedVertex*>(
                                      GR_D3D_AllocVerts(PR_TRIANGLELIST, page, sizeof(TexturedVertex), length * 6))
                                : nullptr;
    int32_t unused = 0;
    for (int32_t i = 0; i < length; ++i) {
        const auto code = static_cast<uint8_t>(text[i]);
        const DebugGlyph& g = Glyph(text[i]);
        if (code == '\t') {
            // Tab stops are counted from the left edge of the screen, not from x: a pen at 65
            // moves to 128, one already at 64 stays.
            cx = std::floor((cx + 63.0f) / 64.0f) * 64.0f;
            ++unused;
            continue;
        }
        const float width = static_cast<float>(g.width) * xScale;
        if (AdvancesOnly(code) || out == nullptr) {
            cx += width;
            ++unused;
            continue;
        }
        const float right = cx + width, bottom = top + static_cast<float>(g.height) * yScale;
        const float u0 = g.x / PAGE_WIDTH, v0 = g.y / PAGE_HEIGHT;
        const float u1 = (g.x + g.width) / PAGE_WIDTH, v1 = (g.y + g.height) / PAGE_HEIGHT;
        const TexturedVertex tl{u0, v0, colour, cx, top, TEXT_DEPTH}, tr{u1, v0, colour, right, top, TEXT_DEPTH},
            br{u1, v1, colour, right, bottom, TEXT_DEPTH}, bl{u0, v1, colour, cx, bottom, TEXT_DEPTH};
        *out++ = tl, *out++ = tr, *out++ = br, *out++ = br, *out++ = bl, *out++ = tl;
        cx = right;
    }
    // Quads are written without gaps, so the surplus lies at the end and can be handed back: "a b"
    // reserves 18 vertices, fills 12 and returns 6.
    if (out != nullptr && unused > 0)
        GR_D3D_UnallocVerts(unused * 6);
    return static_cast<int32_t>(cx) - left;
}

int32_t GR_Debug_FormatText(char* buffer, const char* format, va_list arguments)
{
    const int written = std::vsnprintf(buffer, FORMAT_BYTES, format, arguments);
    if (written < 0)
        return -1;
    // vsnprintf answers the untruncated length, so a result of 1500 characters is reported as the
    // 1023 that the buffer holds.
    return written < FORMAT_BYTES ? written : FORMAT_BYTES - 1;
}

int32_t GR_Debug_DrawTextOutlined(int32_t x, int32_t y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    if (format == nullptr)
        return 0;
    char text[FORMAT_BYTES];
    va_list arguments;
    va_start(arguments, format);
    const int32_t length = GR_Debug_FormatText(text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return 0;
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The outline goes first so that the text lies over it; the 2 added to the width counts its
    // pixel on either side.
    for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
        GR_Debug_DrawText(fx + dx, fy + dy, 1, 1, outline, text, length);
    return GR_Debug_DrawText(fx, fy, 1, 1, colour, text, length) + 2;
}

void GR_Debug_PrintCentred(int32_t y, int32_t width, uint32_t colour, const char* format, ...)
{
    char text[FORMAT_BYTES];
    va_list arguments;
    va_start(arguments, format);
    const int32_t length = GR_Debug_FormatText(text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    // With width 100 and text 41 wide, x is 30; a half pixel is dropped by GR_Debug_DrawText.
    const float x = static_cast<float>(width + 1 - GR_Debug_TextWidth(text, length)) * 0.5f;
    GR_Debug_DrawText(x, static_cast<float>(y), 1, 1, colour, text, length);
}

int32_t GR_Debug_TextWidth(const char* text, int32_t n)
{
    int32_t width = 0;
    for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i)
        width += Glyph(text[i]).width;
    return width;
}

int32_t GR_Debug_LineHeight()
{
    return Glyph('@').height + 2;
}
