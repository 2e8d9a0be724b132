// Fonts made at run time from DejaVu Sans (the system fonts of ZV_FONT_DIRS): every character of
// the map gets its record at once, images are rasterised into the glyph cache on first look-up,
// kerning pairs are kept for the range, cells are reused oldest-filled first, and font files are
// only looked up by bare name among the system fonts.

#include "FontTestSupport.h"

#include "Files/Font/Font_FreeType.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Font/Font_Main.h"
#include "support/FileAreas.h"
#include "support/TrueTypeWriter.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace {

// The tests need the real DejaVu Sans in this folder: SetUp names it as the place of the system
// fonts, and one test copies DejaVuSans.ttf out of it.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Tests change the page size and antialias globals, so SetUp keeps their values and TearDown puts
// them back. That holds even when a failed ASSERT has left the test body early.
class RunTimeFont : public FontFileTest {
protected:
    void SetUp() override
    {
        FontFileTest::SetUp();
        // The last argument overwrites a value already in the environment. Some tests point the
        // variable at another folder after Font_Init has run and expect that folder to be
        // searched.
        setenv("ZV_FONT_DIRS", kDejaVu, 1);
        Font_Init();
        m_pageSize = g_FontTexturePageSize;
        m_antialias = g_FontAddAntialias;
    }
    void TearDown() override
    {
        g_FontTexturePageSize = m_pageSize;
        g_FontAddAntialias = m_antialias;
        unsetenv("ZV_FONT_DIRS");
        FontFileTest::TearDown();
    }
    // The alpha bytes of a cached glyph's cell.
    static std::set<uint8_t> CellAlphas(CFontZV* font, const GlyphRecord* glyph)
    {
        // The cell's place comes from the glyph record, so the glyph must have been looked up
        // before. A set keeps each alpha value once: {0, 255} means hard edges, further values
        // mean smoothed ones.
        std::set<uint8_t> alphas;
        const TexturePage* page = GR_Texture_GetTexture(font->m_texture);
        // Four bytes a pixel, alpha last. On a page 64 wide, row 1, column 2 of a glyph at (10, 3)
        // is byte ((3 + 1) * 64 + 10 + 2) * 4 + 3 = 1075.
        for (int32_t y = 0; y < glyph->h; ++y)
            for (int32_t x = 0; x < glyph->w; ++x)
                alphas.insert(page->pixelBuffer[((size_t(glyph->y) + y) * size_t(page->width) + glyph->x + x) * 4 + 3]);
        return alphas;
    }
    // The tests' own sample font as sample.ttf, the one system font.
    void UseSampleFont()
    {
        const std::vector<uint8_t> file = TrueTypeImage(SampleTrueTypeFont());
        const std::filesystem::path folder = m_root / "fonts";
        WriteFile(folder / "sample.ttf", file.data(), file.size());
        // setenv copies the string, so the local path may go out of scope. The new value replaces
        // the DejaVu folder until TearDown unsets the variable.
        setenv("ZV_FONT_DIRS", folder.c_str(), 1);
    }
    int32_t m_pageSize = 1024;
    bool m_antialias = true;
};

TEST_F(RunTimeFont, GlyphsAreRasterisedWhenFirstLookedUp)
{
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_EQ(index, 0) << DebugText();
    EXPECT_STREQ(Font_GetName(0), "__newfont0");
    CFontZV* font = Font_Data(0);
    EXPECT_STREQ(font->GetName(), "DejaVuSans.ttf");
    EXPECT_TRUE(font->IsRunTime());
    EXPECT_EQ(font->m_antialias, 3);
    EXPECT_EQ(font->m_pageEntry, nullptr);
    EXPECT_GE(font->m_texture, 0);
    EXPECT_GT(font->m_glyphs.size(), 1000u) << "every character of the map below U+10000";
    EXPECT_GT(font->m_lineHeight, 12);

    // The records exist, the images not yet.
    const GlyphRecord* a = nullptr;
    // The record is found by walking the list, because GetGlyph would rasterise the image and the
    // NotCached check below would fail.
    for (const GlyphRecord* glyph : font->m_glyphs)
        if (glyph->ch == 'A')
            a = glyph;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->NotCached());
    // Measuring rasterises, as drawing does, into the least recently filled cell.
    const GlyphCacheSlot* cell = font->m_cache.tail;
    const uint32_t text[] = {'A', 0};
    EXPECT_EQ(font->TextWidth(text, 0), a->shift);
    EXPECT_FALSE(a->NotCached());
    EXPECT_EQ(a->x, cell->x);
    EXPECT_EQ(a->y, cell->y);
    EXPECT_EQ(font->m_cache.head, cell) << "the filled cell moves to the head";
    const std::set<uint8_t> alphas = CellAlphas(font, a);
    EXPECT_TRUE(alphas.count(0) && alphas.count(255)) << "the letter's shape is in the alpha";
    EXPECT_GT(alphas.size(), 2u) << "anti-aliased edges";
}

