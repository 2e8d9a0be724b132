/*
 * Builds small sprites from painted pixel frames and checks the bounding boxes and collision masks
 * they get. Frame and Paint make the pixels; LoadFilled packs them into a game file in memory,
 * loads it and returns the sprite; Dump turns a loaded mask into text rows that can be compared by
 * eye. Two tests also call SpriteMasks or SpriteBoundingBox directly, so the calculation is
 * checked apart from the round trip through the file. Loaded sprites are shared state, which the
 * fixture frees after each test.
 */
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Alpha is the top byte of a pixel, so this one has alpha 255 and a pixel of 0 is fully
// transparent.
constexpr uint32_t kOpaque = 0xFF0000FFu;

SpriteFrameImage Frame(int32_t width, int32_t height, uint32_t fill = 0)
{
    return {width, height, std::vector<uint32_t>(static_cast<size_t>(width * height), fill)};
}

void Paint(SpriteFrameImage& frame, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    // Pixels are overwritten, not blended, so painting with 0 erases. Nothing is clipped: the
    // rectangle must lie inside the frame, as an x past the right edge would land in the next row.
    for (int32_t j = y; j < y + h; ++j)
        for (int32_t i = x; i < x + w; ++i)
            frame.pixels[static_cast<size_t>(j * frame.width + i)] = colour;
}

// The mask of a loaded sprite's frame as rows of 'X' (set) and '.'.
std::vector<std::string> Dump(const CSprite* sprite, int32_t frame)
{
    const uint8_t* mask = sprite->GetMask(frame);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < sprite->m_height; ++y) {
        std::string row;
        // The null test comes first because MaskBitSet reads through the mask. A sprite without
        // masks therefore dumps as rows of dots, the same as an empty mask, so tests for a missing
        // mask ask GetMask itself.
        for (int32_t x = 0; x < sprite->m_width; ++x)
            row += mask != nullptr && sprite->MaskBitSet(x, y, mask) ? 'X' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Fills a sprite from its frames as a sprite tool does and loads it.
const CSprite* LoadFilled(const std::vector<SpriteFrameImage>& frames, SpriteMaskShape shape, uint32_t mode,
                          bool separate = true, std::array<int32_t, 4> manual = {})
{
    SpriteEntry sprite;
    sprite.name = "spr_masked";
    sprite.bboxMode = mode;
    std::vector<TexturePageRecord> pages;
    TexturePageEntries entries;
    GameFileBuilder b;
    // Fill has to run before the writers below, which take the sprite, the entries and the pages
    // it was given.
    SpriteSheet{pages, entries, b}.Fill(sprite, frames, shape, separate, manual);
    WriteSprites(b, {sprite});
    WriteTexturePageEntries(b, entries);
    WriteTexturePages(b, pages);
    b.StringChunk();
    if (!LoadSpriteFile(b.Finish().bytes))
        return nullptr;
    // The file holds a single sprite, so it is number 0. Callers assert on null before they use
    // the result.
    return Sprite_Data(0);
}

class SpriteMask : public testing::Test {
protected:
    void TearDown() override { FreeTestSprites(); }
};

TEST_F(SpriteMask, RowsArePaddedToWholeBytesWithBitSevenLeftmost)
{
    // 10 pixels wide: two bytes a row, bits 10 to 15 clear.
    SpriteFrameImage frame = Frame(10, 3, kOpaque);
    Paint(frame, 1, 1, 1, 1, 0); // one transparent pixel
    const std::vector<std::vector<uint8_t>> masks = SpriteMasks({frame}, SpriteMaskShape::Precise, {0, 0, 9, 2});
    ASSERT_EQ(masks.size(), 1u);
    // Ten set pixels are 11111111 11000000, or FF C0. Clearing x = 1 in the middle row drops bit 6
    // of its first byte: FF - 40 = BF.
    EXPECT_EQ(masks[0], (std::vector<uint8_t>{0xFF, 0xC0, 0xBF, 0xC0, 0xFF, 0xC0}));

    const CSprite* sprite = LoadFilled({frame}, SpriteMaskShape::Precise, SPRITE_BBOX_AUTOMATIC);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->MaskRowBytes(), 2u);
    EXPECT_EQ(Dump(sprite, 0), (std::vector<std::string>{"XXXXXXXXXX", "X.XXXXXXXX", "XXXXXXXXXX"}));
}

