// A frame whose application surface would only be copied whole over the window is drawn straight
// into the back buffer; anything that could see the surface as a picture of its own keeps it.

#include "Files/Code/Code_Function.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_RoomDraw.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {
// Draws whole room frames on a recording device, then reads the calls, clear colours and copies it
// logged to tell whether the frame went straight to the back buffer or through the application
// surface. The fixture starts from a room of the window's size that clears itself in its own
// colour, and a test changes a room field, a global setting or a noted name before drawing. Most
// of that state is global, so tests that loop over a table run TearDown and SetUp by hand between
// rows. Where a row changes the surface's size or existence, one frame is drawn first and the next
// one is measured.
constexpr int32_t kWindow = 64; // the recording device's back buffer

class AppSurfaceStraight : public RecordingGraphics {
protected:
    // The base fixture goes first, since the calls after it work on graphics state. The defaults
    // set here meet the conditions for straight drawing: no names looked up, views left alone, and
    // a surface as large as the window.
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        Variable_BuiltIn_Init();
        GR_AppSurface_Reset();
        GR_Surface_SetApplicationSurfaceSize(kWindow, kWindow);
        m_room.m_width = m_room.m_height = kWindow;
        m_room.m_clearDisplay = true;
        m_room.m_showColour = true;
        m_room.m_colour = 0x336699;
        Run_CurrentRoom = &m_room;
    }
    // Undoes the global state by hand, because the table tests call this between rows and the next
    // SetUp must not inherit a name, camera or setting. Surfaces are freed before the base
    // fixture's own teardown.
    void TearDown() override
    {
        GR_Surface_FreeAll();
        GR_Surface_SetApplicationSurfaceSize(-1, -1);
        GR_AppSurface_Reset();
        // The global points at a member of this fixture, so it must be cleared before the fixture
        // goes away.
        Run_CurrentRoom = nullptr;
        Variable_BuiltIn_Init();
        Function_ForgetNamed();
        g_GUISettings = GUISettings{};
        g_CameraManager.Reset();
        g_DefaultCameraId = -1;
        GR_SetDepth(0); // the room's passes leave the depth of the nearest one
        RecordingGraphics::TearDown();
    }
    // Draws one frame and answers whether the application surface was copied to the window.
    bool FrameCopiesTheSurface()
    {
        // Emptying the log first makes the counts below cover this frame alone.
        Device().calls.clear();
        Draw_Room();
        // Either call counts: a surface reaches the window as a render target copy when its
        // sampling allows, otherwise as a drawn quad. The room holds nothing to draw, so a "Draw"
        // here comes from showing the surface.
        return Calls("CopyRenderTarget") + Calls("Draw") > 0;
    }
    CRoom m_room;
};

TEST_F(AppSurfaceStraight, AnEmptyRoomOfTheWindowsSizeIsDrawnStraight)
{
    EXPECT_FALSE(FrameCopiesTheSurface());
    EXPECT_GT(Calls("ClearColour"), 0u) << "the room's colour still clears the frame";
    const int32_t surface = GR_Surface_GetApplicationSurface();
    EXPECT_TRUE(GR_Surface_Exists(surface)) << "the surface is kept, so ids stay as they were";
    // The flag stays true although the frame bypassed the surface, so it does not by itself tell
    // where a frame was drawn.
    EXPECT_TRUE(g_AppSurface.inUse);
    EXPECT_FALSE(FrameCopiesTheSurface()) << "and so every frame";
}

