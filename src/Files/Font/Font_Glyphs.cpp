// Glyph lookup and measuring of a font.

#include "Files/Font/Font_Main.h"

#include <cmath>

namespace {
// The substitute drawn for characters a font lacks.
constexpr uint32_t kSubstitute = 0x25AF;

// Truncation toward zero that saturates: scales come from the game file and may be anything.
int32_t Truncate(float value)
{
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so both are
    // caught before the cast.
    if (std::isnan(value))
        return 0;
    // 2147483520 is the largest float below 2^31; the next one no longer fits.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
} // namespace

// Binary search, so m_glyphs must ascend by ch. In a run-time font it also has an effect: a glyph
// without a cell is rasterised, which can evict another and flush queued drawing.
GlyphRecord* CFontZV::Lookup(uint32_t codePoint)
{
    int32_t low = 0, high = static_cast<int32_t>(m_glyphs.size()) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        GlyphRecord* glyph = m_glyphs[static_cast<size_t>(mid)];
        // Game-file fonts may have empty entries; meeting one ends the search, as it gives no
        // character to compare.
        if (glyph == nullptr)
            return nullptr;
        if (glyph->ch == codePoint) {
            if (!m_cacheSlots.empty()) {
                GlyphCacheSlot*& slot = m_cacheSlots[static_cast<size_t>(mid)];
                const uint32_t frame = GlyphCache_CurrentFrame();
                // Insert may return null. The glyph is still returned below, so text can be
                // measured without an image.
                if (glyph->NotCached())
                    slot = m_cache.Insert(glyph, frame, m_antialias != 0);
                // Stamped on repeated lookups too; Insert reads the stamp to decide whether the
                // cell needs a flush before reuse.
                if (slot != nullptr)
                    slot->frame = frame;
            }
            return glyph;
        }
        if (glyph->ch < codePoint)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

const GlyphRecord* CFontZV::GetGlyph(uint32_t codePoint)
{
    if (GlyphRecord* glyph = Lookup(codePoint))
        return glyph;
    // The test avoids a second search for the substitute when it was itself the character not
    // found.
    return codePoint != kSubstitute ? Lookup(kSubstitute) : nullptr;
}

const KerningPair* CFontZV::FindKerning(uint32_t preceding, const GlyphRecord* glyph)
{
    const KerningPair* pairs = glyph->Pairs();
    int32_t low = 0, high = glyph->kerningCount - 1;
    // The pair's character is signed, the preceding one is not: pairs of U+8000 and above never apply.
    const int64_t wanted = preceding;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int64_t other = pairs[mid].other;
        if (other == wanted)
            return &pairs[mid];
        if (other < wanted)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

int32_t CFontZV::GetGlyphShift(uint32_t codePoint)
{
    const GlyphRecord* glyph = GetGlyph(codePoint);
    return glyph != nullptr ? glyph->shift : 0;
}

// The text is ignored: the result is the scaled height of one line.
int32_t CFontZV::TextHeight(const char*) const
{
    return Truncate(static_cast<float>(m_lineHeight) * m_scaleY);
}

int32_t CFontZV::TextWidth(const uint32_t* codePoints, float spacing)
{
    if (codePoints == nullptr)
        return 0;
    int32_t width = 0;
    for (const uint32_t* c = codePoints; *c != 0; ++c) {
        const GlyphRecord* glyph = GetGlyph(*c);
        const float shift = glyph != nullptr ? static_cast<float>(glyph->shift) : 0.0f;
        // Truncates after each character, so fractions are lost along the way. Two glyphs of shift
        // 7 at scale 0.5 give 3, then 6.5 cut to 6, where TextWidthN returns 7.
        width = Truncate(shift * m_scaleX + static_cast<float>(width));
        // Spacing goes between characters, not after the last one.
        if (c[1] != 0)
            width = Truncate(static_cast<float>(width) + spacing);
    }
    return width;
}

// Stops at n characters or at the terminating zero, whichever comes first, and keeps fractions.
float CFontZV::TextWidthN(const uint32_t* codePoints, int32_t n, float spacing)
{
    if (codePoints == nullptr || n < 1)
        return 0.0f;
    float width = 0.0f;
    for (int32_t i = 0; i < n && codePoints[i] != 0; ++i) {
        const GlyphRecord* glyph = GetGlyph(codePoints[i]);
        width += (glyph != nullptr ? static_cast<float>(glyph->shift) : 0.0f) * m_scaleX;
        if (i + 1 < n && codePoints[i + 1] != 0)
            width += spacing;
    }
    return width;
}