TEST_F(RunTimeFont, WithoutAntialiasingGlyphsAreMonochrome)
{
    // Must be set before Font_Add, since the font is expected to carry the setting in its own
    // m_antialias.
    g_FontAddAntialias = false;
    const int32_t index = Font_Add("DejaVuSans", 12, false, false, 32, 127);
    ASSERT_GE(index, 0) << "\".ttf\" is appended when the plain name is missing";
    CFontZV* font = Font_Data(index);
    EXPECT_EQ(font->m_antialias, 0);
    // The look-up also fills the glyph's cell, which CellAlphas then reads. Comparing the whole
    // set shows that both values occur and nothing in between.
    const GlyphRecord* g = font->GetGlyph('g');
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(CellAlphas(font, g), (std::set<uint8_t>{0, 255}));
}

TEST_F(RunTimeFont, KerningPairsCoverTheRangeOnly)
{
    // Both ends lie outside 0 to 255 on purpose: -5 is expected to become 0 and 1000 to become
    // 255.
    const int32_t index = Font_Add("DejaVuSans.ttf", 24, false, false, -5, 1000);
    ASSERT_GE(index, 0);
    CFontZV* font = Font_Data(index);
    EXPECT_EQ(font->GetFirst(), 0);
    EXPECT_EQ(font->GetLast(), 255);
    // A pair is kept with the right-hand glyph and found by the character before it, so this asks
    // for "A" followed by "V".
    const KerningPair* av = CFontZV::FindKerning('A', font->GetGlyph('V'));
    ASSERT_NE(av, nullptr) << "DejaVu Sans kerns A before V";
    EXPECT_LT(av->amount, 0);
    for (const GlyphRecord* glyph : font->m_glyphs) {
        // Characters above the range still have records, since the whole map gets them, but they
        // must carry no pairs.
        if (glyph->ch > 255) {
            EXPECT_EQ(glyph->kerningCount, 0) << glyph->ch;
            continue;
        }
        // The partner is compared as an unsigned number, so that a character stored as a negative
        // 16-bit value can't pass as being below 255.
        for (int32_t k = 0; k < glyph->kerningCount; ++k)
            EXPECT_LE(static_cast<uint16_t>(glyph->Pairs()[k].other), 255);
    }
}

TEST_F(RunTimeFont, CellsAreReusedOldestFilledFirst)
{
    // A small page, set before the font is added, leaves few cells, so a handful of letters is
    // enough to run out of them.
    g_FontTexturePageSize = 64;
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    CFontZV* font = Font_Data(index);
    const int32_t cells = font->m_cache.slotCount;
    // With more than one cell, "B" can keep its own when that of "A" is taken. With fewer than 40,
    // the last letter is at most 65 + 39 = 104, "h", so the loop stays within plain ASCII.
    ASSERT_GT(cells, 1);
    ASSERT_LT(cells, 40);
    std::vector<const GlyphRecord*> looked;
    looked.push_back(font->GetGlyph('A'));
    // The position is copied now because the record of "A" loses its cell further down.
    const int16_t firstX = looked.front()->x, firstY = looked.front()->y;
    // Looks up one letter more than there are cells. With 16 cells, "A" to "P" fill them and "Q",
    // the seventeenth, has to take the cell of "A".
    for (uint32_t c = 'B'; c < 'A' + static_cast<uint32_t>(cells) + 1; ++c)
        looked.push_back(font->GetGlyph(c));
    EXPECT_TRUE(looked.front()->NotCached()) << "the first glyph's cell went to the last glyph";
    EXPECT_FALSE(looked.back()->NotCached());
    EXPECT_EQ(looked.back()->x, firstX);
    EXPECT_EQ(looked.back()->y, firstY);
    EXPECT_FALSE(looked[1]->NotCached());
    // This has to come after the check of looked[1]: "B" is now the oldest filled, so bringing "A"
    // back takes the cell of "B".
    EXPECT_FALSE(font->GetGlyph('A')->NotCached()) << "looked up again, rasterised again";
}

