// The "FONT" chunk: records of both layouts become fonts that draw from their page entry, glyphs are
// found by binary search (with the U+25AF substitute), kerning pairs and widths are read in place,
// and records whose glyphs or pairs run past the data fail the load with a clear error.

#include "FontTestSupport.h"

#include <cmath>
#include <cstring>

namespace {

// Builds small font files, loads them and checks both the resulting table and the fonts in it,
// then damages single fields to see the load refused. Each Load replaces the fonts of the one
// before, so tests and loop rounds can reuse index 0. The text below is zero-terminated 32-bit
// characters and measures 30 before scaling, 10 for each letter.
const uint32_t kText[] = {'a', 'b', 'c', 0};

TEST_F(FontFileTest, RecordsBecomeFontsOfTheTable)
{
    // The changed fields get values that differ from one another, so a loader that mixes up two of
    // them is caught; the unequal scales do the same for width and height.
    FontRecordEntry bold = TestFont("fnt_bold");
    bold.bold = true;
    bold.first = 65;
    bold.last = 90;
    bold.charset = 3;
    bold.antialias = 2;
    bold.scaleX = 2.0f;
    bold.scaleY = 1.5f;
    ASSERT_TRUE(Load(BuildFontFile({TestFont(), std::nullopt, bold}))) << DebugText();

    EXPECT_EQ(Font_Count(), 3);
    EXPECT_EQ(Font_CountUsed(), 2);
    EXPECT_TRUE(Font_Exists(0));
    EXPECT_FALSE(Font_Exists(1)) << "a record offset of 0 leaves the slot empty";
    EXPECT_FALSE(Font_Exists(3));
    EXPECT_STREQ(Font_GetName(2), "fnt_bold");
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_STREQ(Font_GetName(-1), "<undefined>");
    // The empty slot still takes index 1, so the third record keeps index 2.
    EXPECT_EQ(Font_Find("fnt_bold"), 2);
    EXPECT_EQ(Font_Find("fnt_none"), -1);

    CFontZV* font = Font_Data(2);
    ASSERT_NE(font, nullptr);
    // This is the face name; Font_GetName above gives the resource name, which is also what
    // Font_Find matches.
    EXPECT_STREQ(font->GetName(), "Test Face");
    EXPECT_FLOAT_EQ(font->GetSize(), 10.0f);
    EXPECT_TRUE(font->GetBold());
    EXPECT_FALSE(font->GetItalic());
    EXPECT_EQ(font->GetFirst(), 65);
    EXPECT_EQ(font->GetLast(), 90);
    EXPECT_EQ(font->m_charset, 3);
    EXPECT_EQ(font->m_antialias, 2);
    EXPECT_EQ(font->m_lineHeight, 12);
    EXPECT_EQ(font->TextHeight("anything"), 18) << "line height x scale y";
    EXPECT_EQ(font->m_textureWidth, 64);
    EXPECT_EQ(font->m_textureHeight, 32);
    EXPECT_EQ(font->GetTexture(), reinterpret_cast<uintptr_t>(font->m_pageEntry));
    // 3 letters * shift 10 * scale 2 = 60. The letters lie outside the record's 65 to 90 range, so
    // that range does not limit which glyphs are measured.
    EXPECT_EQ(font->TextWidth(kText, 0.0f), 60);
    // Spacing falls between letters only: two gaps of 1.5 count 1 each, giving 62 and not 63.
    EXPECT_EQ(font->TextWidth(kText, 1.5f), 62) << "each spacing is truncated with the width";
    // The float version keeps the fraction: 20 + 1.5 + 20 = 41.5.
    EXPECT_FLOAT_EQ(font->TextWidthN(kText, 2, 1.5f), 41.5f);
    EXPECT_EQ(font->TextWidthN(kText, 0, 1.0f), 0.0f);
    EXPECT_EQ(font->TextWidth(nullptr, 0.0f), 0);
}

TEST_F(FontFileTest, GlyphsAreFoundByCharacterWithTheSubstituteForTheRest)
{
    FontRecordEntry substitute = TestFont();
    // Appending keeps the characters ascending, which the binary search needs, since 0x25AF is
    // above the ASCII ones. Shift 7 tells the substitute from the usual 10.
    substitute.glyphs.push_back(Glyph(0x25AF, 7));
    ASSERT_TRUE(Load(BuildFontFile({TestFont(), substitute}))) << DebugText();
    CFontZV* plain = Font_Data(0);
    CFontZV* withSubstitute = Font_Data(1);
    for (uint32_t c : {32u, uint32_t{'A'}, uint32_t{'W'}, uint32_t{'a'}, uint32_t{'e'}}) {
        SCOPED_TRACE(c);
        ASSERT_NE(plain->GetGlyph(c), nullptr);
        EXPECT_EQ(plain->GetGlyph(c)->ch, c);
    }
    EXPECT_EQ(plain->GetGlyph('z'), nullptr);
    EXPECT_EQ(plain->GetGlyphShift('z'), 0);
    EXPECT_EQ(withSubstitute->GetGlyph('z')->ch, 0x25AF);
    EXPECT_EQ(withSubstitute->GetGlyphShift('z'), 7);
    // Characters above U+FFFF are never found, not even by their low 16 bits.
    EXPECT_EQ(withSubstitute->GetGlyph(0x10061)->ch, 0x25AF);
    // The low 16 bits of 0x10061 are 0x61, 'a', which this font has; a lookup that cut the
    // character to 16 bits would wrongly return it.
    EXPECT_EQ(plain->GetGlyph(0x10061), nullptr);

    const GlyphRecord* w = plain->GetGlyph('W');
    // Pairs hang on one glyph and are searched by the other character, so both a wrong character
    // and a glyph without pairs give nullptr.
    const KerningPair* pair = CFontZV::FindKerning('A', w);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->amount, -3);
    EXPECT_EQ(CFontZV::FindKerning('B', w), nullptr);
    EXPECT_EQ(CFontZV::FindKerning('A', plain->GetGlyph('a')), nullptr);
}

