// The GUI transform on a 640 x 480 back buffer: the scale and offsets of a GUI size and of the
// maximise mode, the window-to-GUI inverse, the GUI view bounds; and cameras pointed at a view
// rectangle.

#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/GraphicsFixture.h"

#include <gtest/gtest.h>

namespace {
// Runs each test on a 640 x 480 recording device and resets the global GUI settings and cameras
// before and after, since the functions under test read and change them.
class GuiTransform : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device = std::make_unique<host::RecordingDevice>(640, 480);
        // The device is handed over as a raw pointer while m_device keeps ownership, so TearDown
        // must stop it before the member is destroyed.
        GR_D3D_StartOnDevice(m_device.get());
        g_GUISettings = GUISettings{};
        g_CameraManager.Reset();
    }
    void TearDown() override
    {
        g_GUISettings = GUISettings{};
        g_CameraManager.Reset();
        // Room_CreateDefaultViewCamera sets this id, and it would name a camera that no longer
        // exists once the manager is reset.
        g_DefaultCameraId = -1;
        GR_D3D_StopDevice();
        g_RenderStateManager.Init();
    }
    // A GUI point through the GUI view and the window's projection, in clip space.
    static void ToClip(const Matrix& view, float x, float y, float* cx, float* cy)
    {
        Matrix projection;
        // The negative height turns y over, so GUI y grows downwards while clip y grows upwards.
        // An orthographic projection keeps w at 1, so no divide is needed.
        Matrix::SetOrtho(projection, 640, -480, 1, 32000);
        const Matrix m = view * projection;
        *cx = x * m.m[0] + y * m.m[4] + m.m[12];
        *cy = x * m.m[1] + y * m.m[5] + m.m[13];
    }

private:
    std::unique_ptr<host::RecordingDevice> m_device;
};

TEST_F(GuiTransform, ScalesAndOffsetsOfTheGuiSettings)
{
    struct Case {
        const char* name;
        GUISettings gui;
        float scaleX, scaleY, offsetX, offsetY;
    };
    // Scale is window size over GUI size, such as 640 / 320 = 2, and the base offset is minus half
    // the window whatever the scale. Given offsets are added to it: -320 + 10 = -310 and -240 - 20
    // = -260.
    const Case cases[] = {
        {"the GUI follows the window", {}, 1, 1, -320, -240},
        {"a GUI of 320 x 240 is scaled by 2", {320, 240}, 2, 2, -320, -240},
        {"a GUI of 640 x 240 stretches only y", {640, 240}, 1, 2, -320, -240},
        {"maximise without offsets centres on the window",
         {-1, -1, true, 1, 1, GUI_OFFSET_NOT_GIVEN, GUI_OFFSET_NOT_GIVEN},
         1,
         1,
         -320,
         -240},
        {"maximise with scales and offsets", {-1, -1, true, 2, 3, 10, -20}, 2, 3, -310, -260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GUISettings = c.gui;
        Matrix view, inverse;
        float sx, sy, ox, oy;
        GR_GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
        EXPECT_EQ(sx, c.scaleX);
        EXPECT_EQ(sy, c.scaleY);
        EXPECT_EQ(ox, c.offsetX);
        EXPECT_EQ(oy, c.offsetY);
        // GUI depth 0 sits 16000 away, about midway between the near and far planes of 1 and 32000
        // that ToClip uses.
        EXPECT_EQ(view.m[14], 16000);
        // The inverse takes window points back to GUI points.
        const float gx = 37, gy = 55;
        float cx, cy;
        ToClip(view, gx, gy, &cx, &cy);
        // Turns clip space into window pixels, flipping y. In the 320 x 240 case x = 37 becomes 37
        // * 2 - 320 = -246 in view space, -0.76875 in clip space and pixel 74, which the inverse
        // halves back to 37.
        const float wx = (cx + 1) * 320, wy = (1 - cy) * 240;
        EXPECT_NEAR(wx * inverse.m[0] + wy * inverse.m[4] + inverse.m[12], gx, 1e-3);
        EXPECT_NEAR(wx * inverse.m[1] + wy * inverse.m[5] + inverse.m[13], gy, 1e-3);
    }
}

TEST_F(GuiTransform, TheGuiCornersLandOnTheWindowCorners)
{
    g_GUISettings.width = 320, g_GUISettings.height = 240;
    Matrix view, inverse;
    float sx, sy, ox, oy;
    GR_GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    float cx, cy;
    ToClip(view, 0, 0, &cx, &cy);
    EXPECT_FLOAT_EQ(cx, -1);
    EXPECT_FLOAT_EQ(cy, 1);
    ToClip(view, 320, 240, &cx, &cy);
    EXPECT_FLOAT_EQ(cx, 1);
    EXPECT_FLOAT_EQ(cy, -1);
    float gx = 0, gy = 0;
    // The far window corner must give the GUI size, although GR_GUI_ApplyTransform was not called
    // here.
    Display_WindowToGUI(640, 480, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 320);
    EXPECT_FLOAT_EQ(gy, 240);
}

TEST_F(GuiTransform, ApplyingSetsTheWindowProjectionAndTheGuiBounds)
{
    g_GUISettings.width = 320, g_GUISettings.height = 240;
    GR_GUI_ApplyTransform();
    Matrix projection, view;
    GR_D3D_GetMatrix(MATRIX_PROJECTION, projection);
    GR_D3D_GetMatrix(MATRIX_VIEW, view);
    // The projection is built from the window's 480 rows, not the GUI's 240; the GUI scale of 2
    // sits in the view matrix alone.
    EXPECT_FLOAT_EQ(projection.m[5], -2.0f / 480);
    EXPECT_FLOAT_EQ(view.m[0], 2);
    // The bounds are in GUI units, so they end at 320 x 240 rather than at the window size.
    const ViewAreaBounds bounds = GR_GetViewAreaBounds();
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 320);
    EXPECT_EQ(bounds.bottom, 240);
}

