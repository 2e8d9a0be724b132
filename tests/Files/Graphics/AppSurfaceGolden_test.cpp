// The application surface shown in the window, letterboxed or stretched, and a view shown in a
// port of a surface, on the headless OpenGL device against golden images.

#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Support_View.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/GraphicsFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kBlue = 0xFFFF0000u, kGreen = 0xFF00FF00u;

class AppSurfaceGolden : public GlScreen<kBlack> {
protected:
    void TearDown() override
    {
        GR_Surface_FreeAll();
        GlScreen<kBlack>::TearDown();
    }
    // A 32 x 16 surface, blue with its left quarter red, as the room drew it.
    static int32_t Picture()
    {
        const int32_t id = GR_Surface_Create(32, 16, -1);
        EXPECT_TRUE(GR_Surface_SetTarget(0, id));
        GR_D3D_Clear(kBlue, 1.0f, 0, 3);
        Quad(0, 0, 8, 16, kRed);
        EXPECT_TRUE(GR_Surface_ResetTarget());
        return id;
    }
    static void ToWindow(int32_t id, bool keepAspect)
    {
        GR_SetViewport(0, 0, kSize, kSize);
        GR_SetView2D(0, 0, kSize, kSize, 0);
        GR_DrawAppSurface(id, 0, 0, kSize, kSize, keepAspect, true);
    }
};

TEST_F(AppSurfaceGolden, KeepingTheAspectLeavesBarsAboveAndBelow)
{
    ToWindow(Picture(), true);
    EXPECT_EQ(Pixel(0, 15), kBlack);
    EXPECT_EQ(Pixel(0, 16), kRed);
    // Texels are filtered as the game's interpolation says: the red and blue mix where they meet.
    EXPECT_EQ(Pixel(8, 47), kRed);
    EXPECT_EQ(Pixel(24, 47), kBlue);
    EXPECT_EQ(Pixel(63, 48), kBlack);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("app_surface_keep_aspect"), 2));
}

TEST_F(AppSurfaceGolden, WithoutTheAspectTheSurfaceFillsTheWindow)
{
    ToWindow(Picture(), false);
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(8, 63), kRed);
    EXPECT_EQ(Pixel(24, 0), kBlue);
    EXPECT_EQ(Pixel(63, 63), kBlue);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("app_surface_stretched"), 2));
}

// A 64 x 32 room rectangle at (100, 100) shown in the port (16, 8, 32, 16) of a 64 x 64 surface:
// what covers the view lands in the port, and nothing outside it changes.
TEST_F(AppSurfaceGolden, AViewIsDrawnIntoItsPort)
{
    const int32_t id = GR_Surface_Create(kSize, kSize, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_D3D_Clear(kBlue, 1.0f, 0, 3);
    GR_SetViewport(16, 8, 32, 16);
    GR_SetView2D(100, 100, 64, 32, 0);
    Quad(0, 0, 1000, 1000, kGreen);
    Quad(100, 100, 132, 116, kRed);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ToWindow(id, false);
    EXPECT_EQ(Pixel(15, 8), kBlue);
    EXPECT_EQ(Pixel(16, 8), kRed);
    EXPECT_EQ(Pixel(31, 15), kRed);
    EXPECT_EQ(Pixel(32, 16), kGreen);
    EXPECT_EQ(Pixel(47, 23), kGreen);
    EXPECT_EQ(Pixel(48, 23), kBlue);
    EXPECT_EQ(Pixel(47, 24), kBlue);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("view_port"), 2));
}

} // namespace
