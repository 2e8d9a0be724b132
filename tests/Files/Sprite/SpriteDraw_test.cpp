// The sprite draw family on the recording device: which frame is drawn, what culling lets
// through, and what a failure writes.

#include "Files/Code/Code_Error.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Object/Object_CurrentDraw.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Asset/Sprite_NineSliceData.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "SpriteFixture.h"
#include "support/ErrorLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

using zvtest::kSpriteFrames;

// The sprite carries a sequence of its own, kept as a root as the loader keeps it.
void GiveSequence(CSprite& sprite)
{
    // The sequence stays as constructed, since the tests only need the sprite to have one.
    sprite.m_sequence = new CSequence();
    AddGlobalObjectReference(sprite.m_sequence);
}

// Gives each test a 64 x 64 orthographic view and a fresh four-frame sprite on the recording
// device. The tests draw through the Sprite_ functions and read the recorded vertices back with
// Drawn(), which they expect to hold only what came since the previous call.
class SpriteDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_SetOrthoView(0, 0, 64, 64, 0);
        m_page = std::make_unique<zvtest::TestSpritePage>("spr_test");
        // Drops whatever setting up recorded, so that the first check sees the test's own draws
        // alone.
        Device().draws.clear();
    }
    void TearDown() override
    {
        // The page frees its texture in its destructor, so it has to go before the base class
        // takes the graphics down.
        m_page.reset();
        RecordingGraphics::TearDown();
    }
    CSprite& Sprite() { return *m_page->sprite; }
    // The frame the first drawn quad shows (from its left texture coordinate), -1 for nothing.
    int32_t DrawnFrame()
    {
        // Reading the vertices uses them up, so the frame can be asked for once after a draw. The
        // first vertex is the top-left corner: for frame 2 its u is 16 / 32 = 0.5, which FrameAt
        // turns back into 2.
        const std::vector<Vertex24> v = Drawn();
        return v.empty() ? -1 : m_page->FrameAt(v[0].u);
    }

    std::unique_ptr<zvtest::TestSpritePage> m_page;
};