TEST_F(GuiTransform, ViewRectangleCamerasGiveTheSameMatricesFromTheCache)
{
    Room_CreateDefaultViewCamera();
    const CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    GR_Camera_SetDefaultView(10, 20, 300, 200, 0);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), camera);
    // This is a copy, because the calls below overwrite the camera's matrix.
    const Matrix first = camera->m_viewProjection;
    // A different rectangle in between makes the repeated call bring the first matrix back instead
    // of finding it still in place. The comparison is exact, with no tolerance.
    GR_Camera_SetDefaultView(0, 0, 64, 64, 0);
    GR_Camera_SetDefaultView(10, 20, 300, 200, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->m_viewProjection.m[i], first.m[i]);
    EXPECT_EQ(camera->m_viewX, 10);
    EXPECT_EQ(camera->m_viewHeight, 200);
    const ViewAreaBounds bounds = GR_GetViewAreaBounds();
    // The view bounds reach 0.999 past the rectangle on each side: 10 becomes 9.001, and 20 + 200
    // becomes 220.999.
    EXPECT_NEAR(bounds.left, 10 - 0.999f, 1e-4);
    EXPECT_NEAR(bounds.bottom, 220 + 0.999f, 1e-4);
}

TEST_F(GuiTransform, APerspectiveCameraPointedAtARectangleShowsThatRectangle)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewWidth = 100, camera->m_viewHeight = 100;
    camera->BuildPerspectiveMatrices(50, 50);
    // The rectangle is given as position and size, so it spans (100, 50) to (300, 150), the two
    // corners checked below.
    GR_Camera_SetViewRect(100, 50, 200, 100, 0, camera);
    EXPECT_FALSE(camera->m_is2D);
    const float* m = camera->m_viewProjection.m;
    // Points lie at depth 0, so the z terms drop out. The divide by w is needed because the
    // projection is a perspective one.
    const auto clip = [&](float x, float y, float* cx, float* cy) {
        const float w = x * m[3] + y * m[7] + m[15];
        *cx = (x * m[0] + y * m[4] + m[12]) / w;
        *cy = (x * m[1] + y * m[5] + m[13]) / w;
    };
    float cx, cy;
    clip(300, 150, &cx, &cy);
    EXPECT_NEAR(cx, 1, 1e-5);
    EXPECT_NEAR(cy, -1, 1e-5);
    clip(100, 50, &cx, &cy);
    EXPECT_NEAR(cx, -1, 1e-5);
    EXPECT_NEAR(cy, 1, 1e-5);
    const ViewAreaBounds bounds = GR_GetViewAreaBounds();
    EXPECT_NEAR(bounds.left, 100 - 0.999f, 1e-4);
}
} // namespace
