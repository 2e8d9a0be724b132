// The sprite built-ins of the resource family: registration by game version, queries and their
// defaults for a missing sprite, origin and box changes, speed, page prefetch and flush, and the
// masks and boxes built from frame bitmaps.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"
#include "support/FamilyBuiltins.h"
#include "support/TestSprites.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Bitmap32.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Each test gets slot 0 holding the 16 by 8 spr_box and slot 1 left empty. Id 1 therefore tests a
// slot without a sprite, while ids such as 99 lie past the end of the table.
class SpriteResourceFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        // The version has to be set before InitSpriteFunctions, because registration reads it:
        // with 1 the speed built-ins are left out and their tests would find nothing to call.
        g_GameMajorVersion = 2;
        Function_Free();
        InitSpriteFunctions();
        SpriteEntry entry;
        entry.name = "spr_box";
        entry.width = 16;
        entry.height = 8;
        entry.bboxMode = SPRITE_BBOX_AUTOMATIC;
        entry.bboxLeft = 3;
        entry.bboxTop = 1;
        entry.bboxRight = 12;
        entry.bboxBottom = 6;
        entry.xOrigin = 8;
        entry.yOrigin = 4;
        // Two empty optionals are enough for sprite_get_number to answer 2. Tests that depend on
        // pixels build their own sprite with RunTimeSprite instead.
        entry.frames.assign(2, std::nullopt);
        LoadTestSprites({entry, std::nullopt});
    }
    void TearDown() override
    {
        FreeTestSprites();
        Function_Free();
        // The version is a global, so it is put back here lest it leak into tests of other
        // fixtures.
        g_GameMajorVersion = 0;
    }
};

// An opaque bitmap frame for a sprite made at run time.
std::unique_ptr<CSprite> RunTimeSprite(int32_t width, int32_t height, int32_t frames)
{
    // m_numFrames and the number of bitmaps pushed must agree. The colour 0xFFFFFF has no top
    // byte, yet the pixels count as alpha 255, which the tolerance checks on CollisionMask rely
    // on.
    auto made = std::make_unique<CSprite>();
    CSprite& sprite = *made;
    sprite.m_width = width;
    sprite.m_height = height;
    sprite.m_numFrames = frames;
    for (int32_t i = 0; i < frames; ++i)
        sprite.m_bitmaps.push_back(new CBitmap32(width, height, 0xFFFFFF));
    return made;
}

// Draws one frame's mask as text, one string a row with '#' for a set bit, so that a failure shows
// the shape. It is meant for sprites that have masks: after a rectangle GetMask is null, and that
// case is checked without this helper.
std::vector<std::string> MaskRows(const CSprite& sprite, int32_t frame)
{
    const uint8_t* mask = sprite.GetMask(frame);
    std::vector<std::string> rows;
    for (int32_t y = 0; y < sprite.m_height; ++y) {
        std::string row;
        for (int32_t x = 0; x < sprite.m_width; ++x)
            row += sprite.MaskBitSet(x, y, mask) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}
} // namespace

TEST_F(SpriteResourceFunctions, RegistersTheTopicInOrderAndTheSpeedNamesOnlyForNewerGames)
{
    const RegisteredBuiltins newer = BuiltinsStartingWith(ResourceFamilyBuiltins(), {"sprite_"});
    EXPECT_EQ(RegisteredBuiltinList(), newer);

    // The fixture has already registered the newer set, so the table is emptied before registering
    // again for version 1. The older list is the newer one minus the names containing "speed",
    // which also checks that the remaining names keep their order.
    g_GameMajorVersion = 1;
    Function_Free();
    InitSpriteFunctions();
    RegisteredBuiltins older;
    for (const auto& entry : newer)
        if (entry.first.find("speed") == std::string::npos)
            older.push_back(entry);
    EXPECT_EQ(RegisteredBuiltinList(), older);
}

