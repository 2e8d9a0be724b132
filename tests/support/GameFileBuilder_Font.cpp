/*
 * Turns rendered fonts into font records and writes them as the "FONT" chunk. A list of offsets
 * comes first, then each present font's header, its glyph offsets and its glyphs with their
 * kerning pairs. Format version 17 and up changes the type of the size and adds two ascender
 * fields. Optional overrides in a record replace the written counts or the entry offset without
 * changing the data that follows.
 */
#include "support/GameFileBuilder_Font.h"

// Fields not set here, such as the scales and the overrides, keep the record's defaults. The entry
// label must come from the builder the fonts are written into.
FontRecordEntry FontRecordFromRender(const std::string& name, const std::string& faceName,
                                     const FontRenderRequest& request, const RenderedFont& font,
                                     GameFileBuilder::Label entry)
{
    FontRecordEntry record;
    record.name = name;
    record.faceName = faceName;
    record.size = request.size;
    record.first = request.first;
    record.last = request.last;
    record.antialias = request.antialias ? 1 : 0;
    record.entry = entry;
    record.ascender = font.ascender;
    record.glyphs = font.glyphs;
    return record;
}

void WriteFonts(GameFileBuilder& b, const std::vector<std::optional<FontRecordEntry>>& fonts, uint32_t formatVersion)
{
    const bool newer = formatVersion >= 17;
    b.BeginChunk("FONT");
    b.U32(static_cast<uint32_t>(fonts.size()));
    std::vector<GameFileBuilder::Label> labels;
    for (const auto& font : fonts) {
        // Empty fonts get a label too, so labels[i] lines up with fonts[i]; it is neither
        // referenced nor placed.
        labels.push_back(b.NewLabel());
        if (font)
            b.Offset(labels.back());
        else
            b.U32(0);
    }
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i])
            continue;
        const FontRecordEntry& font = *fonts[i];
        b.Align(4);
        b.Place(labels[i]);
        b.StringOffset(font.name);
        b.StringOffset(font.faceName);
        // The older format drops the fraction, so 12.5 becomes 12.
        if (newer)
            b.F32(font.size);
        else
            b.I32(static_cast<int32_t>(font.size));
        b.U32(font.bold ? 1 : 0);
        b.U32(font.italic ? 1 : 0);
        // Packs three values into one word: the first character in the low 16 bits, the charset
        // above it and antialias + 1 in the top byte. First 32, charset 1 and antialias 1 give
        // 0x02010020.
        b.U32((font.first & 0xFFFF) | uint32_t{font.charset} << 16 |
              static_cast<uint32_t>(static_cast<uint8_t>(font.antialias + 1)) << 24);
        b.U32(font.last);
        // A raw offset wins over the label, and with neither the field is 0.
        if (font.rawEntryOffset)
            b.U32(*font.rawEntryOffset);
        else if (font.entry)
            b.Offset(*font.entry);
        else
            b.U32(0);
        b.F32(font.scaleX);
        b.F32(font.scaleY);
        if (newer) {
            b.I32(font.ascenderOffset);
            b.I32(font.ascender);
        }
        // A declared count changes this number alone; the offsets and glyphs below still follow
        // the real list.
        b.U32(font.declaredGlyphCount.value_or(static_cast<uint32_t>(font.glyphs.size())));
        std::vector<GameFileBuilder::Label> glyphs;
        for (size_t g = 0; g < font.glyphs.size(); ++g) {
            glyphs.push_back(b.NewLabel());
            b.Offset(glyphs.back());
        }
        for (size_t g = 0; g < font.glyphs.size(); ++g) {
            const RenderedGlyph& glyph = font.glyphs[g];
            b.Align(4);
            b.Place(glyphs[g]);
            // Seven 16-bit fields in this order; negative values keep their two's complement bits.
            for (int16_t value :
                 {static_cast<int16_t>(glyph.ch), glyph.x, glyph.y, glyph.w, glyph.h, glyph.shift, glyph.offset})
                b.U16(static_cast<uint16_t>(value));
            // The declared kerning count applies to the first glyph alone, and its real pairs are
            // still written after it.
            const bool broken = g == 0 && font.declaredKerningCount.has_value();
            b.U16(static_cast<uint16_t>(broken ? *font.declaredKerningCount
                                               : static_cast<int16_t>(glyph.kerning.size())));
            for (const RenderedKerning& pair : glyph.kerning) {
                b.U16(static_cast<uint16_t>(pair.other));
                b.U16(static_cast<uint16_t>(pair.amount));
            }
        }
    }
    b.EndChunk();
}
