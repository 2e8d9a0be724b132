// Cameras on the headless OpenGL device over a scene of four coloured quadrants with a white mark
// near the top edge: a view turned by 30 degrees against its golden image, and the same rectangle
// seen through an orthographic and through a perspective camera: the perspective camera's
// projection has a negative height, so its picture is the orthographic one mirrored top to bottom.

#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "support/GoldenImage.h"
#include "support/TestColours.h"

#include <cstdlib>

namespace {
// Pixels whose channels differ by more than the tolerance from the other image's pixel in the
// mirrored row.
int32_t DifferingFromMirror(const zvtest::RgbaImage& a, const zvtest::RgbaImage& b)
{
    int32_t differing = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x) {
            const size_t i = (size_t{y} * a.width + x) * 4, j = (size_t{a.height - 1 - y} * b.width + x) * 4;
            for (size_t c = 0; c < 4; ++c)
                if (std::abs(a.pixels[i + c] - b.pixels[j + c]) > zvtest::kGoldenTolerance) {
                    ++differing;
                    break;
                }
        }
    return differing;
}

class CameraGolden : public GlScreen<0xFF202020> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        GR_InitDrawColour(false);
        g_CameraManager.Reset();
    }
    void TearDown() override
    {
        g_CameraManager.Reset();
        GR_InitDrawColour(false);
        GlScreen::TearDown();
    }
    // The room: quadrants of 64 x 64 from (0, 0) to (128, 128) and a white mark at (60, 36).
    static void DrawScene()
    {
        const struct {
            float x, y;
            uint32_t colour;
        } quadrants[] = {{0, 0, RED}, {64, 0, GREEN}, {0, 64, BLUE}, {64, 64, YELLOW}};
        for (const auto& q : quadrants) {
            GR_SetColour(q.colour);
            GR_Draw_Rectangle(q.x, q.y, q.x + 63, q.y + 63, false);
        }
        GR_SetColour(WHITE);
        GR_Draw_Rectangle(60, 36, 67, 43, false);
        GR_D3D_Flush();
    }
    static CCamera* Camera(float angle)
    {
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->m_viewX = 32, camera->m_viewY = 32, camera->m_viewWidth = 64, camera->m_viewHeight = 64;
        camera->m_angle = angle;
        camera->RebuildMatrices();
        return camera;
    }
};

TEST_F(CameraGolden, AViewTurnedBy30Degrees)
{
    Camera(30)->ApplyMatrices();
    DrawScene();
    // The view's centre stays the room's (64, 64), where the four quadrants meet.
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("camera_turned_30"), zvtest::kGoldenTolerance));
}

TEST_F(CameraGolden, PerspectiveShowsTheSameRectangleMirrored)
{
    Camera(0)->ApplyMatrices();
    DrawScene();
    const zvtest::RgbaImage orthographic = Screen();
    EXPECT_EQ(Pixel(2, 2), 0xFF0000FFu) << "red at the top left";
    EXPECT_EQ(Pixel(31, 7), 0xFFFFFFFFu) << "the mark near the top edge";

    GR_D3D_Clear(0xFF202020u, 1.0f, 0, 3);
    CCamera* perspective = Camera(0);
    perspective->BuildPerspectiveMatrices(64, 64);
    perspective->ApplyMatrices();
    DrawScene();
    EXPECT_EQ(Pixel(2, 2), 0xFFFF0000u) << "blue at the top left";
    EXPECT_EQ(DifferingFromMirror(Screen(), orthographic), 0);
}
} // namespace