// Draw floors the frame number, so -0.5 becomes -1, while DrawSimple truncates it to 0. The result
// then wraps into the four frames, negatives included: 5 gives 1, -1 gives 3 and -5 gives 3.
TEST_F(SpriteDraw, FrameChoiceFloorsTruncatesAndWraps)
{
    struct Case {
        const char* what;
        std::function<void(CSprite&)> draw;
        int32_t frame;
    };
    // NaN counts as frame 0, and 3e9 is held at the largest int32, where 2147483647 % 4 is 3.
    const Case cases[] = {
        {"Draw 5.7", [](CSprite& s) { Sprite_Draw(s, 5.7f, 32, 32, 1, 1, 0, 0xFFFFFF, 1); }, 1},
        {"Draw -1", [](CSprite& s) { Sprite_Draw(s, -1, 32, 32, 1, 1, 0, 0xFFFFFF, 1); }, 3},
        {"Draw -0.5", [](CSprite& s) { Sprite_Draw(s, -0.5f, 32, 32, 1, 1, 0, 0xFFFFFF, 1); }, 3},
        {"DrawSimple -0.5", [](CSprite& s) { Sprite_DrawSimple(s, -0.5f, 32, 32); }, 0},
        {"DrawSimple 6.9", [](CSprite& s) { Sprite_DrawSimple(s, 6.9f, 32, 32); }, 2},
        {"DrawStretched -1", [](CSprite& s) { Sprite_DrawStretched(s, -1, 0, 0, 16, 16, 0xFFFFFF, 1); }, 3},
        {"DrawPart -5", [](CSprite& s) { Sprite_DrawPart(s, -5, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1); }, 3},
        {"DrawGeneral 9",
         [](CSprite& s) {
             Sprite_DrawGeneral(s, 9, 0, 0, 8, 8, 8, 8, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
         },
         1},
        {"DrawPos -2", [](CSprite& s) { Sprite_DrawPos(s, -2, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1); }, 2},
        {"Draw NaN", [](CSprite& s) { Sprite_Draw(s, std::nanf(""), 32, 32, 1, 1, 0, 0xFFFFFF, 1); }, 0},
        {"Draw 3e9", [](CSprite& s) { Sprite_Draw(s, 3e9f, 32, 32, 1, 1, 0, 0xFFFFFF, 1); },
         2147483647 % kSpriteFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.draw(Sprite());
        EXPECT_EQ(DrawnFrame(), c.frame);
    }
}

TEST_F(SpriteDraw, InstanceMembersTruncateTheImageIndex)
{
    CInstance instance(32, 32, 100001, 0, false);
    instance.m_imageIndex = -0.5f;
    Sprite_DrawInstance(Sprite(), Instance_DrawPose(&instance));
    EXPECT_EQ(DrawnFrame(), 0);
    instance.m_imageIndex = 6.9f;
    Sprite_DrawInstanceSimple(Sprite(), Instance_DrawPose(&instance));
    EXPECT_EQ(DrawnFrame(), 2);
    // A whole -1 is unchanged by truncation and wraps to the last frame, 3.
    instance.m_imageIndex = -1;
    GiveSequence(Sprite()); // a sequence does not stop the instance members
    Sprite_DrawInstance(Sprite(), Instance_DrawPose(&instance));
    EXPECT_EQ(DrawnFrame(), 3);
}

TEST_F(SpriteDraw, ASequenceSpriteDrawsNothingForANegativeFrame)
{
    GiveSequence(Sprite());
    Sprite_Draw(Sprite(), -1, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    // Truncation would turn -0.5 into frame 0 and draw it, so the sign has to be tested on the
    // number as given.
    Sprite_DrawSimple(Sprite(), -0.5f, 32, 32);
    Sprite_DrawStretched(Sprite(), -1, 0, 0, 16, 16, 0xFFFFFF, 1);
    Sprite_DrawPart(Sprite(), -1, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    // Frame 0 still draws one quad, two triangles of three vertices, so it was the negative number
    // and not the sequence alone that stopped the earlier calls.
    Sprite_DrawSimple(Sprite(), 0, 32, 32);
    EXPECT_EQ(Drawn().size(), 6u);
}

TEST_F(SpriteDraw, CullingAgainstTheViewBoundsWithTheBoundingRadius)
{
    // The view (0, 0, 64, 64) has world bounds 0..64; the radius is 6 (scaled by the larger factor).
    struct Case {
        float x, y, xScale, yScale;
        bool drawn;
    };
    // Touching counts as visible: from x -6 the circle ends at 0 and is drawn, from -7 it ends at
    // -1 and is not. On the right, 70 - 6 = 64 touches and 71 - 6 = 65 does not. With scales 1 x
    // -2 the radius is 12, so from -13 the circle ends at -1.
    const Case cases[] = {
        {-6, 32, 1, 1, true},  // the circle touches the left edge
        {-7, 32, 1, 1, false}, // one pixel outside
        {70, 32, 1, 1, true},    {71, 32, 1, 1, false}, {32, -7, 1, 1, false},
        {32, 71, 1, 1, false},   {-11, 32, 2, 1, true}, // radius 12
        {-13, 32, 1, -2, false},                        // negative scales count by their size
        {-12, 32, -2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " scale " << c.xScale << " x " << c.yScale);
        Sprite_Draw(Sprite(), 0, c.x, c.y, c.xScale, c.yScale, 0, 0xFFFFFF, 1);
        EXPECT_EQ(!Drawn().empty(), c.drawn);
    }
    // The simple members use the unscaled radius.
    Sprite_DrawSimple(Sprite(), 0, -6, 32);
    EXPECT_FALSE(Drawn().empty());
    Sprite_DrawSimple(Sprite(), 0, -7, 32);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpriteDraw, GeneralCullsTheTurnedPartByItsCentre)
{
    // An 8 x 8 part at x turns about its top-left corner; its circle has radius 5.66. At -20 it lies
    // at -20..-12 (or -28..-20 turned by 180 degrees): out of view. At -9 its centre -5 is within
    // reach of the view's left edge 0; at -3 it reaches into the view unturned (centre 1) but not
    // turned (centre -7).
    auto general = [this](float x, float angle) {
        // y stays at 32, halfway down the view, so the left edge alone decides these cases.
        Sprite_DrawGeneral(Sprite(), 0, 0, 0, 8, 8, x, 32, 1, 1, angle, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
        return !Drawn().empty();
    };
    EXPECT_FALSE(general(-20, 0));
    EXPECT_FALSE(general(-20, 180));
    // The part covers -9 to -1 and shows no pixel, yet it is drawn, because its circle ends at -5
    // + 5.66 = 0.66. The circle test may let an invisible part through.
    EXPECT_TRUE(general(-9, 0));
    EXPECT_TRUE(general(-3, 0));
    EXPECT_FALSE(general(-3, 180));

    // Unequal scales: the larger one counts for both axes, so the circle of a part scaled by 1 x 3
    // has its centre 12 to the right and radius 16.97; the part at -20..-12 is drawn, at -30 not.
    auto scaled = [this](float x, float xScale, float yScale) {
        Sprite_DrawGeneral(Sprite(), 0, 0, 0, 8, 8, x, 32, xScale, yScale, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                           1);
        return !Drawn().empty();
    };
    EXPECT_TRUE(scaled(-20, 1, 3));
    // The centre is -30 + 12 = -18 and the circle ends at -18 + 16.97 = -1.03, just outside the
    // view.
    EXPECT_FALSE(scaled(-30, 1, 3));
    // Flipped by a negative scale the part lies left of x: at 3 it covers -5..3, at -6 it is out.
    EXPECT_TRUE(scaled(3, -1, 1));
    EXPECT_FALSE(scaled(-6, -1, 1));
    EXPECT_FALSE(scaled(-6, -1, -1));
}

TEST_F(SpriteDraw, NoCullingUnderAPerspectiveProjection)
{
    // The same far-off draw is made under both projections, so only the projection can account for
    // the different results.
    GR_SetPerspectiveView(0, 0, 64, 64, 0);
    Sprite_Draw(Sprite(), 0, -500, 32, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_FALSE(Drawn().empty());
    GR_SetOrthoView(0, 0, 64, 64, 0);
    Sprite_Draw(Sprite(), 0, -500, 32, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
}

// Points the frames at a texture that does not exist and checks the exact text that each member
// writes. The number in brackets tells the members apart; plain Draw is the one without a number.
TEST_F(SpriteDraw, AMissingPageWritesTheMembersMessageOncePerCall)
{
    // Overwriting the entries does not lose the real texture, because the page frees it by its own
    // copy of the id.
    for (TexturePageEntry& entry : m_page->entries)
        entry.texture = 999;
    struct Case {
        const char* what;
        std::function<void(CSprite&)> draw;
        const char* line;
    };
    CInstance instance(32, 32, 100002, 0, false);
    const Case cases[] = {
        {"Draw", [](CSprite& s) { Sprite_Draw(s, 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1); },
         "Error attempting to draw sprite spr_test\n"},
        {"DrawSimple", [](CSprite& s) { Sprite_DrawSimple(s, 0, 32, 32); },
         "Error attempting to draw sprite (7) spr_test\n"},
        {"DrawInstance", [&](CSprite& s) { Sprite_DrawInstance(s, Instance_DrawPose(&instance)); },
         "Error attempting to draw sprite (3) spr_test\n"},
        {"DrawInstanceSimple", [&](CSprite& s) { Sprite_DrawInstanceSimple(s, Instance_DrawPose(&instance)); },
         "Error attempting to draw sprite (9) spr_test\n"},
        {"DrawStretched", [](CSprite& s) { Sprite_DrawStretched(s, 0, 0, 0, 4, 4, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (10) spr_test\n"},
        {"DrawPart", [](CSprite& s) { Sprite_DrawPart(s, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (12) spr_test\n"},
        {"DrawGeneral",
         [](CSprite& s) {
             Sprite_DrawGeneral(s, 0, 0, 0, 4, 4, 8, 8, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
         },
         "Error attempting to draw sprite (14) spr_test\n"},
        {"DrawPos", [](CSprite& s) { Sprite_DrawPos(s, 0, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (5) spr_test\n"},
        {"DrawTiled", [](CSprite& s) { Sprite_DrawTiled(s, 0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (16) spr_test\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStdout();
        c.draw(Sprite());
        // The whole output must equal one line. This matters most for DrawTiled, which has a 64 x
        // 64 area to fill with 8 x 8 tiles but may complain only once.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_TRUE(Drawn().empty());
    }
}

// Without frame entries the members draw from m_textureIds, which has one id for each frame. Frame
// 1 gets a missing texture here. Most numbers differ from those written for frame entries:
// DrawSimple writes 6 instead of 7, and DrawTiled 17 instead of 16.
TEST_F(SpriteDraw, TextureIdSpritesWriteTheirOwnMessages)
{
    Sprite().m_frameEntries.clear();
    Sprite().m_textureIds = {m_page->texture, 999, m_page->texture, m_page->texture};
    // Frame 0 has a real texture, which shows that drawing by id works before the failures are
    // checked.
    Sprite_DrawSimple(Sprite(), 0, 32, 32);
    EXPECT_EQ(Drawn().size(), 6u);
    struct Case {
        std::function<void(CSprite&)> draw;
        const char* line;
    };
    const Case cases[] = {
        {[](CSprite& s) { Sprite_DrawSimple(s, 1, 32, 32); }, "Error attempting to draw sprite (6) spr_test\n"},
        {[](CSprite& s) { Sprite_Draw(s, 1, 32, 32, 1, 1, 0, 0xFFFFFF, 1); },
         "Error attempting to draw sprite spr_test\n"},
        {[](CSprite& s) { Sprite_DrawStretched(s, 1, 0, 0, 4, 4, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (11) spr_test\n"},
        {[](CSprite& s) { Sprite_DrawPart(s, 1, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (13) spr_test\n"},
        {[](CSprite& s) { Sprite_DrawGeneral(s, 1, 0, 0, 4, 4, 8, 8, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1); },
         "Error attempting to draw sprite (15) spr_test\n"},
        {[](CSprite& s) { Sprite_DrawTiled(s, 1, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); },
         "Error attempting to draw sprite (17) spr_test\n"},
        {[](CSprite& s) { Sprite_DrawPos(s, 1, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1); }, ""}, // needs frame entries
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        testing::internal::CaptureStdout();
        c.draw(Sprite());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_TRUE(Drawn().empty());
    }
}

TEST_F(SpriteDraw, NineSliceSpritesAreRefusedByPartGeneralPosAndTiled)
{
    CNineSliceData nineSlice;
    nineSlice.m_left = nineSlice.m_top = nineSlice.m_right = nineSlice.m_bottom = 2;
    nineSlice.m_enabled = true;
    // The sprite only borrows this local object. The pointer is cleared at the end of the test,
    // because the fixture deletes the sprite after the local has gone.
    Sprite().m_nineSlice = &nineSlice;
    const std::string refusal = "This function can't be used to draw sprites that have nine-slice drawing enabled";
    ErrorLog errors;
    Sprite_DrawPart(Sprite(), 0, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
    Sprite_DrawGeneral(Sprite(), 0, 0, 0, 4, 4, 8, 8, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1);
    Sprite_DrawGeneral(Sprite(), 0, 0, 0, 4, 4, -100, 8, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1); // culled first: no error
    Sprite_DrawPos(Sprite(), 0, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1);
    Sprite_DrawTiled(Sprite(), 0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
    // Five calls leave four errors: the DrawGeneral at x -100 is culled before the nine-slice
    // setting is looked at.
    EXPECT_EQ(ErrorLog::Texts(), (std::vector<std::string>{refusal, refusal, refusal, refusal}));
    EXPECT_TRUE(Drawn().empty());
    Sprite().m_nineSlice = nullptr;
}

// Vector and skeleton sprites make these three members return silently, with nothing on standard
// output, in the error log or on the device. Output and vertices are checked for each type, the
// error log once at the end for both.
TEST_F(SpriteDraw, PartsOfOtherKindsDrawNothingAndSayNothing)
{
    ErrorLog errors;
    for (const uint32_t type : {SPRITE_TYPE_VECTOR, SPRITE_TYPE_SKELETON}) {
        Sprite().m_type = type;
        testing::internal::CaptureStdout();
        Sprite_DrawPart(Sprite(), 0, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
        Sprite_DrawGeneral(Sprite(), 0, 0, 0, 4, 4, 8, 8, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1);
        Sprite_DrawPos(Sprite(), 0, 0, 0, 8, 0, 8, 8, 0, 8, 0xFFFFFF, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(Drawn().empty());
    }
    EXPECT_TRUE(ErrorLog::Texts().empty());
    Sprite().m_type = SPRITE_TYPE_BITMAP;
}

TEST_F(SpriteDraw, AnEmptySpriteDrawsNothing)
{
    // The frame entries stay in place, so the count alone must stop the draws. It has to be tested
    // before a frame number is wrapped, since an integer modulo by 0 is undefined.
    Sprite().m_numFrames = 0;
    Sprite_Draw(Sprite(), 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1);
    Sprite_DrawSimple(Sprite(), 0, 32, 32);
    Sprite_DrawStretched(Sprite(), 0, 0, 0, 8, 8, 0xFFFFFF, 1);
    Sprite_DrawTiled(Sprite(), 0, 0, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpriteDraw, TheQuadOfDrawIsPlacedScaledAndTurnedAboutTheOrigin)
{
    Sprite_Draw(Sprite(), 0, 32, 20, 2, 3, 0, 0x102030, 0.5f);
    std::vector<Vertex24> v = Drawn();
    // The checks below index into the vertices, so a wrong count has to end the test here.
    ASSERT_EQ(v.size(), 6u);
    // Top-left corner: (32 - 4 x 2, 20 - 4 x 3); bottom-right: (32 + 4 x 2, 20 + 4 x 3).
    EXPECT_FLOAT_EQ(v[0].x, 24);
    EXPECT_FLOAT_EQ(v[0].y, 8);
    EXPECT_FLOAT_EQ(v[2].x, 40);
    EXPECT_FLOAT_EQ(v[2].y, 32);
    // The alpha is cut, not rounded: 0.5 x 255 = 127.5 gives 0x7F.
    EXPECT_EQ(v[0].colour, 0x7F102030u);

    // 90 degrees counter-clockwise: the top-left corner (-4, -4) goes to (-4, +4) from the origin.
    Sprite_Draw(Sprite(), 0, 32, 32, 1, 1, 90, 0xFFFFFF, 1);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The turned corner is compared with a small margin, as sine and cosine of 90 degrees are not
    // exact in floating point. y grows downward, so the corner ends up below the origin, at (32 -
    // 4, 32 + 4).
    EXPECT_NEAR(v[0].x, 28, 1e-4);
    EXPECT_NEAR(v[0].y, 36, 1e-4);

    // The simple member: unscaled at the origin, white with the draw alpha.
    GR_SetAlpha(0.5);
    Sprite_DrawSimple(Sprite(), 0, 10, 10);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 6);
    EXPECT_FLOAT_EQ(v[2].x, 14);
    EXPECT_EQ(v[0].colour & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(v[0].colour >> 24, 127, 1);
    // The draw alpha is set apart from the draw call and stays in force, so it is put back to 1.
    GR_SetAlpha(1);
}

TEST_F(SpriteDraw, AnEntryOfNoVisibleWidthIsDrawnOnePixelWide)
{
    m_page->entries[0].cropWidth = 0;
    Sprite_DrawSimple(Sprite(), 0, 32, 32);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 1);
    // The widening is written back into the frame entry, so the draw changes the page's own data
    // from 0 to 1. Each test builds a new page, which keeps the change from reaching the others.
    EXPECT_EQ(m_page->entries[0].cropWidth, 1);
}

} // namespace
