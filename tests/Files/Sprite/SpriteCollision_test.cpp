// The mask tests of placed frames, on sprites loaded from a built game file: sprite 0 "spr_half"
// (8 x 8, origin 0, its left half solid: columns 0-3), sprite 1 "spr_full" (8 x 8, all solid),
// sprite 2 "spr_empty" (8 x 8, nothing solid).
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/TestSprites.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Builds an 8 x 8 sprite entry whose mask has one byte for each row, the highest bit being the
// leftmost column: 0xF0 makes columns 0 to 3 solid. The same byte fills all eight rows, so inside
// the frame a hit depends on the column alone.
SpriteEntry Square8(const char* name, uint8_t rowBits)
{
    SpriteEntry sprite = SquareSpriteEntry(name);
    sprite.width = sprite.height = 8;
    // The bounding box names the last pixel inside it, so a width of 8 ends at 7.
    sprite.bboxRight = sprite.bboxBottom = 7;
    sprite.collisionKind = 1;
    sprite.masks = {std::vector<uint8_t>(8, rowBits)};
    return sprite;
}

// An 8 x 8 frame at (x, y) with its float box as the instance code makes it for these transforms.
SpritePlacement At(float x, float y, float xscale = 1.0f, float yscale = 1.0f, float angle = 0.0f)
{
    float left = x, right = x + 8.0f * xscale, top = y, bottom = y + 8.0f * yscale;
    // The turned boxes ignore the scales, and an angle other than 90 or 180 keeps the unturned
    // box, so a turned placement has to use scale 1 and one of these two angles.
    if (angle == 90.0f) { // turned counter-clockwise: the frame goes up from (x, y)
        left = x;
        right = x + 8.0f;
        top = y - 8.0f;
        bottom = y;
    } else if (angle == 180.0f) {
        left = x - 8.0f;
        right = x;
        top = y - 8.0f;
        bottom = y;
    }
    // A negative xscale puts right before left, so the two are sorted: at x 10 with scale -1 the
    // box is 2 to 10. Top and bottom are passed as computed, so yscale must not be negative.
    return SpritePlacement{0, std::min(left, right), top, std::max(left, right), bottom, x, y, xscale, yscale, angle};
}

// Whole-pixel boxes: rounded, right and bottom the last covered pixel.
SpritePlacement AtCompat(float x, float y, float xscale = 1.0f)
{
    SpritePlacement at = At(x, y, xscale);
    // A box from 10 to 18 becomes 10 to 17. At x 12 with a scale of 0 it ends before it starts, 12
    // to 11.
    at.right -= 1.0f;
    at.bottom -= 1.0f;
    return at;
}

class SpriteCollision : public testing::Test {
protected:
    void SetUp() override
    {
        // The load order fixes the indices that Half, Full and the direct Sprite_Data(2) call
        // depend on.
        LoadTestSprites({Square8("spr_half", 0xF0), Square8("spr_full", 0xFF), Square8("spr_empty", 0x00)});
    }
    void TearDown() override { FreeTestSprites(); }

    const CSprite& Half() { return *Sprite_Data(0); }
    const CSprite& Full() { return *Sprite_Data(1); }
};

struct Case {
    const char* what;
    // Both sprites are passed in, so a case can pick which one asks and which one is asked about.
    std::function<bool(const CSprite& half, const CSprite& full)> test;
    bool hit;
};

void RunCases(const CSprite& half, const CSprite& full, const std::vector<Case>& cases)
{
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A failed expectation does not stop the loop, so one run reports each wrong case under
        // its label.
        EXPECT_EQ(k.test(half, full), k.hit);
    }
}