TEST_F(FontFileTest, OlderRecordsStoreAnIntegerSizeAndNoAscender)
{
    struct Case {
        uint32_t format;
        float size;
        float expected;
        int32_t ascender;
    } cases[] = {{16, 10.0f, 10.0f, 0}, {17, 10.5f, 10.5f, 7}, {17, -12.0f, 12.0f, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        FontRecordEntry font = TestFont();
        font.size = c.size;
        font.ascenderOffset = 3;
        font.ascender = 7;
        ASSERT_TRUE(Load(BuildFontFile({font}, c.format), c.format)) << DebugText();
        const CFontZV* loaded = Font_Data(0);
        ASSERT_NE(loaded, nullptr);
        EXPECT_FLOAT_EQ(loaded->GetSize(), c.expected);
        EXPECT_EQ(loaded->m_ascender, c.ascender);
        EXPECT_EQ(loaded->m_ascenderOffset, c.ascender == 0 ? 0 : 3);
        // Reading format 16 with the longer layout would look for the glyph table too far on, and
        // this lookup would fail.
        EXPECT_EQ(Font_Data(0)->GetGlyph('a')->shift, 10) << "the glyph table follows the shorter record";
    }
}

TEST_F(FontFileTest, RecordsThatRunPastTheDataFailTheLoad)
{
    // The glyph count is chosen against overflow: 0x40000000 offsets of 4 bytes make 0x100000000,
    // which is 0 in 32 bits and would slip past a bounds check done in that width.
    struct Case {
        const char* name;
        void (*breakIt)(FontRecordEntry& font);
        const char* message;
    } cases[] = {
        {"glyph count", [](FontRecordEntry& f) { f.declaredGlyphCount = 0x40000000; }, "glyph count"},
        {"kerning count", [](FontRecordEntry& f) { f.declaredKerningCount = 0x7FFF; }, "kerning pairs"},
        {"negative kerning count", [](FontRecordEntry& f) { f.declaredKerningCount = -2; }, "kerning pairs"},
        {"texture entry", [](FontRecordEntry& f) { f.rawEntryOffset = 0x7FFFFFF0; }, "texture entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message left by an earlier case could satisfy the search below.
        ClearConsoles();
        FontRecordEntry font = TestFont();
        c.breakIt(font);
        // The sound font comes first, so a count of 0 afterwards shows that records already read
        // are dropped too.
        EXPECT_FALSE(Load(BuildFontFile({TestFont("fnt_good"), font})));
        EXPECT_NE(DebugText().find(c.message), std::string::npos) << DebugText();
        EXPECT_EQ(Font_Count(), 0) << "nothing of a bad chunk stays";
    }
}

TEST_F(FontFileTest, GlyphRecordsAtOddOffsetsOrOutsideTheFileAreRefused)
{
    BuiltGameFile file = BuildFontFile({TestFont()});
    const ChunkLayout* chunk = file.Find("FONT");
    ASSERT_NE(chunk, nullptr);
    uint32_t record = 0;
    // Skips the 8-byte chunk header and the 4-byte font count to reach the offset of the first
    // record.
    std::memcpy(&record, file.bytes.data() + chunk->offset + 8 + 4, 4);
    // The first glyph offset stands 52 bytes into a record of the default layout; this number must
    // change if the record's fixed part does.
    const uint32_t firstGlyph = record + 52;
    // 1 is a marker, not an offset: it makes the real offset odd. The second value leaves just 8
    // bytes before the end of the file, and the third wraps past zero once 16 or more is added to
    // it.
    for (uint32_t bad : {1u, static_cast<uint32_t>(file.bytes.size()) - 8u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(bad);
        ClearConsoles();
        // A fresh copy each round keeps the damage of one case out of the next.
        std::vector<uint8_t> bytes = file.bytes;
        uint32_t offset = 0;
        std::memcpy(&offset, bytes.data() + firstGlyph, 4);
        offset = bad == 1 ? offset + 1 : bad;
        std::memcpy(bytes.data() + firstGlyph, &offset, 4);
        BuiltGameFile broken = file;
        broken.bytes = bytes;
        EXPECT_FALSE(Load(broken));
        EXPECT_NE(DebugText().find("does not fit the file"), std::string::npos) << DebugText();
    }
}

TEST_F(FontFileTest, ScalesOfAnyValueMeasureWithoutOverflow)
{
    FontRecordEntry notANumber = TestFont(), huge = TestFont();
    notANumber.scaleX = notANumber.scaleY = std::nanf("");
    huge.scaleX = huge.scaleY = 1e30f;
    ASSERT_TRUE(Load(BuildFontFile({notANumber, huge}))) << DebugText();
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the result has
    // to be settled beforehand: NaN gives 0, and 30 * 1e30 stops at INT32_MAX.
    EXPECT_EQ(Font_Data(0)->TextWidth(kText, 0.0f), 0);
    EXPECT_EQ(Font_Data(0)->TextHeight("M"), 0);
    EXPECT_EQ(Font_Data(1)->TextWidth(kText, 0.0f), INT32_MAX) << "saturated, not wrapped";
    EXPECT_EQ(Font_Data(1)->TextHeight("M"), INT32_MAX);
}

TEST_F(FontFileTest, DeletedFontsLeaveTheirSlotEmpty)
{
    ASSERT_TRUE(Load(BuildFontFile({TestFont("a"), TestFont("b")}))) << DebugText();
    EXPECT_TRUE(Font_Delete(0));
    // A second delete, or an index past the table, returns false and changes nothing.
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(7));
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_EQ(Font_Data(0), nullptr);
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_EQ(Font_Find("a"), -1);
    // Since the slot remains, "b" keeps index 1 and indices held elsewhere stay valid.
    EXPECT_EQ(Font_Count(), 2) << "the table does not shrink";
    EXPECT_EQ(Font_CountUsed(), 1);
}

} // namespace
