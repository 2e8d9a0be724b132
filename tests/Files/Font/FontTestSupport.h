#pragma once
// Game files of fonts with hand-made glyphs for the font tests: "FONT" records drawing from one
// 64 x 32 page, loaded through the chunk dispatcher.

#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Runner/LoaderTestSupport.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Font.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"

#include <optional>
#include <vector>

// A glyph of the test fonts: an image w x h at (x, y) on the page.
inline RenderedGlyph Glyph(uint16_t ch, int16_t shift, int16_t w = 6, int16_t h = 10, int16_t offset = 1,
                           std::vector<RenderedKerning> kerning = {})
{
    RenderedGlyph glyph;
    glyph.ch = ch;
    glyph.x = static_cast<int16_t>(2 + (ch % 8) * 8);
    glyph.y = static_cast<int16_t>(2 + (ch / 8 % 2) * 14);
    glyph.w = w;
    glyph.h = h;
    glyph.shift = shift;
    glyph.offset = offset;
    glyph.kerning = std::move(kerning);
    return glyph;
}

// Space 5, "a" to "e" 10, "W" 20 with kerning -3 after "A", "A" 10; line height 12 ("e" is tallest).
inline FontRecordEntry TestFont(const std::string& name = "fnt_test")
{
    FontRecordEntry font;
    font.name = name;
    font.faceName = "Test Face";
    font.size = 10;
    font.glyphs = {Glyph(32, 5, 0, 0), Glyph('A', 10),       Glyph('W', 20, 18, 10, 0, {{'A', -3}}),
                   Glyph('a', 10),     Glyph('b', 10),       Glyph('c', 10),
                   Glyph('d', 10),     Glyph('e', 10, 8, 12)};
    return font;
}

// spr_glyphs, 8 x 10, with three frames whose visible columns are 2..4, 0..7 and 1..6: frame i is
// its visible part, at (8 i, y) on page 0.
constexpr int16_t kGlyphFrameOffsets[3] = {2, 0, 1}, kGlyphFrameWidths[3] = {3, 8, 6};
inline SpriteEntry GlyphSprite(GameFileBuilder& b, TexturePageEntries& entries, int16_t y = 0)
{
    SpriteEntry sprite;
    sprite.name = "spr_glyphs";
    sprite.width = 8;
    sprite.height = 10;
    for (int16_t i = 0; i < 3; ++i)
        sprite.frames.push_back(entries.Add(b, {.x = static_cast<int16_t>(8 * i),
                                                .y = y,
                                                .width = kGlyphFrameWidths[i],
                                                .height = 10,
                                                .offsetX = kGlyphFrameOffsets[i],
                                                .cropWidth = kGlyphFrameWidths[i],
                                                .cropHeight = 10,
                                                .fullWidth = 8,
                                                .fullHeight = 10,
                                                .page = 0}));
    return sprite;
}

inline BuiltGameFile BuildFontFile(std::vector<std::optional<FontRecordEntry>> fonts, uint32_t format = 17)
{
    GameFileBuilder b;
    TexturePageEntries entries;
    const GameFileBuilder::Label entry = entries.Add(
        b,
        {.width = 64, .height = 32, .cropWidth = 64, .cropHeight = 32, .fullWidth = 64, .fullHeight = 32, .page = 0});
    for (std::optional<FontRecordEntry>& font : fonts)
        if (font && !font->entry && !font->rawEntryOffset)
            font->entry = entry;
    WriteFonts(b, fonts, format);
    WriteTexturePageEntries(b, entries);
    WriteRawTexturePage(b, 64, 32, std::vector<uint32_t>(64 * 32, 0xFFFFFFFFu));
    b.StringChunk();
    return b.Finish();
}

class FontFileTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        GR_Texture_FreeAll();
    }
    void TearDown() override
    {
        GR_Text_Shutdown();
        Font_Shutdown();
        GR_Texture_FreeAll();
        g_GeneralSettings.formatVersion = 0;
        LoaderTest::TearDown();
    }
    bool Load(const BuiltGameFile& file, uint32_t format = 17)
    {
        g_GeneralSettings.formatVersion = format;
        m_data = file.bytes;
        return ProcessGameChunks(m_data.data(), static_cast<uint32_t>(m_data.size()));
    }
    std::vector<uint8_t> m_data;
};
