// Sprite fonts: each character drawn as one frame of a sprite, advancing by the frame's visible
// width (proportional) or the sprite's width, plus a separation.

#include "Files/Font/Font_Main.h"

#include "Files/Graphics_API/Graphics_ColourRoutines.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_UTF8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// In degrees, compared with the angle before it is converted; a smaller turn is laid out with
// cosine 1 and sine 0.
constexpr float kRotationThreshold = 0.001f;
constexpr int16_t kNoShift = -999;

// The characters first, first + 1, ... one per frame, as UTF-8.
std::string ConsecutiveCharacters(int32_t sprite, int32_t first)
{
    const CSprite* data = Sprite_Data(sprite);
    const int32_t frames = data != nullptr ? data->m_numFrames : 0;
    // Four bytes per frame cover the longest UTF-8 form, with four to spare; the resize below cuts
    // the string to the bytes written. A missing sprite gives an empty string.
    std::string text(static_cast<size_t>(std::max(frames, 0)) * 4 + 4, '\0');
    char* write = text.data();
    for (int32_t i = 0; i < frames; ++i)
        UTF8_AddChar(&write, static_cast<uint32_t>(first + i));
    text.resize(static_cast<size_t>(write - text.data()));
    return text;
}
} // namespace

// Maps character i to frame i. Characters beyond the last frame are dropped, and a space is added
// when the text has none: "AB" on a five-frame sprite gives three records, for A, B and the space.
// Failure shows only in m_valid, so the caller must test IsValid before using the font.
CFontZV::CFontZV(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    const CSprite* data = Sprite_Data(sprite);
    if (data == nullptr) {
        m_valid = 0;
        return;
    }
    m_sprite = sprite;
    m_name = data->m_name != nullptr ? data->m_name : "";
    if (data->m_frameEntries.empty() || data->m_frameEntries[0] == nullptr) {
        m_valid = 0;
        return;
    }
    std::vector<uint16_t> codes;
    bool space = false;
    for (const char* at = characters != nullptr ? characters : ""; *at != '\0';) {
        const auto code = static_cast<uint16_t>(UTF8_ExtractChar(&at));
        codes.push_back(code);
        space = space || code == 32;
    }
    const int32_t frames = data->m_numFrames;
    const int32_t given = std::min(static_cast<int32_t>(codes.size()), frames);
    const int32_t count = given + (space ? 0 : 1);

    // Zeroed memory leaves the fields not set below, kerningCount among them, at 0. m_glyphs
    // points into this one block, so the records cannot be freed singly and must live as long as
    // the font uses them.
    m_glyphBlock = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), sizeof(GlyphRecord)));
    m_glyphOwner = Owner::OneBlock;
    auto* records = reinterpret_cast<GlyphRecord*>(m_glyphBlock);
    int16_t widest = kNoShift;
    for (int32_t i = 0; i < count; ++i) {
        // The full sprite width stays in force for a fixed-width font, for a null frame entry and
        // for an added space whose index equals the frame count, which has no entry to read.
        float left = 0.0f, right = static_cast<float>(data->m_width);
        if (proportional && i < frames) {
            if (data->m_type == SPRITE_TYPE_VECTOR) {
                float rect[4];
                data->GetFrameRect(i, rect);
                left = rect[0];
                right = rect[2];
            } else if (const TexturePageEntry* stored = data->m_frameEntries[static_cast<size_t>(i)]) {
                const TexturePageEntry entry = TexturePageEntry_Read(stored);
                left = entry.xOffset;
                right = static_cast<float>(entry.xOffset + entry.cropWidth);
            }
        }
        GlyphRecord& glyph = records[i];
        glyph.ch = i < given ? codes[static_cast<size_t>(i)] : 32;
        glyph.w = static_cast<int16_t>(i);
        glyph.h = static_cast<int16_t>(data->m_height);
        // Summed in 64 bits, so a large separation is clamped to the field's range instead of
        // overflowing. A proportional frame with xOffset 5, cropWidth 10 and separation 2 gets
        // shift 12 and offset -5, which puts its first visible column at the pen.
        glyph.shift = static_cast<int16_t>(
            std::clamp<int64_t>(static_cast<int64_t>(right - left) + separation, INT16_MIN, INT16_MAX));
        glyph.offset = static_cast<int16_t>(-left);
        if (glyph.ch != 32)
            widest = std::max(widest, glyph.shift);
        m_glyphs.push_back(&glyph);
    }
    // The added space is the last record and advances like the widest other character, separation
    // included.
    if (!space)
        records[count - 1].shift = widest;
    // Only the pointers move; the records keep their frame order, and a repeated character keeps
    // its entries in that order too.
    std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                     [](const GlyphRecord* a, const GlyphRecord* b) { return a->ch < b->ch; });
    SetLineHeight();
    m_first = m_glyphs.front()->ch;
    m_last = m_first + count;
}

