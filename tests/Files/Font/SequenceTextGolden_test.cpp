// Sequence text drawn headless on the OpenGL device and compared with golden images: a justified,
// wrapped paragraph over its frame, in a font of the game file and in a sprite font.

#include "FontTestSupport.h"

#include "Files/Graphics/Graphics_Text_Element.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"

#include <string>

namespace {

constexpr int kTolerance = 2;
constexpr uint32_t kPageWidth = 64, kPageHeight = 48;

// One page: the test font's glyphs as white boxes in its top 64 x 32, and below them the frames of
// spr_glyphs, red, green and blue with a white top row.
BuiltGameFile BuildTextFile()
{
    GameFileBuilder b;
    TexturePageEntries entries;
    std::vector<uint32_t> texels(kPageWidth * kPageHeight, 0);
    auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t column = x; column < x + w; ++column)
                texels[static_cast<size_t>(row) * kPageWidth + static_cast<size_t>(column)] = colour;
    };
    FontRecordEntry font = TestFont();
    for (const RenderedGlyph& glyph : font.glyphs)
        if (glyph.ch >= 'a' && glyph.ch <= 'e')
            fill(glyph.x, glyph.y, glyph.w, glyph.h, 0xFFFFFFFFu);
    font.entry = entries.Add(
        b,
        {.width = 64, .height = 32, .cropWidth = 64, .cropHeight = 32, .fullWidth = 64, .fullHeight = 32, .page = 0});

    const SpriteEntry sprite = GlyphSprite(b, entries, 32);
    const uint32_t colours[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (int32_t i = 0; i < 3; ++i) {
        fill(8 * i, 32, kGlyphFrameWidths[i], 10, colours[i]);
        fill(8 * i, 32, kGlyphFrameWidths[i], 1, 0xFFFFFFFFu);
    }
    WriteSprites(b, {sprite});
    WriteFonts(b, {font});
    WriteTexturePageEntries(b, entries);
    WriteRawTexturePage(b, kPageWidth, kPageHeight, texels);
    b.StringChunk();
    return b.Finish();
}

class SequenceTextGolden : public GlScreen<0xFF202020> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        ResetLoaderState();
        if (!HasFatalFailure())
            Load();
    }
    void TearDown() override
    {
        GR_Text_Shutdown();
        Font_Shutdown();
        ResetLoaderState();
        GR_Texture_FreeAll();
        g_GeneralSettings.formatVersion = 0;
        g_GameMajorVersion = 0;
        GlScreen::TearDown();
    }
    void Load()
    {
        GR_SetDepth(0);
        g_RenderStateManager.SetAllSamplersFilter(false);
        g_GameMajorVersion = 2;
        g_GeneralSettings.formatVersion = 17;
        m_data = BuildTextFile().bytes;
        ASSERT_TRUE(ProcessGameChunks(m_data.data(), static_cast<uint32_t>(m_data.size())));
        m_letters = Font_AddSpriteExt(0, "abc", true, 1);
        ASSERT_EQ(m_letters, 1);
    }
    // The text justified and wrapped in a frame at (4, 4), drawn over the frame's dark grey area in
    // the font given, in white.
    void DrawJustified(int32_t font, std::string text, int32_t frameWidth, int32_t frameHeight, float characterSpacing)
    {
        GR_SetColour(0x404040);
        GR_Draw_Rectangle(4, 4, static_cast<float>(4 + frameWidth - 1), static_cast<float>(4 + frameHeight - 1), false);
        GR_SetColour(0xFFFFFF);
        GR_Text_SetFont(font);
        GR_Text_SelectFont();
        TStringList lines;
        Text_LayoutElement(text.data(), lines, frameWidth, frameHeight, TEXT_ALIGN_JUSTIFY, true, characterSpacing, 2,
                           0, nullptr, nullptr);
        Text_DrawLines(4, 4, lines, characterSpacing);
        GR_D3D_Flush();
    }
    std::vector<uint8_t> m_data;
    // The proportional sprite font of spr_glyphs's frames as "a", "b" and "c", separated by 1.
    int32_t m_letters = -1;
};

TEST_F(SequenceTextGolden, AJustifiedParagraphInAFontOfTheGameFile)
{
    DrawJustified(0, "ab cd e abc de a bcd", 56, 54, 1);
    // The third line, "de a", is 38 wide: its space widens by 18, so the advance of "a" ends at the
    // frame's right edge (x 60) and its image, one column in from the pen and 6 wide, at x 57.
    EXPECT_EQ(Pixel(56, 37), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(57, 37), 0xFF404040u);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_text_font"), kTolerance));
}

TEST_F(SequenceTextGolden, AJustifiedParagraphInASpriteFont)
{
    DrawJustified(m_letters, "abc cab bca ab c abc", 56, 46, 1);
    // "abc cab" is 55 wide with its spacing: its space widens by 1, so the last "b" (8 columns, an
    // advance of 9 with the separation) covers x 51 to 58 and its advance ends at the frame's edge.
    EXPECT_EQ(Pixel(58, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(59, 8), 0xFF404040u);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sequence_text_sprite_font"), kTolerance));
}

TEST_F(SequenceTextGolden, SpriteFontLinesHangFromTheirTopAndSkipWhatTheyLack)
{
    // "a" (advance 4) at x 10, then 3 of character spacing; "?" has no frame and moves nothing.
    const uint32_t line[] = {'a', '?', 'b', 0};
    Font_Data(m_letters)->DrawSpaced(10, 20, line, 0xFFFFFF, 1, 3, 0);
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(10, 20), 0xFFFFFFFFu) << "the white top row of \"a\" on the line's top";
    EXPECT_EQ(Pixel(10, 21), 0xFF0000FFu);
    EXPECT_EQ(Pixel(16, 21), 0xFF202020u);
    EXPECT_EQ(Pixel(17, 21), 0xFF00FF00u) << "\"b\" at 10 + 4 + 3";
    EXPECT_EQ(Pixel(17, 19), 0xFF202020u);
}

} // namespace