TEST_F(RunTimeFont, MoreGlyphsInAFrameThanCellsAreAllDrawn)
{
    host::RecordingDevice device(64, 64);
    GR_D3D_StartOnDevice(&device);
    g_FontTexturePageSize = 64;
    const int32_t index = Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127);
    ASSERT_GE(index, 0);
    const int32_t cells = Font_Data(index)->m_cache.slotCount;
    GR_Text_SetFont(index);
    GR_D3D_BatchNewFrame();
    std::string text;
    // Three letters more than there are cells, so three cells must be taken back while quads that
    // use them are still waiting to be sent.
    for (int32_t i = 0; i < cells + 3; ++i)
        text += static_cast<char>('A' + i);
    GR_Text_Draw(0, 0, text.data(), -1, -1);
    GR_D3D_Flush();
    // Each cell taken back within the frame sends the quads queued before it first.
    EXPECT_GE(device.draws.size(), 4u);
    size_t vertices = 0;
    for (const host::RecordedDraw& draw : device.draws)
        vertices += draw.count;
    // Six vertices a letter, two triangles each: no quad may be lost or sent twice by the early
    // sends.
    EXPECT_EQ(vertices, 6u * static_cast<size_t>(cells + 3));
    // The device is a local of this test, so text and fonts are shut down and the device is
    // stopped before it goes out of scope. TearDown repeats the two shutdowns, and the render
    // state is set up afresh for later tests.
    GR_Text_Shutdown();
    Font_Shutdown();
    GR_D3D_StopDevice();
    g_RenderStateManager.Init();
}

TEST_F(RunTimeFont, AFontFileOfOurOwnGivesRecordsKerningAndImages)
{
    UseSampleFont();
    const int32_t index = Font_Add("sample.ttf", 24, false, false, 32, 127);
    ASSERT_GE(index, 0) << DebugText();
    CFontZV* font = Font_Data(index);
    std::vector<uint32_t> characters;
    for (const GlyphRecord* glyph : font->m_glyphs)
        characters.push_back(glyph->ch);
    EXPECT_EQ(characters, (std::vector<uint32_t>{32, 32, 'A', 'V', 'W', 'o', 0x25AF}))
        << "the space entry first, then the map below U+10000";
    // 32 pixels an em: -120 and -80 units round to -4 and -3 pixels.
    const KerningPair* av = CFontZV::FindKerning('A', font->GetGlyph('V'));
    const KerningPair* va = CFontZV::FindKerning('V', font->GetGlyph('A'));
    ASSERT_NE(av, nullptr);
    ASSERT_NE(va, nullptr);
    EXPECT_EQ(av->amount, -4);
    EXPECT_EQ(va->amount, -3);
    // The sample font has no "z". Both look-ups must give the same record, that of U+25AF, and not
    // a null pointer.
    EXPECT_EQ(font->GetGlyph('z'), font->GetGlyph(0x25AF)) << "a missing character takes the substitute";
    const GlyphRecord* w = font->GetGlyph('W');
    EXPECT_GT(w->shift, font->GetGlyph('V')->shift) << "1100 units against 600";
    const std::set<uint8_t> alphas = CellAlphas(font, w);
    EXPECT_TRUE(alphas.count(0) && alphas.count(255)) << "the composite glyph is drawn from its parts";
}

