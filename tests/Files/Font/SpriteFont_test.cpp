// Sprite fonts made from a sprite of the game file: proportional advances from each frame's visible
// columns, the space added with the widest advance, the character range they report, and the add
// and replace operations on the font table.

#include "FontTestSupport.h"

namespace {

class SpriteFont : public FontFileTest {
protected:
    // Builds a game file in memory and loads it. Sprite 0 is spr_glyphs and sprite 1 is spr_none,
    // the indices the tests pass to the font calls.
    void SetUp() override
    {
        FontFileTest::SetUp();
        // spr_glyphs: 8 x 10, three frames whose visible columns are 2..4, 0..7 and 1..6; spr_none has
        // no frame entries.
        GameFileBuilder b;
        // GlyphSprite takes this list along with the builder, and the list is written into the
        // file further down, after the sprites.
        TexturePageEntries entries;
        const SpriteEntry glyphs = GlyphSprite(b, entries);
        SpriteEntry none;
        none.name = "spr_none";
        // One frame is declared but without an entry, so the sprite exists and still gives a font
        // nothing to draw.
        none.frames = {std::nullopt};
        WriteSprites(b, {glyphs, none});
        WriteTexturePageEntries(b, entries);
        // Each texel of the page is opaque white, so the texels cannot tell the frames apart; the
        // differing visible columns come from the page entries.
        WriteRawTexturePage(b, 32, 16, std::vector<uint32_t>(32 * 16, 0xFFFFFFFFu));
        b.StringChunk();
        ASSERT_TRUE(Load(b.Finish())) << DebugText();
    }
    // Ask only for characters the font holds, since GetGlyph gives null for others, as it does for
    // 'z' below.
    static int32_t Shift(CFontZV* font, uint32_t c) { return font->GetGlyph(c)->shift; }
};

TEST_F(SpriteFont, ProportionalGlyphsAdvanceByTheirVisibleColumns)
{
    const int32_t index = Font_AddSprite(0, 'A', true, 1);
    ASSERT_EQ(index, 0);
    CFontZV* font = Font_Data(0);
    EXPECT_STREQ(Font_GetName(0), "__newfont0");
    EXPECT_STREQ(font->GetName(), "spr_glyphs");
    EXPECT_EQ(font->m_sprite, 0);
    // The advance is the count of visible columns plus the separation of 1: columns 2..4 give 3 +
    // 1 = 4, 0..7 give 8 + 1 = 9 and 1..6 give 6 + 1 = 7.
    EXPECT_EQ(Shift(font, 'A'), 4);
    EXPECT_EQ(font->GetGlyph('A')->offset, -2) << "the visible columns start at the pen";
    EXPECT_EQ(Shift(font, 'B'), 9);
    EXPECT_EQ(Shift(font, 'C'), 7);
    EXPECT_EQ(font->GetGlyph('C')->w, 2) << "the frame index";
    EXPECT_EQ(Shift(font, ' '), 9) << "the added space takes the widest advance";
    // The reported range is not one of character codes: 'C' is 67, yet the last is 36.
    EXPECT_EQ(font->GetFirst(), 32);
    EXPECT_EQ(font->GetLast(), 36);
    EXPECT_EQ(font->m_lineHeight, 10);
    EXPECT_EQ(font->GetTexture(), static_cast<uintptr_t>(-1));
}

TEST_F(SpriteFont, MonospacedGlyphsAndTheCharactersOfAString)
{
    // Frames go to the characters in order, x, space, y, and none is left for z. Without
    // proportional spacing the advance is the sprite width plus the separation, 8 + 2 = 10.
    const int32_t index = Font_AddSpriteExt(0, "x yz", false, 2);
    ASSERT_GE(index, 0);
    CFontZV* font = Font_Data(index);
    EXPECT_EQ(font->m_glyphs.size(), 3u) << "one glyph per frame: 'z' is dropped";
    EXPECT_EQ(Shift(font, 'x'), 10);
    EXPECT_EQ(Shift(font, ' '), 10) << "a space given keeps its own advance";
    EXPECT_EQ(font->GetGlyph('z'), nullptr);

    // An empty string leaves just the added space, and with no other glyph to take an advance
    // from, its shift is -999.
    const int32_t empty = Font_AddSpriteExt(0, "", true, 0);
    ASSERT_GE(empty, 0);
    EXPECT_EQ(Font_Data(empty)->m_glyphs.size(), 1u);
    EXPECT_EQ(Shift(Font_Data(empty), ' '), -999);
}

TEST_F(SpriteFont, SpritesWithoutFramesMakeNoFont)
{
    // Sprite 1 has no usable frame and sprite 7 does not exist; both give -1.
    EXPECT_EQ(Font_AddSprite(1, 'A', true, 0), -1);
    EXPECT_EQ(Font_AddSprite(7, 'A', true, 0), -1);
    EXPECT_EQ(Font_Count(), 0) << "the slot is taken back";
}

TEST_F(SpriteFont, ReplacingKeepsTheSlotAndItsName)
{
    ASSERT_EQ(Font_AddSprite(0, 'A', false, 0), 0);
    ASSERT_EQ(Font_AddSprite(0, 'a', false, 0), 1);
    // The first argument is the font slot and the second the sprite. The old glyphs go: '0' is
    // found afterwards and 'A' is not.
    EXPECT_TRUE(Font_ReplaceSprite(0, 0, '0', false, 0));
    EXPECT_STREQ(Font_GetName(0), "__newfont0");
    EXPECT_NE(Font_Data(0)->GetGlyph('0'), nullptr);
    EXPECT_EQ(Font_Data(0)->GetGlyph('A'), nullptr);
    EXPECT_FALSE(Font_ReplaceSprite(0, 1, 'A', false, 0)) << "no frames: the slot keeps its font";
    EXPECT_NE(Font_Data(0)->GetGlyph('0'), nullptr);
    EXPECT_FALSE(Font_ReplaceSpriteExt(2, 0, "ab", false, 0)) << "outside the table";
    // Deleting empties slot 1 but leaves it inside the table, so it can be filled again, while
    // index 2 was refused because two fonts were added.
    Font_Delete(1);
    EXPECT_TRUE(Font_ReplaceSpriteExt(1, 0, "ab", false, 0)) << "an empty slot of the table is filled";
    EXPECT_TRUE(Font_Exists(1));
}

} // namespace