TEST_F(SpriteResourceFunctions, QueriesAnswerTheSpriteOrTheDefaultsOfAMissingOne)
{
    // The speed of 30 and speed type of 0 are defaults, since the fixture's entry sets neither.
    RunBuiltinCases({
        {"sprite_exists", {0}, Num(1)},
        {"sprite_exists", {1}, Num(0)},
        {"sprite_exists", {-1}, Num(0)},
        {"sprite_get_name", {0}, Str("spr_box")},
        {"sprite_get_name", {1}, Str("<undefined>")},
        {"sprite_get_number", {0}, Num(2)},
        {"sprite_get_width", {0}, Num(16)},
        {"sprite_get_height", {0}, Num(8)},
        {"sprite_get_xoffset", {0}, Num(8)},
        {"sprite_get_yoffset", {0}, Num(4)},
        {"sprite_get_bbox_mode", {0}, Num(0)},
        {"sprite_get_bbox_left", {0}, Num(3)},
        {"sprite_get_bbox_top", {0}, Num(1)},
        {"sprite_get_bbox_right", {0}, Num(12)},
        {"sprite_get_bbox_bottom", {0}, Num(6)},
        {"sprite_get_speed", {0}, Num(30)},
        {"sprite_get_speed_type", {0}, Num(0)},
    });
    // These queries answer -1 both for the empty slot 1 and for 99, past the end.
    for (const char* name : {"sprite_get_number", "sprite_get_width", "sprite_get_height", "sprite_get_xoffset",
                             "sprite_get_yoffset", "sprite_get_bbox_mode", "sprite_get_bbox_left",
                             "sprite_get_bbox_right", "sprite_get_bbox_top", "sprite_get_bbox_bottom"})
        RunBuiltinCases({{name, {1}, Num(-1)}, {name, {99}, Num(-1)}});
    // The speed queries also answer -1 but write a console line as well, so they are checked apart
    // from the silent ones.
    for (const char* name : {"sprite_get_speed", "sprite_get_speed_type"}) {
        const BuiltinCall call = CallBuiltin(name, {7});
        EXPECT_EQ(call.Number(), -1) << name;
        EXPECT_EQ(call.console, (std::vector<std::string>{"Sprite id 7 not found"})) << name;
    }
}

TEST_F(SpriteResourceFunctions, BoxEdgesAreTruncatedTowardZero)
{
    // The fractions are written straight into the sprite. The values tell truncation from its
    // neighbours: rounding would make 3.7 into 4, and rounding down would make -0.5 into -1 and
    // -2.9 into -3.
    CSprite* sprite = Sprite_Data(0);
    sprite->m_bboxLeft = 3.7f;
    sprite->m_bboxTop = -0.5f;
    sprite->m_bboxRight = -2.9f;
    RunBuiltinCases({
        {"sprite_get_bbox_left", {0}, Num(3)},
        {"sprite_get_bbox_top", {0}, Num(0)},
        {"sprite_get_bbox_right", {0}, Num(-2)},
    });
}

TEST_F(SpriteResourceFunctions, OffsetModeAndManualBoxChangeTheSprite)
{
    // The steps share one sprite and depend on their order. A full image box runs to width - 1 and
    // height - 1, so 16 by 8 gives 15 and 7. Switching to manual keeps that box, and only then
    // does sprite_set_bbox take effect, cutting 1.5 to 1 and 9.9 to 9. The radius checked at the
    // end comes from sqrt(14 * 14 + 5 * 5), about 14.87, stored as 15.
    RunBuiltinCases({
        {"sprite_set_offset", {0, 2, 3}, Undef()},
        {"sprite_get_xoffset", {0}, Num(2)},
        {"sprite_get_yoffset", {0}, Num(3)},
        // not manual: the box stays
        {"sprite_set_bbox", {0, 1, 1, 5, 5}, Undef()},
        {"sprite_get_bbox_left", {0}, Num(3)},
        // mode 3 is ignored
        {"sprite_set_bbox_mode", {0, 3}, Undef()},
        {"sprite_get_bbox_mode", {0}, Num(0)},
        // full image
        {"sprite_set_bbox_mode", {0, 1}, Undef()},
        {"sprite_get_bbox_mode", {0}, Num(1)},
        {"sprite_get_bbox_left", {0}, Num(0)},
        {"sprite_get_bbox_right", {0}, Num(15)},
        {"sprite_get_bbox_bottom", {0}, Num(7)},
        // manual keeps the box and takes a new one
        {"sprite_set_bbox_mode", {0, 2}, Undef()},
        {"sprite_get_bbox_right", {0}, Num(15)},
        {"sprite_set_bbox", {0, 1.5, 2, 9.9, 5}, Undef()},
        {"sprite_get_bbox_left", {0}, Num(1)},
        {"sprite_get_bbox_top", {0}, Num(2)},
        {"sprite_get_bbox_right", {0}, Num(9)},
        {"sprite_get_bbox_bottom", {0}, Num(5)},
        // missing sprites: nothing
        {"sprite_set_offset", {5, 1, 1}, Undef()},
        {"sprite_set_bbox_mode", {5, 1}, Undef()},
        {"sprite_set_bbox", {5, 0, 0, 1, 1}, Undef()},
        {"sprite_collision_mask", {5, 0, 0, 0, 0, 0, 0, 0, 0}, Undef()},
    });
    // The origin moves the bounding radius: the farthest corner from (2, 3) is (16, 8).
    EXPECT_EQ(Sprite_Data(0)->m_boundingRadius, 15);
}