TEST_F(RunTimeFont, SizesOutOfRangeAreRefused)
{
    UseSampleFont();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // NaN is false in every ordered comparison, so a plain range test could let it through. The
    // values of 1e20 don't fit an integer, and 3072.5 lies just past the largest size accepted.
    for (const float size : {std::nanf(""), kInfinity, -kInfinity, 1e20f, -1e20f, 3072.5f}) {
        SCOPED_TRACE(size);
        // Cleared in each round, so that the message found belongs to this size and not to the one
        // before.
        ClearConsoles();
        EXPECT_EQ(Font_Add("sample.ttf", size, false, false, 32, 127), -1);
        EXPECT_NE(DebugText().find("is out of range for font file sample.ttf"), std::string::npos) << DebugText();
    }
    EXPECT_EQ(Font_Count(), 0);
    // The limits themselves are accepted with either sign, and so are zero and a fraction below
    // one.
    for (const float size : {3072.0f, -3072.0f, 0.0f, 0.5f})
        EXPECT_GE(Font_Add("sample.ttf", size, false, false, 32, 127), 0) << size;
}

TEST_F(RunTimeFont, OnlyBareNamesAreLookedUpAmongTheSystemFonts)
{
    EXPECT_TRUE(Font_SystemFileExists("DejaVuSans.ttf"));
    EXPECT_TRUE(Font_SystemFileExists("DejaVuSans"));
    // The first and the absolute name lead to a file that exists, so they must be refused for
    // their form and not because nothing is there. "." and ".." name folders, and the last name
    // holds a backslash.
    for (const char* name : {"../dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "..", ".", "", "DejaVuSans.ttf\\x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Font_SystemFileExists(name));
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(Font_ReadSystemFile(name, bytes));
    }
    ClearConsoles();
    EXPECT_EQ(Font_Add("NoSuchFace.ttf", 12, false, false, 32, 127), -1);
    EXPECT_NE(DebugText().find("FreeType :: unable to find font file NoSuchFace.ttf\n"), std::string::npos);
    EXPECT_EQ(Font_Count(), 0) << "a font that failed takes no slot";
}

TEST_F(RunTimeFont, AFontFileOfTheGameIsReadFromTheSaveAreaFirstThenTheGameFolder)
{
    FileAreas areas;
    // At first the only copy lies in the game folder, which shows that this folder is searched at
    // all.
    std::filesystem::copy_file(std::filesystem::path(kDejaVu) / "DejaVuSans.ttf", areas.game / "face.ttf");
    EXPECT_EQ(Font_Add("face.ttf", 12, false, false, 32, 127), 0) << DebugText();
    // The good copy is still in the game folder. Failing now shows that the broken file in the
    // save area is chosen and that there is no falling back to the next place.
    WriteFile(areas.save / "face.ttf", "not a font", 10);
    ClearConsoles();
    EXPECT_EQ(Font_Add("face.ttf", 12, false, false, 32, 127), -1) << "the save area's copy comes first";
    EXPECT_NE(DebugText().find("Unable to open font file face.ttf"), std::string::npos) << DebugText();
    // The same for the system fonts: DejaVuSans.ttf could be opened there, but the game's broken
    // file of that name is taken and the call fails.
    WriteFile(areas.game / "DejaVuSans.ttf", "not a font", 10);
    ClearConsoles();
    EXPECT_EQ(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127), -1) << "a file of the game hides a system font";
    EXPECT_NE(DebugText().find("Unable to open font file DejaVuSans.ttf"), std::string::npos) << DebugText();
}

TEST_F(RunTimeFont, AFileThatIsNoFontFailsToOpen)
{
    const std::filesystem::path folder = m_root / "fonts";
    // The file exists under a name that can be looked up, so the failure must be reported as one
    // of opening and not as a font file that can't be found.
    WriteFile(folder / "broken.ttf", "not a font", 10);
    setenv("ZV_FONT_DIRS", folder.c_str(), 1);
    ClearConsoles();
    EXPECT_EQ(Font_Add("broken.ttf", 12, false, false, 32, 127), -1);
    EXPECT_NE(DebugText().find("Unable to open font file broken.ttf"), std::string::npos) << DebugText();
}

} // namespace
