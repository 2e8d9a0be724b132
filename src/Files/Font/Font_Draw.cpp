// The line renderers of a font: each glyph becomes one textured quad (six vertices) in the batch.

#include "Files/Font/Font_Main.h"

#include "Files/Graphics_API/Graphics_ColourRoutines.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/Graphics_TextureDraw_Colours.h"

#include <algorithm>
#include <cmath>

struct FontSource {
    TexturePage* page;
    float entryX, entryY; // the page entry's source origin (0 without an entry)
    float texelWidth, texelHeight;
    float margin; // texture-coordinate margin (none without an entry)
    bool entry;
};

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRotationThreshold = 0.001f;

uint32_t VertexColour(uint32_t colour, float alpha)
{
    const float scaled = alpha * 255.0f;
    const uint32_t a = scaled >= 255.0f ? 255u : scaled >= 0.0f ? static_cast<uint32_t>(scaled) : 0u;
    return (colour & 0xFFFFFF) | a << 24;
}

// Four corners of one colour, marked for corner identification when it is on.
void Corners(uint32_t colour, uint32_t out[4])
{
    for (uint32_t corner = 0; corner < 4; ++corner) {
        out[corner] = colour;
        if (g_ShaderCornerId) {
            const uint32_t red = corner == 1 || corner == 3 ? 1 : 0, blue = corner >= 2 ? 1 : 0;
            out[corner] = (colour & ~0x10001u) | red | blue << 16;
        }
    }
}

// Walks a line: the kerning, then the glyph's callback, then the advance; glyphless characters are
// skipped without moving the pen. The pen moves along (dx, dy) per pixel of scaled advance. A spaced
// line also moves it by the character spacing after every character, glyph or not, and by the word
// spacing after a space.
template <typename DrawGlyph>
void Walk(CFontZV& font, const uint32_t* line, float& penX, float& penY, float xScale, float dx, float dy,
          DrawGlyph&& draw, LineSpacing spacing = {})
{
    const GlyphRecord* previous = nullptr;
    for (const uint32_t* c = line; *c != 0; ++c) {
        if (const GlyphRecord* glyph = font.GetGlyph(*c)) {
            if (previous != nullptr && glyph->kerningCount > 0)
                if (const KerningPair* pair = CFontZV::FindKerning(previous->ch, glyph)) {
                    penX += pair->amount * xScale * dx;
                    penY += pair->amount * xScale * dy;
                }
            draw(*glyph);
            penX += glyph->shift * xScale * dx;
            penY += glyph->shift * xScale * dy;
            previous = glyph;
        }
        const float extra = spacing.character + (*c == 32 ? spacing.word : 0.0f);
        penX += extra * dx;
        penY += extra * dy;
    }
}

// Texture coordinates of a glyph with one texel of border (and the margin with a page entry).
void GlyphUV(const FontSource& s, const GlyphRecord& g, float& uL, float& vT, float& uR, float& vB)
{
    const float m = s.margin;
    uL = (s.entryX + g.x - 1 - m) * s.texelWidth;
    uR = (s.entryX + g.x - 1 + g.w + 2 + m) * s.texelWidth;
    vT = (s.entryY + g.y - 1 - m) * s.texelHeight;
    vB = (s.entryY + g.y - 1 + g.h + 2 + m) * s.texelHeight;
}
} // namespace

bool CFontZV::Source(FontSource& source) const
{
    if (m_pageEntry != nullptr) {
        const TexturePageEntry entry = TexturePageEntry_Read(m_pageEntry);
        const TextureEntry* texture = GR_Texture_Get(entry.texture);
        if (texture == nullptr)
            return false;
        source = {
            texture->page, float(entry.x), float(entry.y), texture->texelWidth, texture->texelHeight, m_edgeMargin,
            true};
        return true;
    }
    const TextureEntry* texture = GR_Texture_Get(m_texture);
    if (texture == nullptr)
        return false;
    source = {texture->page, 0.0f, 0.0f, texture->texelWidth, texture->texelHeight, 0.0f, false};
    return true;
}