TEST_F(SpriteResourceFunctions, SpeedIsStoredAndAMissingSpriteIsReported)
{
    // The speed keeps its fraction, unlike the box edges, which are read back as whole numbers.
    RunBuiltinCases({
        {"sprite_set_speed", {0, 12.5, 1}, Undef()},
        {"sprite_get_speed", {0}, Num(12.5)},
        {"sprite_get_speed_type", {0}, Num(1)},
    });
    const BuiltinCall call = CallBuiltin("sprite_set_speed", {4, 1, 0});
    EXPECT_EQ(call.console, (std::vector<std::string>{"Sprite id 4 not found"}));
}

TEST_F(SpriteResourceFunctions, CacheAndTpeFunctionsAnswerZero)
{
    // The answer is 0 whether or not the sprite exists: id 9 with frame -3 gets the same as id 0.
    RunBuiltinCases({
        {"sprite_get_tpe", {0, 0}, Num(0)},
        {"sprite_get_tpe", {9, -3}, Num(0)},
        {"sprite_set_cache_size", {0, 100}, Num(0)},
        {"sprite_set_cache_size_ext", {0, 1, 100}, Num(0)},
    });
}

TEST_F(SpriteResourceFunctions, PrefetchAndFlushReportMissingSprites)
{
    struct Case {
        const char* name;
        double result;
        std::vector<std::string> console;
    };
    // Both built-ins answer 0 for a missing sprite and for a present one, so the console line is
    // the only thing that tells the two apart.
    const Case cases[] = {
        {"sprite_prefetch", 0, {"sprite_prefetch: Sprite id 3 not found"}},
        {"sprite_flush", 0, {"sprite_flush: Sprite id 3 not found"}},
    };
    for (const Case& c : cases) {
        const BuiltinCall call = CallBuiltin(c.name, {3});
        EXPECT_EQ(call.Number(), c.result) << c.name;
        EXPECT_EQ(call.console, c.console) << c.name;
        const BuiltinCall present = CallBuiltin(c.name, {0});
        EXPECT_EQ(present.Number(), 0) << c.name;
        EXPECT_TRUE(present.console.empty()) << c.name;
    }
    // The multi forms want an array. Given a plain number, even the valid id 0, they answer -1 and
    // name the parameter in the message.
    for (const char* name : {"sprite_prefetch_multi", "sprite_flush_multi"}) {
        const BuiltinCall notArray = CallBuiltin(name, {0});
        EXPECT_EQ(notArray.Number(), -1) << name;
        EXPECT_EQ(notArray.console,
                  (std::vector<std::string>{std::string(name) + ": parameter should be array of sprite indices"}));
    }
}