// Checks which mask column a point falls in after scaling, mirroring or turning. With the frame at
// 10 and scale 2, column 3 covers x 16 and 17, and column 4 starts at 18. Mirrored, column 0 is
// the pixel at 9 and column 3 the one at 6. Turned by 90 degrees the columns run upward from the
// placement point, so y 9 is column 0, y 6 is column 3 and y 5 is the empty column 4.
TEST_F(SpriteCollision, PointsSampleThePixelUnderThem)
{
    using S = const CSprite&;
    RunCases(
        Half(), Full(),
        {
            {"inside the solid half", [](S h, S) { return h.CollisionPoint(At(10, 10), 11, 12); }, true},
            {"the first pixel", [](S h, S) { return h.CollisionPoint(At(10, 10), 10, 10); }, true},
            {"left of the frame", [](S h, S) { return h.CollisionPoint(At(10, 10), 9, 10); }, false},
            {"the empty half", [](S h, S) { return h.CollisionPoint(At(10, 10), 15, 12); }, false},
            {"scaled 2: pixel 3", [](S h, S) { return h.CollisionPoint(At(10, 10, 2), 17, 12); }, true},
            {"scaled 2: pixel 4", [](S h, S) { return h.CollisionPoint(At(10, 10, 2), 18, 12); }, false},
            {"mirrored: pixel 0", [](S h, S) { return h.CollisionPoint(At(10, 10, -1), 9, 12); }, true},
            {"mirrored: pixel 3", [](S h, S) { return h.CollisionPoint(At(10, 10, -1), 6, 12); }, true},
            {"mirrored: pixel 4", [](S h, S) { return h.CollisionPoint(At(10, 10, -1), 5, 12); }, false},
            {"turned 90: just above", [](S h, S) { return h.CollisionPoint(At(10, 10, 1, 1, 90), 12, 9); }, true},
            {"turned 90: three up", [](S h, S) { return h.CollisionPoint(At(10, 10, 1, 1, 90), 12, 6); }, true},
            {"turned 90: four up", [](S h, S) { return h.CollisionPoint(At(10, 10, 1, 1, 90), 12, 5); }, false},
            {"turned 90: past the frame", [](S h, S) { return h.CollisionPoint(At(10, 10, 1, 1, 90), 18, 9); }, false},
        });
}

// The solid half at x 10 covers pixels 10 to 13, so a shape starting at 14 misses although it
// overlaps the frame's box. The steep line from (14, 0) to (20, 30) crosses the frame's rows
// between x 16 and 17.6, over empty columns, while the one from (11, 0) to (14, 30) stays between
// 12 and 12.8, in column 2. The last case repeats a missing line on the full frame, which shows
// that the mask made it miss.
TEST_F(SpriteCollision, RectanglesEllipsesAndLines)
{
    using S = const CSprite&;
    RunCases(
        Half(), Full(),
        {
            {"rectangle over the empty half", [](S h, S) { return h.CollisionRectangle(At(10, 10), 14, 10, 20, 20); },
             false},
            {"rectangle reaching column 3", [](S h, S) { return h.CollisionRectangle(At(10, 10), 13, 10, 20, 20); },
             true},
            {"rectangle corners in any order", [](S h, S) { return h.CollisionRectangle(At(10, 10), 20, 20, 13, 10); },
             true},
            {"rectangle on a scaled frame", [](S h, S) { return h.CollisionRectangle(At(10, 10, 2), 18, 10, 30, 20); },
             false},
            {"rectangle on a scaled frame, column 3",
             [](S h, S) { return h.CollisionRectangle(At(10, 10, 2), 17, 10, 30, 20); }, true},
            {"ellipse reaching column 3", [](S h, S) { return h.CollisionEllipse(At(10, 10), 12, 12, 20, 20); }, true},
            {"ellipse on the empty half only", [](S h, S) { return h.CollisionEllipse(At(10, 10), 14, 12, 22, 20); },
             false},
            {"line over the solid half", [](S h, S) { return h.CollisionLine(At(10, 10), 0, 10, 30, 16); }, true},
            {"steep line over the solid half", [](S h, S) { return h.CollisionLine(At(10, 10), 11, 0, 14, 30); }, true},
            {"steep line over the empty half", [](S h, S) { return h.CollisionLine(At(10, 10), 14, 0, 20, 30); },
             false},
            {"horizontal line over the empty half", [](S h, S) { return h.CollisionLine(At(10, 10), 14, 12, 20, 12); },
             false},
            {"horizontal line from the left", [](S h, S) { return h.CollisionLine(At(10, 10), 10, 12, 20, 12); }, true},
            {"a full frame answers every shape that reaches it",
             [](S, S f) { return f.CollisionLine(At(10, 10), 14, 12, 20, 12); }, true},
        });
}

