/*
 * Draws and measures multi-line text with a font and alignments kept as static state. Each draw or
 * measurement first selects the render font, then splits the text into lines, and takes the line
 * height from that font. Two templates place the lines, one upright and one rotated and scaled,
 * and call back once for each line that is not empty, so the public draws differ mainly in the
 * font method they call. The setters change only what later calls use.
 */
#include "Files/Graphics/Graphics_Text.h"

#include "Files/Font/Font_Builtin.h"
#include "Files/Font/Font_Main.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"

#include <algorithm>
#include <cmath>

namespace {
// -1 stands for the default font.
int32_t s_drawFont = -1;
int32_t s_hAlign = 0;
int32_t s_vAlign = 0;
// Owned here: created on first need and deleted at shutdown. The render font below is only
// borrowed and may point to the same object.
CFontZV* s_defaultFont = nullptr;
CFontZV* s_renderFont = nullptr;

constexpr float kDegreesToRadians = 0.017453292f;

// The frame profile's "Text" section around a plain or transformed text draw. Its colour is given
// full alpha: without it the section's bar would be drawn invisible.
struct TextMarker {
    TextMarker() { GR_Profile_BeginMarker(0xFFFFFF00u, "Text"); }
    ~TextMarker() { GR_Profile_EndMarker(); }
    TextMarker(const TextMarker&) = delete;
    TextMarker& operator=(const TextMarker&) = delete;
};

// The game's version decides the kind of font only at the first creation; later calls return the
// same font until shutdown deletes it.
CFontZV* CreateDefaultFont()
{
    if (s_defaultFont == nullptr)
        s_defaultFont = Runner_IsNewerGame() ? Font_CreateBuiltin() : Font_CreateDebug();
    return s_defaultFont;
}

// Steps every operation starts with: the render font, the lines and the line height.
struct Layout {
    CFontZV* font;
    TStringList list;
    int32_t lineHeight;
};
// The font has to be selected before the split, because wrapping measures the words in the render
// font. A null text returns false with the layout untouched, so callers must not use its font
// then.
bool Begin(char* text, int32_t width, Layout& layout)
{
    if (text == nullptr)
        return false;
    layout.font = GR_Text_SelectFont();
    Text_SplitLines(text, width, layout.list);
    layout.lineHeight = layout.font->TextHeight("M");
    return true;
}

// The line start moved by the horizontal alignment (untransformed forms).
float AlignedX(CFontZV* font, const uint32_t* line, float x)
{
    const int32_t width = font->TextWidth(line, 0.0f);
    if (s_hAlign == 1)
        return x - static_cast<float>(width / 2);
    if (s_hAlign == 2)
        return x - static_cast<float>(width);
    return x;
}

// The start point of a transformed line after the horizontal alignment.
void AlignedTransformed(CFontZV* font, const uint32_t* line, float xScale, float c, float s, float& x, float& y)
{
    if (s_hAlign == 0)
        return;
    const float width = static_cast<float>(font->TextWidth(line, 0.0f));
    const float d = s_hAlign == 1 ? -(width * xScale * 0.5f) : -(width * xScale);
    x += d * c;
    y -= d * s;
}

uint32_t DrawColour()
{
    return GR_GetColour();
}

float DrawAlpha()
{
    return static_cast<float>(GR_GetAlpha());
}

template <typename DrawLine>
void DrawUntransformed(float x, float y, char* text, int32_t separation, int32_t width, bool plain, DrawLine&& draw)
{
    Layout layout;
    if (!Begin(text, width, layout))
        return;
    // Wide integers: the separation comes from the script.
    const int64_t lines = static_cast<int64_t>(layout.list.lines.size());
    const int64_t H = layout.lineHeight;
    int64_t sep = separation;
    // Plain text takes a separation of 0 as the line height; coloured text keeps 0 and draws its
    // lines on top of each other.
    if (plain ? sep <= 0 : sep < 0)
        sep = H;
    // Plain text counts the last line by its height, coloured text by a full separation. With 3
    // lines, a height of 20 and a separation of 30, bottom alignment moves plain text up by 20 +
    // 60 = 80 and coloured text by 90.
    if (plain) {
        if (s_vAlign == 1)
            y -= static_cast<float>(H / 2 + ((lines - 1) * sep) / 2);
        else if (s_vAlign == 2)
            y -= static_cast<float>(H + (lines - 1) * sep);
    } else {
        if (s_vAlign == 1)
            y -= static_cast<float>((lines * sep) / 2);
        else if (s_vAlign == 2)
            y -= static_cast<float>(lines * sep);
    }
    for (int64_t i = 0; i < lines; ++i) {
        const uint32_t* line = layout.list.lines[static_cast<size_t>(i)].text;
        // An empty line draws nothing but still takes up its step, since positions come from the
        // index.
        if (line[0] == 0)
            continue;
        draw(layout.font, AlignedX(layout.font, line, x), y + static_cast<float>(i * sep), line);
    }
}

template <typename DrawLine>
void DrawTransformedLines(float x, float y, char* text, int32_t separation, int32_t width, float xScale, float yScale,
                          float angle, DrawLine&& draw)
{
    Layout layout;
    if (!Begin(text, width, layout))
        return;
    const int32_t lines = static_cast<int32_t>(layout.list.lines.size());
    const float sep = static_cast<float>(separation < 0 ? layout.lineHeight : separation);
    const float a = angle * kDegreesToRadians, c = std::cos(a), s = std::sin(a);
    const float block = static_cast<float>(lines) * sep * yScale;
    // The block moves back along the direction in which its lines advance, (s, c). At 0 degrees
    // that changes only y; at 90 degrees it changes x.
    if (s_vAlign == 1) {
        x -= block * s / 2;
        y -= block * c / 2;
    } else if (s_vAlign == 2) {
        x -= block * s;
        y -= block * c;
    }
    for (int32_t i = 0; i < lines; ++i) {
        const uint32_t* line = layout.list.lines[static_cast<size_t>(i)].text;
        const float step = static_cast<float>(i) * sep * yScale;
        float lineX = x + step * s, lineY = y + step * c;
        if (line[0] == 0)
            continue;
        AlignedTransformed(layout.font, line, xScale, c, s, lineX, lineY);
        draw(layout.font, lineX, lineY, line);
    }
}
} // namespace