TEST_F(AppSurfaceStraight, WhatCouldSeeTheSurfaceKeepsIt)
{
    struct Case {
        const char* what;
        std::function<void(CRoom&)> make;
    };
    const Case cases[] = {
        {"the game names application_surface",
         [](CRoom&) { ASSERT_GE(Variable_BuiltIn_Find("application_surface"), 0); }},
        {"the game asks a Draw event for its target", [](CRoom&) { Function_NoteNamed("surface_get_target"); }},
        {"the game reads a view's surface", [](CRoom&) { ASSERT_GE(Variable_BuiltIn_Find("view_surface_id"), 0); }},
        {"the game asks for a view's surface", [](CRoom&) { Function_NoteNamed("view_get_surface_id"); }},
        {"the room does not show its colour, so last frame's picture shows through",
         [](CRoom& room) { room.m_showColour = false; }},
        {"the room does not clear the display", [](CRoom& room) { room.m_clearDisplay = false; }},
        {"views on, none visible and no view clear", [](CRoom& room) { room.m_viewsEnabled = true; }},
        {"the game draws the surface itself", [](CRoom&) { g_AppSurface.drawEnabled = false; }},
        {"an effect layer filters the picture", [](CRoom& room) { room.m_effectLayers.push_back(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The test framework has already run SetUp once for the whole test, so a row first takes
        // that state down and then builds it anew.
        TearDown();
        SetUp();
        c.make(m_room);
        // Read after the case has made its change. With drawing turned off the game shows the
        // surface itself, so no copy can be expected and the row relies on the CanDrawStraight
        // check.
        const bool drawEnabled = g_AppSurface.drawEnabled;
        Draw_Room();
        const int32_t surface = GR_Surface_GetApplicationSurface();
        ASSERT_TRUE(GR_Surface_Exists(surface));
        // The surface and the window are both 64 x 64 here, so a refusal comes from the case and
        // not from a difference in size.
        EXPECT_FALSE(GR_AppSurface_CanDrawStraight(surface, kWindow, kWindow));
        if (drawEnabled) {
            EXPECT_TRUE(FrameCopiesTheSurface());
        }
    }
}

TEST_F(AppSurfaceStraight, AVisibleViewOrAViewClearStillClearsEverything)
{
    m_room.m_viewsEnabled = true;
    m_room.m_views[0].visible = true;
    // The port is the full 64 x 64 window. A visible view is enough here, while views switched on
    // with none visible and no view clear keep the surface in the test above.
    m_room.m_views[0].wport = m_room.m_views[0].hport = kWindow;
    EXPECT_FALSE(FrameCopiesTheSurface());
    m_room.m_views[0].visible = false;
    // With no view visible, this view clear alone is enough to keep the frame straight.
    m_room.m_clearWindow = true;
    EXPECT_FALSE(FrameCopiesTheSurface());
}

// The colours the window was cleared to in one frame, as 0xBBGGRR.
std::vector<uint32_t> ClearedColours(const host::RecordingDevice& device)
{
    std::vector<uint32_t> colours;
    for (const auto& rgba : device.clearColours) {
        uint32_t colour = 0;
        // Channels are taken from blue down to red, and alpha is left out. For example, {0.6, 0.4,
        // 0.2} gives 0x33, then 0x3366, then 0x336699. Rounding matters because truncating could
        // turn a value just under 102 into 101.
        for (int channel = 2; channel >= 0; --channel)
            colour = colour << 8 | static_cast<uint32_t>(std::lround(rgba[static_cast<size_t>(channel)] * 255.0f));
        colours.push_back(colour);
    }
    return colours;
}

TEST_F(AppSurfaceStraight, TheWindowColourIsClearedOnlyWhereTheRoomDoesNotRepaintEveryPixel)
{
    constexpr uint32_t kWindowColour = 0x102030, kRoom = 0x336699;
    // Two views with a gap between them: the window colour shows in the gap. Views clear only their
    // ports, which the device is not asked to clear whole.
    const auto twoViews = [](CRoom& room) {
        room.m_viewsEnabled = true;
        for (size_t i = 0; i < 2; ++i) {
            RoomView& view = room.m_views[i];
            view.visible = true;
            // With a 64 pixel window the ports span x 0 to 15 and x 48 to 63, leaving x 16 to 47
            // to the window colour.
            view.xport = i == 0 ? 0 : 3 * kWindow / 4;
            view.wport = kWindow / 4;
            view.hport = kWindow;
        }
    };
    struct Case {
        const char* what;
        std::function<void(CRoom&)> make;
        // Compared as a whole and in order, so a missing, extra or swapped clear fails the row.
        std::vector<uint32_t> colours;
    };
    const Case cases[] = {
        {"drawn straight, views off", [](CRoom&) {}, {kRoom}},
        {"no application surface, views off", [](CRoom&) { GR_AppSurface_Enable(false); }, {kRoom}},
        {"no application surface, the room's colour not shown",
         [](CRoom& room) {
             GR_AppSurface_Enable(false);
             room.m_showColour = false;
         },
         {kWindowColour}},
        {"no application surface, views apart",
         [&](CRoom& room) {
             GR_AppSurface_Enable(false);
             twoViews(room);
         },
         {kWindowColour}},
        {"no application surface, views apart that clear the window again",
         [&](CRoom& room) {
             GR_AppSurface_Enable(false);
             twoViews(room);
             room.m_clearWindow = true;
         },
         {kWindowColour}},
        {"no application surface, views apart that clear the window again after camera scripts",
         [&](CRoom& room) {
             GR_AppSurface_Enable(false);
             twoViews(room);
             room.m_clearWindow = true;
             // The same room gives a single window clear in the row above. With major version 2
             // the view clear is expected as a second one, so the colour appears twice.
             g_GameMajorVersion = 2;
         },
         {kWindowColour, kWindowColour}},
    };
    // The fixture's TearDown does not itself put these two back, so the test keeps them.
    const uint32_t savedColour = GR_Window_GetColour();
    const int32_t savedVersion = g_GameMajorVersion;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        GR_Window_SetColour(kWindowColour);
        m_room.m_colour = kRoom;
        c.make(m_room);
        Draw_Room(); // the first frame makes or frees the surface
        // Drops the clears of the settling frame, which may differ from those of a steady one.
        Device().clearColours.clear();
        Draw_Room();
        EXPECT_EQ(ClearedColours(Device()), c.colours);
        g_GameMajorVersion = savedVersion;
    }
    GR_Window_SetColour(savedColour);
}

TEST_F(AppSurfaceStraight, ASurfaceOfAnotherSizeIsStretchedOverTheWindow)
{
    // The request takes effect when the next frame is drawn, so the size checks come after it.
    GR_AppSurface_RequestResize(kWindow / 2, kWindow / 2);
    EXPECT_TRUE(FrameCopiesTheSurface());
    EXPECT_FALSE(GR_AppSurface_CanDrawStraight(GR_Surface_GetApplicationSurface(), kWindow, kWindow));
    // The size passed in is compared with the surface's own: 32 x 32 is refused for a 64 x 64
    // target and accepted for a 32 x 32 one, all else being equal.
    EXPECT_TRUE(GR_AppSurface_CanDrawStraight(GR_Surface_GetApplicationSurface(), kWindow / 2, kWindow / 2));
}

TEST_F(AppSurfaceStraight, ASurfaceOfAnotherSizeIsCopiedScaledAsItsSamplingWouldDrawIt)
{
    constexpr uint32_t kWindowColour = 0x102030, kRoom = 0x336699;
    constexpr uint32_t kLinear = 1, kPoint = 0, kClamp = 1, kWrap = 0, kAnisotropicMip = 2;
    struct Sampling {
        // These go to sampler states 0, 2 and 4 of stage 0, in that order.
        uint32_t magnify, addressU, mipFilter;
    };
    constexpr Sampling kFiltered{kLinear, kClamp, kLinear}, kNearest{kPoint, kClamp, kLinear};
    constexpr Sampling kWrapping{kLinear, kWrap, kLinear}, kAnisotropic{kLinear, kClamp, kAnisotropicMip};
    struct Case {
        const char* what;
        int32_t width, height; // the surface's
        bool keepAspect;
        Sampling sampling;
        // When copied is false the surface is drawn as a quad, and filtered and rect are not
        // checked.
        bool copied, filtered;
        std::array<int32_t, 4> rect;   // where the copy lands
        std::vector<uint32_t> colours; // cleared in the frame, the surface's first
    };
    // Letterboxing 32 x 16 into 64 x 64 doubles it to 64 x 32 with bars of (64 - 32) / 2 = 16
    // rows, all whole pixels, so it can be copied. 48 x 32 scales by 4/3 to a height of about
    // 42.7, which no whole-pixel rectangle matches, so it is drawn.
    const Case cases[] = {
        {"half the size, filtered", 32, 32, false, kFiltered, true, true, {0, 0, 64, 64}, {kRoom}},
        {"half the size, to the nearest pixel", 32, 32, false, kNearest, true, false, {0, 0, 64, 64}, {kRoom}},
        {"shrunk, enlarging to the nearest", 128, 64, false, kNearest, true, true, {0, 0, 64, 64}, {kRoom}},
        {"filtered, wrapping round its edges", 32, 32, false, kWrapping, false, false, {}, {kRoom}},
        {"filtered anisotropically", 32, 32, false, kAnisotropic, false, false, {}, {kRoom}},
        {"letterboxed, the bars in the window's colour",
         32,
         16,
         true,
         kFiltered,
         true,
         true,
         {0, 16, 64, 32},
         {kRoom, kWindowColour}},
        {"letterboxed onto part of a pixel", 48, 32, true, kFiltered, false, false, {}, {kRoom, kWindowColour}},
    };
    const uint32_t savedColour = GR_Window_GetColour(), savedFlags = g_GeneralSettings.flags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        GR_Window_SetColour(kWindowColour);
        // Sets a filtered baseline first; called after the three lines below, it would overwrite
        // the filters they choose.
        g_RenderStateManager.SetAllSamplersFilter(true);
        g_RenderStateManager.SetSamplerState(0, 0, c.sampling.magnify);
        g_RenderStateManager.SetSamplerState(0, 2, c.sampling.addressU);
        g_RenderStateManager.SetSamplerState(0, 4, c.sampling.mipFilter);
        // Built from the saved flags in both directions, so the other flags stay as they were and
        // no row inherits the aspect setting of the one before.
        g_GeneralSettings.flags =
            c.keepAspect ? savedFlags | GEN8_FLAG_KEEP_ASPECT : savedFlags & ~GEN8_FLAG_KEEP_ASPECT;
        GR_AppSurface_RequestResize(c.width, c.height);
        Draw_Room(); // the first frame resizes the surface
        // FrameCopiesTheSurface empties the call log but not these two lists, so the first frame's
        // entries must be dropped here.
        Device().copies.clear();
        Device().clearColours.clear();
        ASSERT_TRUE(FrameCopiesTheSurface());
        EXPECT_EQ(ClearedColours(Device()), c.colours);
        if (!c.copied) {
            EXPECT_TRUE(Device().copies.empty()) << "drawn, with a sampling no copy makes";
            continue;
        }
        ASSERT_EQ(Device().copies.size(), 1u);
        const host::RecordingDevice::RecordedCopy& copy = Device().copies[0];
        EXPECT_EQ(copy.destination, 0u) << "onto the back buffer";
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int32_t, 4>{copy.x, copy.y, copy.w, copy.h}), c.rect);
        // The shrunk 128 x 64 row expects filtering although it magnifies to the nearest pixel,
        // since the magnify setting does not apply when shrinking.
        EXPECT_EQ(copy.filtered, c.filtered);
        EXPECT_EQ(Calls("Draw"), 0u) << "the copy is the only pass over the window";
    }
    g_GeneralSettings.flags = savedFlags;
    GR_Window_SetColour(savedColour);
    g_RenderStateManager.SetAllSamplersFilter(true);
    g_RenderStateManager.SetSamplerState(0, 2, kClamp);
    g_RenderStateManager.SetSamplerState(0, 4, kLinear);
}