// Overlapping boxes are not enough: a full frame at 14 overlaps the half frame at 10 but meets
// only its empty columns, while at 12 it covers columns 2 and 3. Turned by 180 degrees about (22,
// 18) the full frame covers x 14 to 22 and misses; about (20, 18) it covers 12 to 20 and hits.
TEST_F(SpriteCollision, SpritesAgainstSprites)
{
    using S = const CSprite&;
    // At 1e8 neighbouring floats are 8 apart, so adding 1 to a coordinate leaves it unchanged and
    // a pixel walk stepping that way would not finish. The empty sprite is the stricter case,
    // because no hit can end its walk early.
    RunCases(
        Half(), Full(),
        {
            {"full frame over the empty half", [](S h, S f) { return h.CollisionSprite(At(10, 10), &f, At(14, 10)); },
             false},
            {"full frame over column 2", [](S h, S f) { return h.CollisionSprite(At(10, 10), &f, At(12, 10)); }, true},
            {"the same, asked from the other side",
             [](S h, S f) { return f.CollisionSprite(At(12, 10), &h, At(10, 10)); }, true},
            {"boxes that only touch", [](S, S f) { return f.CollisionSprite(At(10, 10), &f, At(18, 10)); }, false},
            {"a scale of 0", [](S h, S f) { return h.CollisionSprite(At(10, 10), &f, At(12, 10, 0)); }, false},
            {"no other sprite", [](S h, S) { return h.CollisionSprite(At(10, 10), nullptr, At(12, 10)); }, false},
            {"scaled 2 reaches the other", [](S h, S f) { return h.CollisionSprite(At(10, 10, 2), &f, At(17, 10)); },
             true},
            {"scaled 2, the other past column 3",
             [](S h, S f) { return h.CollisionSprite(At(10, 10, 2), &f, At(18, 10)); }, false},
            {"far out, where a float step of 1 is lost: a hit",
             [](S, S f) { return f.CollisionSprite(At(1e8f, 0), &f, At(1e8f, 0)); }, true},
            {"far out, nothing solid: the walk still ends",
             [](S, S f) { return Sprite_Data(2)->CollisionSprite(At(1e8f, 0), &f, At(1e8f, 0)); }, false},
            {"turned 180 over the empty half",
             [](S h, S f) { return f.CollisionSprite(At(22, 18, 1, 1, 180), &h, At(10, 10)); }, false},
            {"turned 180 over the solid half",
             [](S h, S f) { return f.CollisionSprite(At(20, 18, 1, 1, 180), &h, At(10, 10)); }, true},
        });
}

// Here right and bottom are the last covered pixels, so boxes of 10 to 17 and 17 to 24 share
// column 17 and hit, while a box starting at 18 lies beside the first.
TEST_F(SpriteCollision, WholePixelSpritesAgainstSprites)
{
    using S = const CSprite&;
    RunCases(Half(), Full(),
             {
                 {"over the empty half",
                  [](S h, S f) { return h.CollisionSpriteCompat(AtCompat(10, 10), &f, AtCompat(14, 10)); }, false},
                 {"over column 3",
                  [](S h, S f) { return h.CollisionSpriteCompat(AtCompat(10, 10), &f, AtCompat(13, 10)); }, true},
                 {"boxes sharing a column",
                  [](S, S f) { return f.CollisionSpriteCompat(AtCompat(10, 10), &f, AtCompat(17, 10)); }, true},
                 {"boxes side by side",
                  [](S, S f) { return f.CollisionSpriteCompat(AtCompat(10, 10), &f, AtCompat(18, 10)); }, false},
                 {"scaled 2 reaches column 3",
                  [](S h, S f) { return h.CollisionSpriteCompat(AtCompat(10, 10, 2), &f, AtCompat(17, 10)); }, true},
                 {"scaled 2, the other past column 3",
                  [](S h, S f) { return h.CollisionSpriteCompat(AtCompat(10, 10, 2), &f, AtCompat(18, 10)); }, false},
                 {"a scale of 0",
                  [](S h, S f) { return h.CollisionSpriteCompat(AtCompat(10, 10), &f, AtCompat(12, 10, 0)); }, false},
             });
}
} // namespace
