// Primitives drawn on the headless OpenGL device, read back and compared with golden images
// (tolerance 2 per channel, for rounding differences between rasterisers).

#include "Files/Graphics/Graphics_Support_UserPrimitive.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "support/GoldenImage.h"
#include "support/TestColours.h"

#include <cmath>

namespace {
// The fixture clears the screen to the opaque dark grey 0xFF202020, which the pixel checks below
// read as untouched ground. The draw colour and the circle table are shared by the whole process,
// so they return to their start values both before and after a test.
class PrimitivesGolden : public GlScreen<0xFF202020> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        GR_InitDrawColour(false);
        GR_InitCircleTable();
    }
    void TearDown() override
    {
        GR_InitDrawColour(false);
        GR_InitCircleTable();
        GlScreen::TearDown();
    }
};

TEST_F(PrimitivesGolden, OutlinedAndFilledShapes)
{
    GR_SetColour(WHITE);
    GR_Draw_Point(1, 1);
    GR_Draw_Point(3, 1);
    GR_SetColour(YELLOW);
    GR_Draw_Line(6, 1, 28, 1);
    GR_Draw_LineWidth(6, 5, 28, 9, 3);
    GR_Draw_Arrow(34, 4, 60, 4, 6);
    GR_SetColour(GREEN);
    GR_Draw_Rectangle(2, 12, 12, 22, false);
    GR_Draw_Rectangle(16, 12, 26, 22, true);
    GR_SetColour(RED);
    GR_Draw_Triangle(32, 22, 46, 12, 46, 22, false);
    GR_Draw_Triangle(48, 22, 62, 12, 62, 22, true);
    GR_SetColour(BLUE);
    GR_Draw_Circle(8, 32, 6, false);
    GR_Draw_Circle(24, 32, 6, true);
    GR_Draw_Ellipse(32, 27, 62, 37, false);
    GR_SetColour(WHITE);
    GR_Draw_RoundRect(2, 42, 30, 60, 10, 10, false);
    GR_Draw_RoundRect(34, 42, 62, 60, 10, 10, true);
    // Shapes are batched, so the flush has to come before the screen is read back.
    GR_D3D_Flush();

    // The filled rectangle covers x 2..12 and y 12..22 inclusive (the far corner offset by 1).
    EXPECT_EQ(Pixel(2, 12), 0xFF00FF00u);
    // Pixel (12, 22) is the far corner itself and is still filled; one step further, at x 13 or y
    // 23, the clear colour must show.
    EXPECT_EQ(Pixel(12, 22), 0xFF00FF00u);
    EXPECT_EQ(Pixel(13, 17), 0xFF202020u);
    EXPECT_EQ(Pixel(7, 23), 0xFF202020u);
    // The outlined one leaves its inside clear.
    EXPECT_EQ(Pixel(21, 17), 0xFF202020u);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("primitive_shapes"), zvtest::kGoldenTolerance));
}

TEST_F(PrimitivesGolden, ColoursAndAlpha)
{
    GR_Draw_RectangleColour(2, 2, 30, 14, RED, GREEN, BLUE, WHITE, false);
    GR_Draw_LineColour(34, 2, 62, 14, RED, BLUE);
    GR_Draw_LineWidthColour(34, 10, 62, 10, 4, YELLOW, GREEN);
    GR_Draw_CircleColour(10, 26, 8, WHITE, BLUE, false);
    GR_Draw_EllipseColour(22, 18, 42, 34, RED, YELLOW, false);
    GR_Draw_TriangleColour(46, 34, 54, 18, 62, 34, RED, GREEN, BLUE, false);
    GR_Draw_HealthBar(2, 38, 62, 44, 70, 0x404040, RED, YELLOW, GREEN, 0, true, true);
    // Half-transparent shapes over what is there.
    GR_SetAlpha(0.5);
    GR_SetColour(WHITE);
    GR_Draw_Rectangle(2, 48, 40, 62, false);
    GR_Draw_Circle(40, 54, 8, false);
    GR_Draw_Button(48, 48, 62, 62, true);
    GR_D3D_Flush();

    // (10, 58) lies inside the rectangle and left of the circle, which starts at x 32, so white
    // was blended there once: 32 + 223 * 127 / 255 is about 143, the same as (255 + 32) / 2.
    const uint32_t half = Pixel(10, 58);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), (0xFF + 0x20) / 2, 2) << "white at half alpha over the grey clear";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("primitive_colours_alpha"), zvtest::kGoldenTolerance));
}

TEST_F(PrimitivesGolden, UserPrimitivesAndClears)
{
    GR_Draw_Clear(0xFF403000);
    EXPECT_EQ(GR_GetPixel(5, 5), 0xFF403000u);
    // The alpha is given apart from the colour: 0.5 * 255 = 127.5 is cut to 127, the 0x7F in the
    // top byte read below.
    GR_Draw_ClearAlpha(0x102030, 0.5);
    EXPECT_EQ(GR_GetPixel(63, 63), 0x7F102030u);
    GR_Draw_Clear(0xFF000000);

    GR_Draw_PrimitiveBegin(PR_TRIANGLEFAN, -1);
    GR_Draw_VertexColour(32, 32, WHITE, 1);
    // Nine rim points make eight triangles of 45 degrees. Point 8 falls on point 0 again and
    // closes the fan, and as both are even the seam is red on both sides.
    for (int i = 0; i <= 8; i++) {
        const double angle = i * 3.14159265358979 / 4;
        GR_Draw_VertexColour(static_cast<float>(32 + 28 * std::cos(angle)),
                             static_cast<float>(32 + 28 * std::sin(angle)), i % 2 == 0 ? RED : BLUE, 1);
    }
    GR_Draw_PrimitiveEnd();
    GR_SetColour(GREEN);
    GR_Draw_PrimitiveBegin(PR_LINESTRIP, -1);
    GR_Draw_Vertex(4, 60);
    GR_Draw_Vertex(16, 50);
    GR_Draw_Vertex(28, 60);
    GR_Draw_PrimitiveEnd();
    // The green strip stays within y 50 to 60 and cannot touch the centre. The bound 0xF0 instead
    // of 0xFF leaves room for a little of the rim colours in this pixel.
    const uint32_t centre = GR_GetPixel(32, 32);
    EXPECT_GE(centre & 0xFF, 0xF0u) << "the fan's centre is near white";
    EXPECT_GE((centre >> 8) & 0xFF, 0xF0u);
    EXPECT_GE((centre >> 16) & 0xFF, 0xF0u);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("primitive_user"), zvtest::kGoldenTolerance));
}

} // namespace