TEST_F(AppSurfaceStraight, OtherBuiltInsNamedLeaveTheFrameStraight)
{
    // Noting a name is not enough to keep the surface; it has to be one that could reveal it, such
    // as surface_get_target.
    Function_NoteNamed("surface_set_target");
    Function_NoteNamed("draw_rectangle");
    EXPECT_FALSE(FrameCopiesTheSurface());
}

TEST_F(AppSurfaceStraight, NamesThatTurnUpWhileTheGameRunsCountFromTheNextFrame)
{
    EXPECT_FALSE(FrameCopiesTheSurface());
    EXPECT_FALSE(Device().framesKept);
    // The look-up itself has the side effect of marking the variable as named, which the next
    // frame then takes into account.
    ASSERT_GE(Variable_BuiltIn_Find("application_surface"), 0) << "a look-up by name while the game runs";
    EXPECT_TRUE(FrameCopiesTheSurface());
    Function_NoteNamed("draw_getpixel");
    // Still copied because of the earlier variable look-up; the pixel read is what makes the
    // device keep its frames.
    EXPECT_TRUE(FrameCopiesTheSurface());
    EXPECT_TRUE(Device().framesKept);
    // Variable names and function names are remembered separately, so both must be forgotten
    // before the frame goes straight again.
    Variable_BuiltIn_Init(); // another game loads: its names start afresh
    Function_ForgetNamed();
    EXPECT_FALSE(FrameCopiesTheSurface());
    EXPECT_FALSE(Device().framesKept);
}