void GR_Text_Draw(float x, float y, char* text, int32_t separation, int32_t width)
{
    // A named local keeps the profile section open until the function returns, even when a null
    // text ends the draw early.
    const TextMarker marker;
    const uint32_t colour = DrawColour();
    const float alpha = DrawAlpha();
    DrawUntransformed(
        x, y, text, separation, width, true,
        [&](CFontZV* font, float lx, float ly, const uint32_t* line) { font->Draw(lx, ly, line, colour, alpha); });
}

void GR_Text_DrawColour(float x, float y, char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                        uint32_t c3, uint32_t c4, float alpha)
{
    DrawUntransformed(x, y, text, separation, width, false,
                      [&](CFontZV* font, float lx, float ly, const uint32_t* line) {
                          font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
                      });
}

void GR_Text_DrawTransformed(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                             float yScale, float angle)
{
    const TextMarker marker;
    const uint32_t colour = DrawColour();
    const float alpha = DrawAlpha();
    DrawTransformedLines(x, y, text, separation, width, xScale, yScale, angle,
                         [&](CFontZV* font, float lx, float ly, const uint32_t* line) {
                             // The font's own scale is multiplied in here: a text scale of 2 and a
                             // font scale of 1.5 draw at 3.
                             font->DrawTransformed(lx, ly, line, xScale * font->m_scaleX, yScale * font->m_scaleY,
                                                   angle, colour, alpha);
                         });
}

void GR_Text_DrawTransformedColour(float x, float y, char* text, int32_t separation, int32_t width, float xScale,
                                   float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                   float alpha)
{
    DrawTransformedLines(x, y, text, separation, width, xScale, yScale, angle,
                         [&](CFontZV* font, float lx, float ly, const uint32_t* line) {
                             font->DrawTransformedColour(lx, ly, line, xScale * font->m_scaleX, yScale * font->m_scaleY,
                                                         angle, c1, c2, c3, c4, alpha);
                         });
}

// The separation is unnamed because it cannot affect the width. The result is the widest line, or
// 0 for a null text.
int32_t GR_Text_Width(char* text, int32_t, int32_t width)
{
    Layout layout;
    if (!Begin(text, width, layout))
        return 0;
    int32_t widest = 0;
    for (const TextLine& line : layout.list.lines)
        widest = std::max(widest, layout.font->TextWidth(line.text, 0.0f));
    return widest;
}

int32_t GR_Text_Height(char* text, int32_t separation, int32_t width)
{
    Layout layout;
    if (!Begin(text, width, layout))
        return 0;
    const int64_t lines = static_cast<int64_t>(layout.list.lines.size());
    const int64_t sep = separation < 0 ? layout.lineHeight : separation;
    if (lines == 0)
        return 0;
    // The last line adds its height, not a separation: 3 lines at separation 30 and height 20 give
    // 80. The sum is made in 64 bits and clamped, so a huge separation cannot overflow the result.
    return static_cast<int32_t>(std::clamp<int64_t>((lines - 1) * sep + layout.lineHeight, INT32_MIN, INT32_MAX));
}

void GR_Text_SetFont(int32_t font)
{
    if (Font_Exists(font)) {
        s_drawFont = font;
        return;
    }
    // An unknown id falls back to the default font, which is created now rather than at the first
    // draw.
    CreateDefaultFont();
    s_drawFont = -1;
}

int32_t GR_Text_GetFont()
{
    return s_drawFont;
}

void GR_Text_SetHAlign(int32_t align)
{
    // Values outside 0 to 2 fall back to 0, so the layout code needs to test only for 1 and 2.
    s_hAlign = align >= 0 && align <= 2 ? align : 0;
}

int32_t GR_Text_GetHAlign()
{
    return s_hAlign;
}

void GR_Text_SetVAlign(int32_t align)
{
    s_vAlign = align >= 0 && align <= 2 ? align : 0;
}

int32_t GR_Text_GetVAlign()
{
    return s_vAlign;
}

CFontZV* GR_Text_SelectFont()
{
    // The draw font is checked on each call, so one that has ceased to exist since it was set
    // gives way to the default font. The stored id is kept.
    s_renderFont = Font_Exists(s_drawFont) ? Font_Data(s_drawFont) : CreateDefaultFont();
    return s_renderFont;
}

// Leaves the default font and the render font alone.
void GR_Text_ResetState()
{
    s_drawFont = -1;
    s_hAlign = s_vAlign = 0;
    GR_InitDrawColour(Runner_IsNewerGame());
}

void GR_Text_Shutdown()
{
    // The render font may be the one deleted here, so both pointers are cleared; a later selection
    // then creates a new default font if it needs one.
    delete s_defaultFont;
    s_defaultFont = nullptr;
    s_renderFont = nullptr;
    GR_Text_ResetState();
}