template <typename DrawGlyphs>
void CFontZV::DrawLine(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                       const uint32_t* corners, uint32_t colour, float alpha, LineSpacing spacing,
                       DrawGlyphs&& drawGlyphs)
{
    if (m_sprite >= 0) {
        DrawSpriteLine(x, y, line, xScale, yScale, angle, corners, colour, alpha, spacing);
        return;
    }
    FontSource s;
    if (Source(s))
        drawGlyphs(s);
}

void CFontZV::DrawFromPen(float x, float y, const uint32_t* line, uint32_t colour, float alpha, LineSpacing spacing)
{
    DrawLine(x, y, line, m_scaleX, m_scaleY, 0.0f, nullptr, colour, alpha, spacing, [&](const FontSource& s) {
        uint32_t colours[4];
        Corners(VertexColour(colour, alpha), colours);
        const float sx = m_scaleX, sy = m_scaleY, m = m_edgeMargin;
        float penX = x, penY = y;
        Walk(
            *this, line, penX, penY, sx, 1.0f, 0.0f,
            [&](const GlyphRecord& g) {
                const float left = penX + g.offset * sx - 1 - m, top = penY - 1 - m;
                const float right = left + m + (g.w + 2) * sx + m, bottom = top + m + (g.h + 2) * sy + m;
                float uL, vT, uR, vB;
                GlyphUV(s, g, uL, vT, uR, vB);
                GR_Texture_DrawQuad(s.page, left, top, right, top, right, bottom, left, bottom, uL, vT, uR, vB,
                                    colours);
            },
            spacing);
    });
}

void CFontZV::Draw(float x, float y, const uint32_t* line, uint32_t colour, float alpha)
{
    DrawFromPen(x, y - m_ascenderOffset * m_scaleY, line, colour, alpha, {});
}

void CFontZV::DrawSpaced(float x, float y, const uint32_t* line, uint32_t colour, float alpha, float characterSpacing,
                         float wordSpacing)
{
    // Sequence text sits lower than drawn text by the font's descent (line height less ascent). A
    // font that carries no ascent (0) counts as all ascent: its text stays on its line instead of
    // dropping by a whole line.
    const int32_t ascent = m_ascender != 0 ? m_ascender : m_lineHeight;
    DrawFromPen(x, y + static_cast<float>(m_lineHeight - ascent - m_ascenderOffset) * m_scaleY, line, colour, alpha,
                {characterSpacing, wordSpacing});
}

void CFontZV::DrawTransformed(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                              uint32_t colour, float alpha)
{
    DrawLine(x, y, line, xScale, yScale, angle, nullptr, colour, alpha, {}, [&](const FontSource& s) {
        uint32_t colours[4];
        Corners(VertexColour(colour, alpha), colours);
        const float sx = xScale, sy = yScale, m = m_edgeMargin;
        const float a = angle * kDegreesToRadians, c = std::cos(a), sn = std::sin(a);
        float penX = x - m_ascenderOffset * sy * sn, penY = y - m_ascenderOffset * sy * c;
        const bool rotated = std::fabs(angle) >= kRotationThreshold;
        Walk(*this, line, penX, penY, sx, rotated ? c : 1.0f, rotated ? -sn : 0.0f, [&](const GlyphRecord& g) {
            float uL, vT, uR, vB;
            GlyphUV(s, g, uL, vT, uR, vB);
            if (!rotated) {
                const float left = penX + (g.offset - 1) * sx - m, top = penY - sy - m;
                const float right = left + m + (g.w + 2) * sx + m, bottom = top + m + (g.h + 2) * sy + m;
                GR_Texture_DrawQuad(s.page, left, top, right, top, right, bottom, left, bottom, uL, vT, uR, vB,
                                    colours);
                return;
            }
            const float p0x = penX + g.offset * c * sx - 1, p0y = penY - g.offset * sn * sx + 1;
            const float wide = (g.w + 2) * sx, tall = (g.h + 2) * sy;
            const float p1x = p0x + wide * c, p1y = p0y - wide * sn;
            const float p3x = p0x + tall * sn, p3y = p0y + tall * c;
            const float p2x = p1x + tall * sn, p2y = p1y + tall * c;
            GR_Texture_DrawQuad(s.page, p0x - m, p0y - m, p1x - m, p1y - m, p2x + m, p2y + m, p3x + m, p3y + m, uL, vT,
                                uR, vB, colours);
        });
    });
}

