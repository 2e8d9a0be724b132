// Where window, application surface, view ports and room meet: letterbox offsets and the
// application surface's place in the window, window points to room points with and without views,
// and the GUI layer's transform with its built-ins.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Kiko_Functions.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/Keyboard.h"
#include "support/BuiltinHarness.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

struct Screen {
    int32_t windowWidth, windowHeight;
    int32_t surfaceWidth, surfaceHeight;
    bool keepAspect;
};

class WindowMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t id = -1;
        if (!Function_Find("application_get_position", &id))
            InitAppSurfaceFunctions();
        m_savedFlags = g_GeneralSettings.flags;
    }
    void TearDown() override
    {
        GR_D3D_StopDevice();
        host::SetGameWindowClientSize(0, 0);
        g_GeneralSettings.flags = m_savedFlags;
        Run_CurrentRoom = nullptr;
        GR_AppSurface_Reset();
        GR_GUI_Reset();
        GR_Window_ResetPorts();
        GR_Window_SetPortScale(1, 1);
        GR_Surface_SetApplicationSurfaceSize(-1, -1);
        GR_Surface_SetApplicationSurface(GR_NO_APPLICATION_SURFACE);
    }
    // A window (client area and back buffer) showing an application surface, and a room of the
    // surface's size.
    void Show(const Screen& screen)
    {
        GR_D3D_StopDevice();
        m_device = std::make_unique<host::RecordingDevice>(screen.windowWidth, screen.windowHeight);
        GR_D3D_StartOnDevice(m_device.get());
        host::SetGameWindowClientSize(screen.windowWidth, screen.windowHeight);
        GR_Surface_SetApplicationSurfaceSize(screen.surfaceWidth, screen.surfaceHeight);
        GR_Surface_SetApplicationSurface(0);
        g_GeneralSettings.flags =
            screen.keepAspect ? m_savedFlags | GEN8_FLAG_KEEP_ASPECT : m_savedFlags & ~GEN8_FLAG_KEEP_ASPECT;
        m_room.m_width = screen.surfaceWidth;
        m_room.m_height = screen.surfaceHeight;
        Run_CurrentRoom = &m_room;
    }
    static std::array<float, 4> Position()
    {
        std::array<float, 4> r{};
        GR_Window_GetAppSurfacePosition(&r[0], &r[1], &r[2], &r[3]);
        return r;
    }
    static std::array<int32_t, 2> ToRoom(int32_t x, int32_t y)
    {
        std::array<int32_t, 2> r{};
        GR_Window_ToRoomCoords(x, y, &r[0], &r[1]);
        return r;
    }
    CRoom m_room;

private:
    std::unique_ptr<host::RecordingDevice> m_device;
    uint32_t m_savedFlags = 0;
};

TEST_F(WindowMapping, TheApplicationSurfaceIsLetterboxedOnlyWhenTheGameKeepsItsAspect)
{
    struct Case {
        Screen screen;
        std::array<float, 4> position;
        std::array<int32_t, 2> offsets;
    };
    const Case cases[] = {
        {{1920, 1080, 1280, 720, true}, {0, 0, 1920, 1080}, {0, 0}},
        {{1000, 480, 640, 480, true}, {180, 0, 820, 480}, {180, 0}},
        {{640, 600, 640, 480, true}, {0, 60, 640, 540}, {0, 60}},
        {{640, 480, 640, 240, true}, {0, 120, 640, 360}, {0, 120}},
        {{1000, 480, 640, 480, false}, {0, 0, 1000, 480}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.windowWidth << " x " << c.screen.windowHeight);
        Show(c.screen);
        EXPECT_EQ(Position(), c.position);
        std::array<int32_t, 2> offsets{};
        GR_Window_GetLetterboxOffsets(&offsets[0], &offsets[1]);
        EXPECT_EQ(offsets, c.offsets);
        const BuiltinCall call = CallBuiltin("application_get_position");
        ASSERT_EQ(call.Kind(), KIND_ARRAY);
        ASSERT_EQ(call.result.pArray->GetLength(), 4);
        for (int32_t i = 0; i < 4; i++)
            EXPECT_EQ(call.result.pArray->GetItem(i)->val, c.position[static_cast<size_t>(i)]);
    }
    // A surface not in use shows no bars.
    Show({1000, 480, 640, 480, true});
    g_AppSurface.inUse = false;
    EXPECT_EQ(Position(), (std::array<float, 4>{0, 0, 1000, 480}));
}

