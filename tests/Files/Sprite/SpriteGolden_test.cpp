// Sprites drawn headless on the OpenGL device and compared with golden images: frames and origins,
// scaling, turning and flipping, tinting and alpha, parts, stretching, free corners and tiling.

#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "SpriteFixture.h"

#include <memory>

namespace {
constexpr int kTolerance = 2;

class SpriteGolden : public GlScreen<0xFF404040> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        if (HasFatalFailure())
            return;
        GR_SetDepth(0);
        g_RenderStateManager.SetAllSamplersFilter(false);
        m_page = std::make_unique<zvtest::TestSpritePage>("spr_golden");
    }
    void TearDown() override
    {
        m_page.reset();
        GR_SetAlpha(1);
        GlScreen::TearDown();
    }
    CSprite& Sprite() { return *m_page->sprite; }
    std::unique_ptr<zvtest::TestSpritePage> m_page;
};

TEST_F(SpriteGolden, FramesOriginsScalesAndTurns)
{
    for (int frame = 0; frame < 4; frame++) // one row of the four frames, each at its origin
        Sprite_DrawSimple(Sprite(), static_cast<float>(frame), 6 + 10.0f * frame, 6);
    Sprite_Draw(Sprite(), 5, 52, 6, 1, 1, 0, 0xFFFFFF, 1);    // frame 5 wraps to 1
    Sprite_Draw(Sprite(), 0, 12, 24, 2, 1, 0, 0xFFFFFF, 1);   // twice as wide
    Sprite_Draw(Sprite(), 0, 32, 24, -1, 1, 0, 0xFFFFFF, 1);  // flipped: the mark on the right
    Sprite_Draw(Sprite(), 0, 48, 24, 1, -2, 0, 0xFFFFFF, 1);  // flipped and doubled downwards
    Sprite_Draw(Sprite(), 2, 12, 48, 1, 1, 90, 0xFFFFFF, 1);  // a quarter turn: the mark bottom-left
    Sprite_Draw(Sprite(), 2, 32, 48, 2, 2, 45, 0xFFFFFF, 1);  // an eighth of a turn, doubled
    Sprite_Draw(Sprite(), 3, 54, 48, 1, 1, 180, 0xFFFFFF, 1); // upside down
    GR_D3D_Flush();
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sprite_transforms"), kTolerance));
}

TEST_F(SpriteGolden, TintAlphaAndCornerColours)
{
    Sprite_Draw(Sprite(), 1, 8, 8, 1, 1, 0, 0xFF8080, 1);     // green frame under a blue-ish tint
    Sprite_Draw(Sprite(), 0, 24, 8, 1, 1, 0, 0xFFFFFF, 0.5f); // half transparent over grey
    GR_SetAlpha(0.25);
    Sprite_DrawSimple(Sprite(), 2, 40, 8); // the draw alpha
    GR_SetAlpha(1);
    Sprite_DrawGeneral(Sprite(), 3, 0, 0, 8, 8, 4, 24, 4, 4, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1);
    Sprite_DrawPart(Sprite(), 0, 2, 2, 6, 6, 44, 24, 2, 2, 0x00FFFF, 0.75f);
    GR_D3D_Flush();
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sprite_colours"), kTolerance));
}

TEST_F(SpriteGolden, PartsStretchingAndFreeCorners)
{
    Sprite_DrawPart(Sprite(), 1, 0, 0, 4, 4, 2, 2, 3, 3, 0xFFFFFF, 1);      // the top-left quarter, tripled
    Sprite_DrawPart(Sprite(), 2, 4, 4, 100, 100, 20, 2, 2, 2, 0xFFFFFF, 1); // clipped to the frame
    Sprite_DrawStretched(Sprite(), 3, 34, 2, 28, 10, 0xFFFFFF, 1);          // origin ignored
    Sprite_DrawGeneral(Sprite(), 0, 0, 0, 8, 8, 8, 40, 2, 2, 30, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    Sprite_DrawPos(Sprite(), 1, 36, 30, 60, 34, 56, 60, 32, 52, 0xFFFFFF, 1); // four free corners
    GR_D3D_Flush();
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sprite_parts"), kTolerance));
}

TEST_F(SpriteGolden, TiledOverTheView)
{
    Sprite_DrawTiled(Sprite(), 0, 3, 5, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1);
    Sprite_DrawTiled(Sprite(), 2, 0, 40, 2, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1); // one row, doubled width
    GR_D3D_Flush();
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sprite_tiled"), kTolerance));
}

} // namespace