// Moves a pen along the baseline, turned by angle degrees, and draws one frame per character.
// colour is used only without corners; with them, each frame takes its slice of the line's
// gradient.
void CFontZV::DrawSpriteLine(float x, float y, const uint32_t* line, float xScale, float yScale, float angle,
                             const uint32_t* corners, uint32_t colour, float alpha, LineSpacing spacing)
{
    CSprite* sprite = Sprite_Data(m_sprite);
    if (sprite == nullptr)
        return;
    const float a = angle * kDegreesToRadians;
    const bool rotated = std::fabs(angle) >= kRotationThreshold;
    const float c = rotated ? std::cos(a) : 1.0f, s = rotated ? std::sin(a) : 0.0f;
    if (corners == nullptr) {
        // The frame is placed by its origin.
        const float u = sprite->m_xOrigin * xScale, v = sprite->m_yOrigin * yScale;
        // Sprite_Draw puts the origin at the given point, so the start moves by the scaled and
        // turned origin. Origin (8, 4) at scale 2 moves it by (16, 8) unturned and by (8, -16) at
        // 90 degrees.
        x += u * c + v * s;
        y += -u * s + v * c;
    }
    // Measured without spacing, because d below leaves spacing out as well.
    const float width = static_cast<float>(TextWidth(line, 0.0f));
    float d = 0.0f;
    for (const uint32_t* ch = line; *ch != 0; ++ch) {
        const GlyphRecord* glyph = GetGlyph(*ch);
        if (glyph == nullptr)
            continue;
        const float step = glyph->shift * xScale;
        // A space only advances the pen, even when the character list gave it a frame.
        if (glyph->ch != 32) {
            const float px = x + glyph->offset * xScale * c, py = y - glyph->offset * xScale * s;
            if (corners == nullptr) {
                Sprite_Draw(*sprite, glyph->w, px, py, xScale, yScale, angle, colour, alpha);
            } else {
                // The glyph's left and right edges as fractions of the line: at scale 1 with width
                // 20, a second glyph of step 10 runs from 0.5 to 1. A zero width uses 0 to avoid
                // dividing by it.
                const float t0 = width > 0.0f ? d / width : 0.0f, t1 = width > 0.0f ? (d + step) / width : 0.0f;
                Sprite_DrawGeneral(*sprite, glyph->w, 0, 0, static_cast<float>(sprite->m_width),
                                   static_cast<float>(sprite->m_height), px, py, xScale, yScale, angle,
                                   Colour_Merge(corners[0], corners[1], t0), Colour_Merge(corners[0], corners[1], t1),
                                   Colour_Merge(corners[3], corners[2], t1), Colour_Merge(corners[3], corners[2], t0),
                                   alpha);
            }
        }
        const float advance = step + spacing.character + (*ch == 32 ? spacing.word : 0.0f);
        x += advance * c;
        y -= advance * s;
        d += step;
    }
}

namespace {
CFontZV* MakeSpriteFont(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    // The constructor cannot return a failure, so an invalid font is deleted here and callers see
    // either a usable font or null.
    auto* font = new CFontZV(sprite, characters, proportional, separation);
    if (font->IsValid())
        return font;
    delete font;
    return nullptr;
}
} // namespace

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    CFontZV* font = MakeSpriteFont(sprite, characters, proportional, separation);
    return font != nullptr ? Font_AddMade(font) : -1;
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    // The temporary string lives until the call returns, which is long enough because the
    // constructor copies the characters out.
    return Font_AddSpriteExt(sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    // Tested before anything is built, so a bad index costs no allocation. The new font is
    // complete before the slot is touched, so a failed build leaves the old one in place.
    if (index < 0 || index >= Font_Count())
        return false;
    CFontZV* font = MakeSpriteFont(sprite, characters, proportional, separation);
    return font != nullptr && Font_ReplaceMade(index, font);
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_ReplaceSpriteExt(index, sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation);
}
