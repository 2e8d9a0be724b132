#pragma once
// Chunk writer for "FONT": pre-rendered fonts whose glyph images lie on a texture page (a label of
// TexturePageEntries). Glyph records are 16-byte headers and their kerning pairs, 4-byte aligned.

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_FontRender.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FontRecordEntry {
    std::string name;     // the asset name
    std::string faceName; // the font's face name
    float size = 12.0f;   // written as an integer below format 17
    bool bold = false, italic = false;
    uint32_t first = 32, last = 127;
    uint8_t charset = 0;   // written when not 0
    int32_t antialias = 1; // written as antialias + 1; -1 leaves the byte 0
    std::optional<GameFileBuilder::Label> entry;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0; // format 17 and later
    std::vector<RenderedGlyph> glyphs;        // ascending by character

    // For broken files: a glyph count other than the glyphs', a kerning count written into the
    // first glyph, a raw texture-entry offset.
    std::optional<uint32_t> declaredGlyphCount;
    std::optional<int16_t> declaredKerningCount;
    std::optional<uint32_t> rawEntryOffset;
};

// The record of a rendered font (its glyphs and size), drawing from the entry.
FontRecordEntry FontRecordFromRender(const std::string& name, const std::string& faceName,
                                     const FontRenderRequest& request, const RenderedFont& font,
                                     GameFileBuilder::Label entry);

void WriteFonts(GameFileBuilder& builder, const std::vector<std::optional<FontRecordEntry>>& fonts,
                uint32_t formatVersion = 17);