namespace {
// The corner colours of one glyph cell.
struct CellColours {
    uint32_t topLeft, topRight, bottomRight, bottomLeft;
};

// The gradient of a four-colour line: a running offset in scaled pixels over the line's width.
struct Gradient {
    uint32_t c1, c2, c3, c4;
    float width;
    float Fraction(float d) const { return width > 0.0f ? d / width : 0.0f; }
    // The colours of a glyph from offset `from` to offset `to` along the line.
    CellColours Between(float from, float to) const
    {
        const float t0 = Fraction(from), t1 = Fraction(to);
        return {Colour_Merge(c1, c2, t0), Colour_Merge(c1, c2, t1), Colour_Merge(c4, c3, t1), Colour_Merge(c4, c3, t0)};
    }
};

// Where a glyph cell goes through the general texture routine: its top-left corner, scale and turn.
struct CellPlacement {
    float x, y, xScale, yScale, angle;
};

// A glyph's cell with its one-texel border: from the page entry when the font has one, else from
// its texture. Inlined: it runs once per glyph.
[[gnu::always_inline]] inline void DrawCell(const CFontZV& font, const FontSource& s, const GlyphRecord& g,
                                            const CellPlacement& at, const CellColours& k, float alpha)
{
    if (s.entry)
        GR_Texture_DrawGeneralTPE(font.m_pageEntry, g.x - 1, g.y - 1, g.w + 2, g.h + 2, at.x, at.y, at.xScale,
                                  at.yScale, at.angle, k.topLeft, k.topRight, k.bottomRight, k.bottomLeft, alpha);
    else
        GR_Texture_DrawGeneral(font.m_texture, g.x - 1, g.y - 1, g.w + 2, g.h + 2, at.x, at.y, at.xScale, at.yScale,
                               at.angle, k.topLeft, k.topRight, k.bottomRight, k.bottomLeft, alpha);
}
} // namespace

void CFontZV::DrawColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha)
{
    const uint32_t corners[4] = {c1, c2, c3, c4};
    DrawLine(x, y, line, m_scaleX, m_scaleY, 0.0f, corners, 0, alpha, {}, [&](const FontSource& s) {
        const Gradient gradient{c1, c2, c3, c4, static_cast<float>(TextWidth(line, 0.0f))};
        const float sx = m_scaleX, sy = m_scaleY;
        float penX = x, penY = y - m_ascenderOffset * sy, d = 0.0f;
        Walk(*this, line, penX, penY, sx, 1.0f, 0.0f, [&](const GlyphRecord& g) {
            const float next = d + g.shift * sx;
            const float px = penX + g.offset * sx - 1, py = penY - 1;
            // A texture without a page entry is drawn unscaled.
            const CellPlacement at =
                s.entry ? CellPlacement{px, py, sx, sy, 0.0f} : CellPlacement{px, py, 1.0f, 1.0f, 0.0f};
            DrawCell(*this, s, g, at, gradient.Between(d, next), alpha);
            d = next;
        });
    });
}

void CFontZV::DrawTransformedColour(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    const uint32_t corners[4] = {c1, c2, c3, c4};
    DrawLine(x, y, line, xScale, yScale, angle, corners, 0, alpha, {}, [&](const FontSource& s) {
        const Gradient gradient{c1, c2, c3, c4, static_cast<float>(TextWidth(line, 0.0f))};
        const float sx = xScale, sy = yScale;
        const float a = angle * kDegreesToRadians, c = std::cos(a), sn = std::sin(a);
        float penX = x - m_ascenderOffset * sy * sn, penY = y - m_ascenderOffset * sy * c, d = 0.0f;
        Walk(*this, line, penX, penY, sx, c, -sn, [&](const GlyphRecord& g) {
            const float next = d + g.shift * m_scaleX;
            const float u = (g.offset - 1) * sx, v = -sx;
            const float px = penX + u * c + v * sn, py = penY - u * sn + v * c;
            DrawCell(*this, s, g, {px, py, sx, sy, a}, gradient.Between(d, next), alpha);
            d = next;
        });
    });
}