TEST_F(AppSurfaceStraight, TheDeviceKeepsFramesTheNextOneCouldSee)
{
    struct Case {
        const char* what;
        std::function<void(CRoom&)> make;
        bool kept;
    };
    // Clearing without the room's colour keeps the application surface in the earlier test, yet
    // here the device need not keep its frames. The two decisions use different conditions.
    const Case cases[] = {
        {"a room that clears the display", [](CRoom&) {}, false},
        {"a room that clears the display without its colour", [](CRoom& room) { room.m_showColour = false; }, false},
        {"a room that does not clear the display", [](CRoom& room) { room.m_clearDisplay = false; }, true},
        {"a game that saves the screen", [](CRoom&) { Function_NoteNamed("screen_save"); }, true},
        {"a game that saves part of the screen", [](CRoom&) { Function_NoteNamed("screen_save_part"); }, true},
        {"a game that reads a pixel", [](CRoom&) { Function_NoteNamed("draw_getpixel"); }, true},
        {"a game that reads a pixel with its alpha", [](CRoom&) { Function_NoteNamed("draw_getpixel_ext"); }, true},
        {"a game that names other built-ins", [](CRoom&) { Function_NoteNamed("surface_getpixel"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.make(m_room);
        // Starts from the opposite of the expected value, so the row passes only if drawing the
        // frame really writes the flag.
        Device().framesKept = !c.kept;
        Draw_Room();
        EXPECT_EQ(Device().framesKept, c.kept);
        EXPECT_EQ(GR_AppSurface_BackBufferKept(), c.kept);
    }
    Run_CurrentRoom = nullptr;
    EXPECT_TRUE(GR_AppSurface_BackBufferKept()) << "without a room nothing is known of the next frame";
}

TEST_F(AppSurfaceStraight, NoSurfaceInUseIsNeverStraight)
{
    // An id of -1 stands for no surface and is refused although the sizes given are the window's.
    EXPECT_FALSE(GR_AppSurface_CanDrawStraight(-1, kWindow, kWindow));
    // A frame drawn without a room must also leave straight drawing refused, whatever id the
    // surface getter then returns.
    Run_CurrentRoom = nullptr;
    Draw_Room();
    EXPECT_FALSE(GR_AppSurface_CanDrawStraight(GR_Surface_GetApplicationSurface(), kWindow, kWindow));
}

} // namespace
