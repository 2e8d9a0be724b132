// The application surface shown in the window, letterboxed or stretched, a view shown in a port
// of a surface, and the drawing forms of surfaces, on the headless OpenGL device against golden
// images.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "support/BuiltinHarness.h"
#include "support/TestColours.h"

#include <gtest/gtest.h>

namespace {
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

// A surface of the window's size is copied as it is, its alpha too; a colour channel the game has
// masked keeps the window's value, as when the surface is drawn.
TEST_F(AppSurfaceGolden, ASurfaceOfTheWindowsSizeShowsExactlyItsPixels)
{
    constexpr uint32_t kHalfSeen = 0x80402010u;
    const int32_t id = GR_Surface_Create(kSize, kSize, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_D3D_Clear(kHalfSeen, 1.0f, 0, 3);
    Quad(0, 0, 16, 16, kRed);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ToWindow(id, true);
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(15, 15), kRed);
    EXPECT_EQ(Pixel(16, 16), kHalfSeen);
    EXPECT_EQ(Pixel(63, 63), kHalfSeen);

    GR_D3D_Clear(kBlack, 1.0f, 0, 3);
    GR_D3D_SetRenderState(24, 0xB); // red, green and alpha written, blue not
    ToWindow(id, false);
    GR_D3D_SetRenderState(24, 0xF);
    EXPECT_EQ(Pixel(0, 0), kRed);
    EXPECT_EQ(Pixel(32, 32), 0x80002010u) << "the window's blue stays";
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

namespace {
// Every drawing form of a surface on one screen: plain, scaled and turned, a part at half the draw
// alpha, a part with its own colour and alpha, stretched, with four corner colours, and tiled over
// a room.
class SurfaceDrawingForms : public GlScreen<0xFF202020u> {
protected:
    void SetUp() override
    {
        GlScreen<0xFF202020u>::SetUp();
        int32_t id = -1;
        if (!Function_Find("draw_surface", &id))
            InitGraphicFunctions();
        GR_InitDrawColour(false);
    }
    void TearDown() override
    {
        GR_Surface_FreeAll();
        GR_InitDrawColour(false);
        Run_CurrentRoom = nullptr;
        GlScreen<0xFF202020u>::TearDown();
    }
    void Draw(const char* name, const std::vector<BuiltinArg>& args)
    {
        const BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.errors.empty()) << name;
    }
};

TEST_F(SurfaceDrawingForms, EachFormLandsWhereAndHowItSays)
{
    // An 8 x 8 surface: white with a red top-left quarter.
    const int32_t id = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    GR_D3D_Clear(0xFFFFFFFFu, 1.0f, 0, 3);
    Quad(0, 0, 4, 4, kRed);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_SetView2D(0, 0, kSize, kSize, 0);
    // Tiled at half size over the top 24 rows of a 64 x 24 room, starting off the grid at x 2.
    CRoom room;
    room.m_width = 64;
    room.m_height = 24;
    Run_CurrentRoom = &room;
    Draw("draw_surface_tiled_ext", {id, 2, 0, 0.5, 0.5, 0xFFFFFF, 1});
    Draw("draw_surface", {id, 0, 28});
    Draw("draw_surface_ext", {id, 16, 56, 2, 1, 90, 0xFFFFFF, 1});
    GR_SetAlpha(0.5);
    Draw("draw_surface_part", {id, 0, 0, 4, 4, 24, 28});
    GR_SetAlpha(1);
    Draw("draw_surface_part_ext", {id, 4, 4, 4, 4, 32, 28, 2, 2, 0xFF0000, 0.5});
    Draw("draw_surface_stretched", {id, 0, 40, 16, 8});
    Draw("draw_surface_stretched_ext", {id, 44, 28, 8, 16, 0x00FF00, 1});
    Draw("draw_surface_general", {id, 0, 0, 8, 8, 24, 48, 1, 1, 0, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 1});
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFFFu) << "the tiles start at x 2, and one ends at x 2";
    EXPECT_EQ(Pixel(2, 0), kRed);
    EXPECT_EQ(Pixel(1, 29), kRed);
    EXPECT_EQ(Pixel(6, 34), 0xFFFFFFFFu);
    // Half alpha over the dark grey background.
    EXPECT_NEAR(static_cast<double>(Pixel(25, 29) & 0xFF), (255 + 0x20) / 2.0, 2);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("surface_drawing_forms"), 2));
}

} // namespace