TEST_F(WindowMapping, WithoutViewsTheRoomFillsWhatShowsTheSurface)
{
    struct Case {
        Screen screen;
        std::array<int32_t, 2> window, room;
    };
    const Case cases[] = {
        {{1920, 1080, 1280, 720, true}, {960, 540}, {640, 360}}, {{1000, 480, 640, 480, true}, {180, 0}, {0, 0}},
        {{1000, 480, 640, 480, true}, {819, 479}, {639, 479}},   {{1000, 480, 640, 480, false}, {500, 240}, {320, 240}},
        {{640, 480, 640, 240, true}, {320, 120}, {320, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window[0] << ", " << c.window[1]);
        Show(c.screen);
        EXPECT_EQ(ToRoom(c.window[0], c.window[1]), c.room);
        EXPECT_EQ(GR_Window_FindViewAt(c.window[0], c.window[1]), -1);
    }
    // Without a room the window point is the answer, less the bars.
    Show({1000, 480, 640, 480, true});
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(ToRoom(300, 20), (std::array<int32_t, 2>{120, 20}));
    EXPECT_EQ(GR_Window_GetMouseRoomX(10), 0);
    EXPECT_EQ(GR_Window_GetMouseRoomY(-1), 0);
}

// View 0 shows the room's top-left quarter one to one; view 1 shows a 160 x 120 rectangle at
// (1000, 1000) twice as large in a port that overlaps view 0's.
class ViewMapping : public WindowMapping {
protected:
    void SetUp() override
    {
        WindowMapping::SetUp();
        Show({640, 480, 640, 480, false});
        m_room.m_width = 2000;
        m_room.m_height = 2000;
        m_room.m_viewsEnabled = true;
        m_room.m_views[0].visible = true;
        m_room.m_views[1].visible = true;
        GR_Window_SetPort(0, 0, 0, 320, 240, 0, 0, 320, 240, 0, -1, -1);
        GR_Window_SetPort(1, 160, 0, 320, 240, 1000, 1000, 160, 120, 0, -1, -1);
    }
    // A layer-format game's camera looking at the rectangle, turned by the angle.
    static CCamera* LayerFormatCamera(float x, float y, float width, float height, float angle)
    {
        g_GameMajorVersion = 2;
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->m_viewX = x;
        camera->m_viewY = y;
        camera->m_viewWidth = width;
        camera->m_viewHeight = height;
        camera->m_angle = angle;
        camera->RebuildMatrices();
        return camera;
    }
};

TEST_F(ViewMapping, TheTopmostViewWhosePortHoldsThePointWins)
{
    struct Case {
        std::array<int32_t, 2> window, room;
        int32_t view;
    };
    const Case cases[] = {
        {{200, 100}, {1020, 1050}, 1}, // in both ports: the higher-numbered view
        {{100, 100}, {100, 100}, 0},   // only in view 0's port
        {{600, 400}, {600, 400}, -1},  // in no port: converted through the lowest-numbered view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window[0] << ", " << c.window[1]);
        EXPECT_EQ(ToRoom(c.window[0], c.window[1]), c.room);
        EXPECT_EQ(GR_Window_FindViewAt(c.window[0], c.window[1]), c.view);
    }
    std::array<int32_t, 2> port{};
    GR_Window_FromViewCoords(1, 1020, 1050, &port[0], &port[1]);
    EXPECT_EQ(port, (std::array<int32_t, 2>{200, 100}));
    EXPECT_EQ(GR_Window_PortCount(), 2);
}

TEST_F(ViewMapping, ViewsDrawnToSurfacesHiddenViewsAndClearedPortsAreLeftOut)
{
    GR_Window_SetPort(1, 160, 0, 320, 240, 1000, 1000, 160, 120, 0, 3, -1);
    EXPECT_EQ(ToRoom(200, 100), (std::array<int32_t, 2>{200, 100}));
    GR_Window_SetPort(1, 160, 0, 320, 240, 1000, 1000, 160, 120, 0, -1, -1);
    m_room.m_views[1].visible = false;
    EXPECT_EQ(GR_Window_FindViewAt(200, 100), 0);
    GR_Window_ClearPort(0);
    GR_Window_ClearPort(0);
    EXPECT_EQ(GR_Window_PortCount(), 1);
    // No qualifying view is left: the room's size over the client area.
    EXPECT_EQ(ToRoom(320, 240), (std::array<int32_t, 2>{1000, 1000}));
}

TEST_F(ViewMapping, ATurnedViewTurnsAboutItsCentre)
{
    GR_Window_ClearPort(1);
    GR_Window_SetPort(0, 0, 0, 320, 240, 0, 0, 320, 240, 90, -1, -1);
    // Ten pixels right of the port's centre is ten below the view's centre.
    EXPECT_EQ(ToRoom(170, 120), (std::array<int32_t, 2>{160, 130}));
    std::array<int32_t, 2> port{};
    GR_Window_FromViewCoords(0, 160, 130, &port[0], &port[1]);
    EXPECT_EQ(port, (std::array<int32_t, 2>{170, 120}));
}

// Layer-format views map through their cameras: a turned one, and a port whose camera is gone.
TEST_F(ViewMapping, LayerFormatViewsMapThroughTheirCameras)
{
    CCamera* camera = LayerFormatCamera(100, 50, 240, 320, 90);
    camera->m_viewX = 0; // stale until the camera is brought up to date
    camera->MarkDirty();
    GR_Window_ClearPort(1);
    GR_Window_SetPort(0, 0, 0, 320, 240, 0, 0, 240, 320, 0, -1, camera->m_id);
    // Brought up to date, the camera is centred on (120, 210) and turned: port x runs down the
    // room, port y runs to the left.
    struct Case {
        std::array<int32_t, 2> window, room;
    };
    const Case cases[] = {{{160, 120}, {120, 210}}, {{240, 60}, {200, 270}}, {{0, 0}, {280, 90}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.window[0] << ", " << c.window[1]);
        EXPECT_EQ(ToRoom(c.window[0], c.window[1]), c.room);
        std::array<int32_t, 2> port{};
        GR_Window_FromViewCoords(0, static_cast<float>(c.room[0]), static_cast<float>(c.room[1]), &port[0], &port[1]);
        // Back to the port, truncated: within a pixel of where it came from.
        EXPECT_NEAR(port[0], c.window[0], 1);
        EXPECT_NEAR(port[1], c.window[1], 1);
    }
    // A port whose camera no longer exists converts nothing: the room's size over the client area.
    g_CameraManager.DestroyCamera(camera->m_id);
    EXPECT_EQ(ToRoom(320, 240), (std::array<int32_t, 2>{1000, 1000}));
    g_GameMajorVersion = 0;
}

// A room point goes to the port through the camera as it is now, though nothing has read the
// camera since it changed.
TEST_F(ViewMapping, ARoomPointMapsThroughACameraChangedSinceItWasLastRead)
{
    CCamera* camera = LayerFormatCamera(100, 50, 240, 320, 90);
    camera->m_viewX = 0;
    camera->MarkDirty();
    GR_Window_ClearPort(1);
    GR_Window_SetPort(0, 0, 0, 320, 240, 0, 0, 240, 320, 0, -1, camera->m_id);
    std::array<int32_t, 2> port{};
    GR_Window_FromViewCoords(0, 120, 210, &port[0], &port[1]);
    EXPECT_NEAR(port[0], 160, 1);
    EXPECT_NEAR(port[1], 120, 1);
    g_CameraManager.DestroyCamera(camera->m_id);
    g_GameMajorVersion = 0;
}

// A perspective camera looking along the room's x axis from x = 0 sees the points of x = 0 edge-on:
// they have no place on the port and stay the rounded room point, as do points so near that plane
// that they would land beyond any port coordinate.
TEST_F(ViewMapping, APointAPerspectiveCameraSeesEdgeOnKeepsItsRoomCoordinates)
{
    g_GameMajorVersion = 2;
    CCamera* camera = g_CameraManager.CreateCamera();
    const float eye[3] = {0, 0, -100}, target[3] = {100, 0, -100}, up[3] = {0, 0, 1};
    Matrix view, projection;
    Matrix::LookAt(view, eye, target, up);
    Matrix::SetPerspectiveFOV(projection, 1.0f, 320.0f / 240.0f, 1.0f, 32000.0f);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    ASSERT_FALSE(camera->IsOrthographic());
    GR_Window_ClearPort(1);
    GR_Window_SetPort(0, 0, 0, 320, 240, 0, 0, 320, 240, 0, -1, camera->m_id);
    struct Case {
        float room[2];
        std::array<int32_t, 2> port;
    };
    const Case cases[] = {
        {{0.0f, 50.0f}, {0, 50}},
        {{0.0f, -7.6f}, {0, -8}},
        {{1e-30f, 50.0f}, {0, 50}},
        {{-1e-30f, 50.0f}, {0, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.room[0] << ", " << c.room[1]);
        std::array<int32_t, 2> port{-1, -1};
        GR_Window_FromViewCoords(0, c.room[0], c.room[1], &port[0], &port[1]);
        EXPECT_EQ(port, c.port);
    }
    // A point straight ahead of the eye lands on the middle of the port's width.
    std::array<int32_t, 2> ahead{};
    GR_Window_FromViewCoords(0, 100, 0, &ahead[0], &ahead[1]);
    EXPECT_EQ(ahead[0], 160);
    g_CameraManager.DestroyCamera(camera->m_id);
    g_GameMajorVersion = 0;
}

// The cursor placed through a view's port: the desktop moves are caught, and the window has the
// focus only while the test says so.
class ViewMouse : public ViewMapping {
protected:
    struct Focus : host::KeyboardDevice {
        bool IsKeyDown(int) override { return false; }
        bool IsNumLockOn() override { return false; }
        void SendKey(int, bool) override {}
        bool HasFocus() override { return focused; }
        bool focused = true;
    };
    void SetUp() override
    {
        ViewMapping::SetUp();
        s_warps.clear();
        host::SetKeyboard(&m_focus);
        host::SetDesktopMouseWarp([](int32_t x, int32_t y) { s_warps.push_back({x, y}); });
    }
    void TearDown() override
    {
        host::SetDesktopMouseWarp(nullptr);
        host::SetKeyboard(nullptr);
        ViewMapping::TearDown();
    }
    static std::vector<std::array<int32_t, 2>> s_warps;
    Focus m_focus;
};
std::vector<std::array<int32_t, 2>> ViewMouse::s_warps;

TEST_F(ViewMouse, TheCursorGoesToTheRoomPointOnTheViewsPort)
{
    using Warps = std::vector<std::array<int32_t, 2>>;
    GR_Window_SetViewMouse(1, 1020, 1050);
    EXPECT_EQ(s_warps, (Warps{{200, 100}}));
    // Through the lowest-numbered view drawn: view 0 shows the room as it is, then view 1.
    GR_Window_SetViewsMouse(1020, 1050);
    GR_Window_ClearPort(0);
    GR_Window_SetViewsMouse(1020, 1050);
    EXPECT_EQ(s_warps, (Warps{{200, 100}, {1020, 1050}, {200, 100}}));
}

TEST_F(ViewMouse, LayerFormatViewsPlaceTheCursorThroughTheirCameras)
{
    CCamera* camera = LayerFormatCamera(1000, 1000, 160, 120, 0);
    GR_Window_SetPort(1, 160, 0, 320, 240, 1000, 1000, 160, 120, 0, -1, camera->m_id);
    GR_Window_SetViewMouse(1, 1020, 1050);
    ASSERT_EQ(s_warps.size(), 1u);
    EXPECT_NEAR(s_warps[0][0], 200, 1);
    EXPECT_NEAR(s_warps[0][1], 100, 1);
    g_CameraManager.DestroyCamera(camera->m_id);
    g_GameMajorVersion = 0;
}

TEST_F(ViewMouse, NothingMovesWithoutADrawnViewOfSomeSizeOrWithoutTheFocus)
{
    GR_Window_SetPort(2, 0, 0, 320, 240, 0, 0, 0, 240, 0, -1, -1); // a view without width
    for (const int32_t view : {-1, 2, 3, GR_WINDOW_PORTS})
        GR_Window_SetViewMouse(view, 10, 10);
    m_focus.focused = false;
    GR_Window_SetViewMouse(0, 10, 10);
    GR_Window_SetViewsMouse(10, 10);
    m_focus.focused = true;
    GR_Window_ResetPorts();
    GR_Window_SetViewsMouse(10, 10);
    EXPECT_TRUE(s_warps.empty());
}

TEST_F(WindowMapping, TheGuiLayerCoversTheApplicationSurface)
{
    Show({640, 480, 320, 240, false});
    float x = 0, y = 0;
    // Before the application surface is made the GUI follows the window.
    GR_Surface_SetApplicationSurface(GR_NO_APPLICATION_SURFACE);
    Display_WindowToGUI(100, 50, &x, &y);
    EXPECT_FLOAT_EQ(x, 100);
    GR_Surface_SetApplicationSurface(0);
    Display_WindowToGUI(100, 50, &x, &y);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 25);
    EXPECT_EQ(CallBuiltin("display_get_gui_width").Number(), 320.0);
    EXPECT_EQ(CallBuiltin("display_set_gui_size", {160, 120}).Number(), 0.0);
    EXPECT_EQ(CallBuiltin("display_get_gui_width").Number(), 160.0);
    EXPECT_EQ(CallBuiltin("display_get_gui_height").Number(), 120.0);
    Display_WindowToGUI(100, 50, &x, &y);
    EXPECT_FLOAT_EQ(x, 25);
    EXPECT_FLOAT_EQ(y, 12.5f);

    // Maximised: scale about the window's top-left corner; -1, -1 keeps the scales at 1.
    CallBuiltin("display_set_gui_maximise", {-1, -1});
    EXPECT_EQ(CallBuiltin("display_get_gui_width").Number(), 320.0);
    Display_WindowToGUI(100, 50, &x, &y);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 50);
    CallBuiltin("display_set_gui_maximize", {2, 4});
    Display_WindowToGUI(100, 50, &x, &y);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 12.5f);

    // Letterboxed: GUI (0, 0) is the surface's top-left corner in the window.
    CallBuiltin("display_set_gui_size", {-1, -1});
    Show({1000, 480, 640, 480, true});
    Display_WindowToGUI(180, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);

    IO_OnMouseMove(500, 240);
    IO_Update();
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {0}).Number(), 320.0);
    EXPECT_EQ(CallBuiltin("device_mouse_y_to_gui", {0}).Number(), 240.0);
    EXPECT_EQ(CallBuiltin("device_mouse_x_to_gui", {10}).Kind(), KIND_UNDEFINED);
}

TEST_F(WindowMapping, EnablingTheApplicationSurfaceAnswersAtOnce)
{
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled").Number(), 1.0);
    CallBuiltin("application_surface_enable", {0});
    EXPECT_EQ(CallBuiltin("application_surface_is_enabled").Number(), 0.0);
    EXPECT_TRUE(g_AppSurface.inUse) << "the frame being drawn keeps the surface";
    CallBuiltin("application_surface_draw_enable", {0});
    EXPECT_FALSE(g_AppSurface.drawEnabled);
}

} // namespace