TEST_F(SpriteMask, BoxesByMode)
{
    SpriteFrameImage first = Frame(10, 10), second = Frame(10, 10);
    Paint(first, 2, 3, 4, 4, kOpaque);      // (2, 3) to (5, 6)
    Paint(second, 7, 1, 1, 1, 0x80FFFFFFu); // alpha 128 at (7, 1)
    struct Case {
        const char* what;
        uint32_t mode;
        std::array<int32_t, 4> manual;
        uint8_t tolerance;
        std::array<int32_t, 4> box;
    };
    // The automatic box is the union over the frames: (2, 3)-(5, 6) with (7, 1) gives (2, 1)-(7,
    // 6). A pixel counts only when its alpha is above the tolerance, so alpha 128 drops out at 128
    // and the first frame's box remains. Right and bottom are inclusive, hence 9 for a full frame
    // of 10.
    const Case cases[] = {
        {"automatic: every frame's pixels", 0, {}, 0, {2, 1, 7, 6}},
        {"automatic with a tolerance of 128", 0, {}, 128, {2, 3, 5, 6}},
        {"full image", 1, {}, 0, {0, 0, 9, 9}},
        {"manual, clamped to the frame", 2, {-3, 2, 20, 4}, 0, {0, 2, 9, 4}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(SpriteBoundingBox({first, second}, k.mode, k.manual, k.tolerance), k.box);
    }
    // Frames without a visible pixel give a box of zeros, not an inverted one.
    EXPECT_EQ(SpriteBoundingBox({Frame(10, 10)}, 0), (std::array<int32_t, 4>{0, 0, 0, 0}));

    // The loaded record carries the box of its mode.
    const CSprite* sprite = LoadFilled({first, second}, SpriteMaskShape::Rectangle, SPRITE_BBOX_AUTOMATIC);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->m_bboxMode, SPRITE_BBOX_AUTOMATIC);
    EXPECT_EQ(sprite->m_bboxLeft, 2.0f);
    EXPECT_EQ(sprite->m_bboxTop, 1.0f);
    EXPECT_EQ(sprite->m_bboxRight, 7.0f);
    EXPECT_EQ(sprite->m_bboxBottom, 6.0f);
    EXPECT_FALSE(sprite->m_precise);
    EXPECT_EQ(sprite->GetMask(0), nullptr); // rectangles carry no masks
}

TEST_F(SpriteMask, ShapesInscribedInTheBox)
{
    struct Case {
        const char* what;
        SpriteMaskShape shape;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"ellipse",
         SpriteMaskShape::Ellipse,
         {"..XXXX..", ".XXXXXX.", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", "XXXXXXXX", ".XXXXXX.", "..XXXX.."}},
        {"diamond",
         SpriteMaskShape::Diamond,
         {"........", "...XX...", "..XXXX..", ".XXXXXX.", ".XXXXXX.", "..XXXX..", "...XX...", "........"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The shape ignores the pixels: a frame with one opaque pixel still gets the whole shape.
        SpriteFrameImage frame = Frame(8, 8);
        Paint(frame, 0, 0, 1, 1, kOpaque);
        // The full-image box keeps the shape 8 x 8; an automatic box would shrink to the one
        // painted pixel.
        const CSprite* sprite = LoadFilled({frame}, k.shape, SPRITE_BBOX_FULL);
        ASSERT_NE(sprite, nullptr);
        EXPECT_TRUE(sprite->m_precise);
        EXPECT_EQ(Dump(sprite, 0), k.rows);
    }
    // A smaller manual box puts the shape inside it.
    const CSprite* sprite =
        LoadFilled({Frame(8, 4, kOpaque)}, SpriteMaskShape::Diamond, SPRITE_BBOX_MANUAL, true, {2, 0, 4, 2});
    ASSERT_NE(sprite, nullptr);
    // The box (2, 0)-(4, 2) is 3 x 3 with its centre at (3, 1), so the tips fall on x = 3 in rows
    // 0 and 2. The frame is opaque throughout, yet everything outside the diamond stays clear.
    EXPECT_EQ(Dump(sprite, 0), (std::vector<std::string>{"...X....", "..XXX...", "...X....", "........"}));
}

TEST_F(SpriteMask, PreciseMasksPerFrameOrForAllFrames)
{
    SpriteFrameImage left = Frame(4, 2), right = Frame(4, 2);
    Paint(left, 0, 0, 1, 2, 0x01000000u); // alpha 1 counts
    Paint(right, 3, 1, 1, 1, kOpaque);
    const CSprite* sprite = LoadFilled({left, right}, SpriteMaskShape::Precise, SPRITE_BBOX_FULL);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->m_separateMasks);
    EXPECT_EQ(Dump(sprite, 0), (std::vector<std::string>{"X...", "X..."}));
    EXPECT_EQ(Dump(sprite, 1), (std::vector<std::string>{"....", "...X"}));
    // A negative frame number wraps round: -1 of two frames is frame 1.
    EXPECT_EQ(Dump(sprite, -1), Dump(sprite, 1));

    sprite = LoadFilled({left, right}, SpriteMaskShape::Precise, SPRITE_BBOX_FULL, false);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->m_separateMasks);
    EXPECT_EQ(sprite->m_fileMaskCount, 1);
    // The single mask is the union of both frames, column 0 from the left one and (3, 1) from the
    // right one, and it answers for either frame number.
    for (int32_t frame : {0, 1})
        EXPECT_EQ(Dump(sprite, frame), (std::vector<std::string>{"X...", "X..X"}));

    sprite = LoadFilled({left, right}, SpriteMaskShape::RotatedRectangle, SPRITE_BBOX_FULL);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->m_rotatedRect);
    EXPECT_FALSE(sprite->m_precise);
    EXPECT_EQ(sprite->GetMask(0), nullptr);
}
} // namespace