TEST(SpriteCollisionMask, ShapesAndModesBuildTheBoxAndMasksFromTheBitmaps)
{
    // All the steps below reshape this one sprite, and each CollisionMask call replaces the box
    // and masks of the call before. Two frames allow the masks of both frame 0 and frame 1 to be
    // looked at.
    const auto owned = RunTimeSprite(5, 5, 2);
    CSprite& sprite = *owned;
    // manual box clamped into the frame, an ellipse inside it
    sprite.CollisionMask(true, SPRITE_BBOX_MANUAL, -3, 0, 4, 9, 2, 0);
    EXPECT_EQ(sprite.m_bboxMode, SPRITE_BBOX_MANUAL);
    // The left edge of -3 is raised to 0 and the bottom of 9 is lowered to 4, the last row of a 5
    // by 5 frame.
    EXPECT_EQ(sprite.m_bboxLeft, 0);
    EXPECT_EQ(sprite.m_bboxBottom, 4);
    EXPECT_EQ(MaskRows(sprite, 0), (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));
    // diamond
    sprite.CollisionMask(true, SPRITE_BBOX_FULL, 0, 0, 0, 0, 3, 0);
    // The set pixels are those with |x - 2| + |y - 2| of at most 2: one in the top row, three in
    // the next, five in the middle.
    EXPECT_EQ(MaskRows(sprite, 1), (std::vector<std::string>{"..#..", ".###.", "#####", ".###.", "..#.."}));
    // rectangle: no masks at all
    sprite.CollisionMask(true, SPRITE_BBOX_FULL, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(sprite.GetMask(0), nullptr);
    // precise from opaque pixels; the tolerance only shapes the box: no alpha is above 255
    sprite.CollisionMask(false, SPRITE_BBOX_AUTOMATIC, 0, 0, 0, 0, 0, 255u << 24);
    // The tolerance sits in the top byte. A pixel widens the box only if its alpha is above it, so
    // with 255 none does and the box collapses to 0, while the precise mask is still full.
    EXPECT_EQ(sprite.m_bboxRight, 0);
    EXPECT_EQ(sprite.m_bboxBottom, 0);
    EXPECT_EQ(MaskRows(sprite, 1), std::vector<std::string>(5, "#####"));
    // One step lower, alpha 255 is above 254, so every pixel counts and the box reaches 4, the
    // last column and row.
    sprite.CollisionMask(false, SPRITE_BBOX_AUTOMATIC, 0, 0, 0, 0, 0, 254u << 24);
    EXPECT_EQ(sprite.m_bboxRight, 4);
    EXPECT_EQ(sprite.m_bboxBottom, 4);
}

TEST(SpriteCollisionMask, TenPixelRowsTakeTwoBytesWithTheUnusedBitsClear)
{
    const auto owned = RunTimeSprite(10, 2, 1);
    CSprite& sprite = *owned;
    sprite.CreateMasks();
    // This must hold before m_builtMasks[0] is read, hence an assertion that ends the test.
    ASSERT_TRUE(sprite.m_masksBuilt);
    ASSERT_EQ(sprite.m_builtMasks[0].size, 4u);
    // Bits fill each byte from the highest down and each row starts on a new byte. Ten pixels give
    // 0xFF for the first eight and 0xC0, binary 11000000, for the last two; two rows make the 4
    // bytes.
    EXPECT_EQ(sprite.m_builtMasks[0].bits, (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(SpriteCollisionMask, ModeChangesRecomputeFromTheBitmapsOnlyWhenTheModeDiffers)
{
    const auto owned = RunTimeSprite(6, 4, 1);
    CSprite& sprite = *owned;
    // The mode is set directly, so SetBBoxMode(2) finds the sprite already manual and leaves the
    // edge at 1.
    sprite.m_bboxMode = SPRITE_BBOX_MANUAL;
    sprite.m_bboxLeft = sprite.m_bboxTop = 1;
    sprite.SetBBoxMode(2);
    EXPECT_EQ(sprite.m_bboxLeft, 1);
    // Leaving manual mode measures the opaque 6 by 4 bitmap again, which gives 0 to 5 across and 0
    // to 3 down.
    sprite.SetBBoxMode(0);
    EXPECT_EQ(sprite.m_bboxLeft, 0);
    EXPECT_EQ(sprite.m_bboxRight, 5);
    EXPECT_EQ(sprite.m_bboxBottom, 3);
    // The sprite is no longer manual, so this box is ignored and the left edge stays 0.
    sprite.SetBBox(2, 2, 3, 3);
    EXPECT_EQ(sprite.m_bboxLeft, 0);
}
