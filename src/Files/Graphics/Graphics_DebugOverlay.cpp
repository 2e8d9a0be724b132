/*
 * Measures each frame with nested time markers and draws the debug overlay: profile and memory
 * bars, an optional audio display and a menu opened by a secret series of taps.
 * GR_Profile_BeginFrame opens the "Total" marker, other markers nest inside it, and
 * GR_DebugOverlay_Draw closes them at the end of the scene, takes the rates, handles the menu's
 * input and draws. Drawing happens between GR_DebugOverlay_Begin and GR_DebugOverlay_End, which
 * swap the render states and matrices and put them back. g_FrameProfile carries the timing, and
 * g_DebugFlags says what is shown.
 */
#include "Files/Graphics/Graphics_DebugOverlay.h"

#include "Files/Base/Clock.h"
#include "Files/Base/StartFlags.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Graphics/Graphics_DebugText.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Report.h"
#include <ZorvaneVersion.h> // generated into the build tree

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

FrameProfile g_FrameProfile;

// Open: the four corners clockwise from the top left, then the top edge's middle, the centre and
// the bottom edge's middle. Toggles: a diagonal from the top left, then back along the other.
const uint32_t g_OverlayOpenTaps[OVERLAY_OPEN_TAPS] = {0x010000, 0x010009, 0x010909, 0x010900,
                                                       0x010005, 0x010505, 0x010905};
const uint32_t g_OverlayToggleTaps[OVERLAY_TOGGLE_TAPS] = {0x010000, 0x010303, 0x010606, 0x010909,
                                                           0x010009, 0x010306, 0x010603, 0x010900};

namespace {
// Colours are written 0xAABBGGRR, so this one is an opaque dark red and 0xFFFF0000 in the memory
// colours is blue.
constexpr uint32_t TOTAL_COLOUR = 0xFF000080u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t MENU_BACKDROP = 0xC0000000u;
constexpr int32_t LEFT_BUTTON = 1;
constexpr float BAR_TOP = 10.0f, BAR_BOTTOM = 20.0f, LINE_TOP = 8.0f;
constexpr float MENU_HEIGHT = 100.0f;
constexpr float MEMORY_TOP = 30.0f, MEMORY_BOTTOM = 40.0f;
constexpr double MEMORY_SCALE_START = 25165824.0;
constexpr uint32_t MEMORY_COLOURS[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFFFFFF00u, 0xFF808080u};

// The render states the overlay changes.
constexpr uint32_t RS_ZTEST = 1, RS_CULL = 8, RS_BLEND = 12, RS_FOG = 13, RS_LIGHTING = 21;

uint64_t Now()
{
    return static_cast<uint64_t>(Run_Time());
}

// Queues a rectangle as two triangles that share the corners (x1, y1) and (x2, y2). When no
// vertices can be had, the rectangle is left out.
void Quad(float x1, float y1, float x2, float y2, float z, uint32_t colour)
{
    ColourVertex* v = AllocColourVertices(PR_TRIANGLELIST, 6);
    if (v == nullptr)
        return;
    v[0] = {x1, y1, z, colour};
    v[1] = {x2, y1, z, colour};
    v[2] = {x2, y2, z, colour};
    v[3] = {x2, y2, z, colour};
    v[4] = {x1, y2, z, colour};
    v[5] = {x1, y1, z, colour};
}

// Draws one bar per marker along the time since the frame began, then five scale lines over them.
// Markers are drawn in the order they were opened, so an inner one paints over the outer one that
// contains it.
void DrawProfile()
{
    if (g_GraphicsRunnerHooks.debuggerPaused != nullptr && g_GraphicsRunnerHooks.debuggerPaused())
        return;
    const FrameProfile& p = g_FrameProfile;
    const auto base = static_cast<float>(GR_Window_GetBaseWidth());
    const auto at = [&](uint64_t time) {
        // A time of PROFILE_BAR_SCALE after the frame's start lands at the full base width. The
        // difference is unsigned, so frameStart must not be later than any marker;
        // GR_Profile_BeginFrame stamps it before opening "Total".
        return static_cast<float>(static_cast<double>(time - p.frameStart) / PROFILE_BAR_SCALE) * base;
    };
    for (int32_t i = 0; i < p.count; ++i) {
        const ProfileMarker& marker = p.markers[i];
        Quad(at(marker.start), BAR_TOP, at(marker.end), BAR_BOTTOM, 0.5f, marker.colour);
    }
    ColourVertex* v = AllocColourVertices(PR_LINELIST, 10);
    if (v == nullptr)
        return;
    // Integer division can leave the last line short of the edge: with a base width of 1366 the
    // quarter is 341 and the fifth line stands at 1364.
    const int32_t quarter = GR_Window_GetBaseWidth() / 4;
    for (int32_t i = 0; i < 5; ++i) {
        const auto x = static_cast<float>(quarter * i);
        v[2 * i] = {x, LINE_TOP, 0.4f, WHITE};
        v[2 * i + 1] = {x, BAR_BOTTOM, 0.4f, WHITE};
    }
}

// The memory counters, each including the one before: the engine's heap in use (blue), then its
// texture pages on the device (green), its surfaces (cyan) and the free bytes its pools keep (grey).
void DrawMemoryBar()
{
    uint64_t pages = 0, surfaces = 0;
    GR_Texture_DeviceBytes(&pages, &surfaces);
    uint64_t counters[4];
    // The heap count is signed; a negative one would turn into a huge unsigned number and ruin the
    // scale, so it is held at 0.
    counters[0] = static_cast<uint64_t>(std::max<int64_t>(MemoryManager_BytesInUse(), 0));
    counters[1] = counters[0] + pages;
    counters[2] = counters[1] + surfaces;
    counters[3] = counters[2] + MemoryManager::BucketBytesFree();
    // The counters are running sums, so the last is the largest and the bar never gets wider than
    // the base width.
    const double scale = GR_DebugOverlay_MemoryScale(counters, 4);
    const auto base = static_cast<double>(GR_Window_GetBaseWidth());
    float x = 0;
    for (int32_t i = 0; i < 4; ++i) {
        // Only the part added by this counter is drawn. With a base width of 1280 and a scale of
        // 25165824, a heap of 12582912 bytes gives a first segment 640 wide.
        const uint64_t value = i == 0 ? counters[0] : counters[i] - counters[i - 1];
        const auto width = static_cast<float>(static_cast<double>(value) * base / scale);
        Quad(x, MEMORY_TOP, x + width, MEMORY_BOTTOM, 0.5f, MEMORY_COLOURS[i]);
        x += width;
    }
}

// The backdrop over the top 100 rows of the base width, then the menu's lines.
void DrawMenu(uint32_t flags)
{
    const int32_t base = GR_Window_GetBaseWidth();
    ColourVertex* v = AllocColourVertices(PR_TRIANGLESTRIP, 4);
    if (v != nullptr) {
        const auto w = static_cast<float>(base);
        // Strip order: bottom left, top left, bottom right, top right. The texts below are drawn
        // even when the backdrop got no vertices.
        v[0] = {0, MENU_HEIGHT, 0, MENU_BACKDROP};
        v[1] = {0, 0, 0, MENU_BACKDROP};
        v[2] = {w, MENU_HEIGHT, 0, MENU_BACKDROP};
        v[3] = {w, 0, 0, MENU_BACKDROP};
    }
    const std::string revision = std::to_string(ZV_RUNNER_REVISION);
    GR_Debug_PrintCentred(40, base, WHITE, "Kiko Games Runner v%d.%d(%d)[%s]%c", ZV_RUNNER_MAJOR, ZV_RUNNER_MINOR,
                          ZV_RUNNER_PATCH, revision.c_str(), ' '); // the object loader flags no game data
    if (g_GeneralSettings.gameName != nullptr)
        GR_Debug_PrintCentred(54, base, WHITE, "Game : %s v%d.%d", g_GeneralSettings.gameName, g_Options.versionMajor,
                              g_Options.versionMinor);
    // MenuInput tests fixed rectangles for this text and for the two toggles below, so moving a
    // text means moving its rectangle there.
    GR_Debug_DrawText(static_cast<float>(base - 80), 80, 1, 1, WHITE, "CLOSE", 5);
    if ((flags & OVERLAY_TOGGLES_UNLOCKED) != 0) {
        const char* fps = (flags & OVERLAY_FPS) != 0 ? "FPS : ON" : "FPS : OFF";
        const char* audio = (flags & OVERLAY_AUDIO) != 0 ? "AUDIO : ON" : "AUDIO : OFF";
        GR_Debug_DrawText(10, 10, 1, 1, WHITE, fps, static_cast<int32_t>(std::strlen(fps)));
        GR_Debug_DrawText(10, 30, 1, 1, WHITE, audio, static_cast<int32_t>(std::strlen(audio)));
    }
}

int32_t g_TapStep = 0;

// What GR_DebugOverlay_Begin changes and GR_DebugOverlay_End puts back.
struct OverlaySaved {
    uint32_t ztest = 0, cull = 0, fog = 0, lighting = 0;
    Matrix world, view, projection;
};
OverlaySaved g_OverlaySaved;

// The mouse in room units: scaled from the back buffer to the room, or to view 0's port when the
// views are on and view 0 is visible.
void PointerPosition(int32_t* x, int32_t* y)
{
    // Without a room the size stays that of the back buffer, and the scaling below changes
    // nothing.
    int32_t w = GR_Display_GetBackBufferWidth(), h = GR_Display_GetBackBufferHeight();
    if (const CRoom* room = Run_CurrentRoom) {
        const RoomView& view = room->m_views[0];
        const bool port = room->m_viewsEnabled && view.visible;
        w = port ? view.wport : room->m_width;
        h = port ? view.hport : room->m_height;
    }
    // At least 1, to keep the divisions defined. A mouse at 960 in a 1920 wide back buffer over a
    // 640 wide room gives 960 * 640 / 1920 = 320.
    const int32_t bw = std::max(GR_Display_GetBackBufferWidth(), 1), bh = std::max(GR_Display_GetBackBufferHeight(), 1);
    *x = Input_GetMouseX(0) * w / bw;
    *y = Input_GetMouseY(0) * h / bh;
}

// Steps a tap sequence with the pointer; true when it completes. A pointer off the grid changes
// nothing.
bool TapSequence(int32_t px, int32_t py, const uint32_t* table, int32_t length)
{
    // The base size is split into 10 by 10 cells. With a base of 1280 x 720, a tap at (1200, 30)
    // falls in column 9, row 0.
    const int32_t baseWidth = std::max(GR_Window_GetBaseWidth(), 1),
                  baseHeight = std::max(GR_Window_GetBaseHeight(), 1);
    const auto cellX = static_cast<int32_t>(static_cast<float>(px) / static_cast<float>(baseWidth) * 10);
    const auto cellY = static_cast<int32_t>(static_cast<float>(py) / static_cast<float>(baseHeight) * 10);
    // Negative positions need their own test: the cast truncates towards zero, so -5 would count
    // as cell 0.
    if (px < 0 || py < 0 || cellX > 9 || cellY > 9)
        return false;
    const uint32_t entry = table[g_TapStep];
    // An entry holds the column in its low byte, the row in the next and the tolerance in the
    // third: 0x010306 is column 6, row 3, give or take one cell.
    const auto column = static_cast<int32_t>(entry & 0xFF), row = static_cast<int32_t>((entry >> 8) & 0xFF);
    const auto tolerance = static_cast<int32_t>((entry >> 16) & 0xFF);
    // A wrong tap starts the sequence over and is not itself tried as the first step.
    if (std::abs(cellX - column) > tolerance || std::abs(cellY - row) > tolerance) {
        g_TapStep = 0;
        return false;
    }
    if (++g_TapStep < length)
        return false;
    g_TapStep = 0;
    return true;
}

// The menu's input on a release of the left button this frame.
void MenuInput()
{
    if (IO_Button_Released(LEFT_BUTTON, 0) == 0)
        return;
    int32_t px = 0, py = 0;
    PointerPosition(&px, &py);
    uint32_t flags = static_cast<uint32_t>(g_DebugFlags);
    if ((flags & OVERLAY_MENU_OPEN) == 0) {
        if (TapSequence(px, py, g_OverlayOpenTaps, OVERLAY_OPEN_TAPS))
            flags |= OVERLAY_MENU_OPEN;
    } else {
        const int32_t base = GR_Window_GetBaseWidth();
        if (px > base - 80 && px < base - 16 && py >= 81 && py < 96) {
            // Closing also locks the toggles again, so the taps are needed anew; the FPS and audio
            // displays stay as they were set.
            flags &= ~(OVERLAY_MENU_OPEN | OVERLAY_TOGGLES_UNLOCKED);
        } else if ((flags & OVERLAY_TOGGLES_UNLOCKED) != 0) {
            if (px >= 11 && px < 74 && py >= 11 && py < 26)
                flags ^= OVERLAY_FPS;
            else if (px >= 11 && px < 74 && py >= 31 && py < 46)
                flags ^= OVERLAY_AUDIO;
        } else if (TapSequence(px, py, g_OverlayToggleTaps, OVERLAY_TOGGLE_TAPS)) {
            flags |= OVERLAY_TOGGLES_UNLOCKED;
        }
    }
    // The other bits of g_DebugFlags pass through unchanged.
    g_DebugFlags = static_cast<int32_t>(flags);
}

// Frame time and rates at the end of the scene. The delivered rate needs two scene ends; until
// then it stays 0.
void TakeFrameTime()
{
    FrameProfile& p = g_FrameProfile;
    // The first marker is "Total". Its length is in microseconds: 20000 gives 50 frames per
    // second. With a length of 0 the previous rate stays, which also avoids dividing by zero.
    const uint64_t t = p.count > 0 ? p.markers[0].end - p.markers[0].start : 0;
    if (t > 0)
        p.realFps = 1000000.0f / static_cast<float>(t);
    const uint64_t now = Now();
    // This rate spans from one scene end to the next, so it includes waiting and whatever else
    // happens between frames, unlike realFps.
    if (p.lastSceneEnd != 0 && now > p.lastSceneEnd)
        p.deliveredFps = 1000000.0f / static_cast<float>(now - p.lastSceneEnd);
    p.lastSceneEnd = now;
}
} // namespace

// Returns the first step of the series 25165824, 75497472, 226492416 and so on that is not below
// the largest counter: 30000000 bytes give 75497472. Growing in steps of three keeps the bar from
// rescaling with every small change. No counters give the first step.
double GR_DebugOverlay_MemoryScale(const uint64_t* counters, int32_t count)
{
    const uint64_t largest = count > 0 ? *std::max_element(counters, counters + count) : 0;
    double scale = MEMORY_SCALE_START;
    while (scale < static_cast<double>(largest))
        scale *= 3;
    return scale;
}

// Draws the audio display when set; it is handed only the audio bits of the debug flags.
void (*g_AudioOverlayDraw)(uint32_t flags) = nullptr;

void GR_Debug_FillRect(float x1, float y1, float x2, float y2, uint32_t colour)
{
    Quad(x1, y1, x2, y2, 0.5f, colour);
}

void GR_DebugOverlay_Init()
{
    g_FrameProfile.depth = 0;
    g_FrameProfile.deliveredFps = 0.0f;
    g_FrameProfile.lastSceneEnd = 0;
    g_FrameProfile.initialised = false;
}

void GR_Profile_BeginFrame()
{
    FrameProfile& p = g_FrameProfile;
    // Has to be set before "Total" is opened below, because GR_Profile_BeginMarker calls back here
    // while it is false.
    p.initialised = true;
    p.depth = 0;
    p.frameStart = Now();
    p.count = 0;
    GR_D3D_ResetTextureSwapCount();
    // The batch counter is not reset here; its value is remembered so that the overlay can show
    // the difference for this frame.
    p.batchesAtStart = g_BatchStatistics.drawCalls;
    ++g_RenderFrameNumber;
    GR_Profile_BeginMarker(TOTAL_COLOUR, "Total");
}

// Opens a marker inside the one opened last, starting a frame first if none is running. Once
// PROFILE_MAX_MARKERS have been recorded, further ones are dropped.
void GR_Profile_BeginMarker(uint32_t colour, const char* name)
{
    FrameProfile& p = g_FrameProfile;
    if (!p.initialised)
        GR_Profile_BeginFrame();
    if (p.count >= PROFILE_MAX_MARKERS)
        return;
    ProfileMarker& marker = p.markers[p.count++];
    p.open[p.depth++] = &marker;
    marker.start = Now();
    // Until it is ended, a marker has no length.
    marker.end = marker.start;
    marker.colour = colour;
    marker.name = name;
}

// Closes the marker opened last; with none open it does nothing.
void GR_Profile_EndMarker()
{
    FrameProfile& p = g_FrameProfile;
    if (p.depth > 0)
        p.open[--p.depth]->end = Now();
}

// Saves the states and matrices in use, then sets up flat drawing in back buffer pixels with the
// origin at the top left and y downwards.
void GR_DebugOverlay_Begin()
{
    OverlaySaved& saved = g_OverlaySaved;
    RenderStateManager& states = g_RenderStateManager;
    states.PushStates();
    saved.ztest = states.GetRenderState(RS_ZTEST);
    saved.cull = states.GetRenderState(RS_CULL);
    saved.fog = states.GetRenderState(RS_FOG);
    saved.lighting = states.GetRenderState(RS_LIGHTING);
    GR_D3D_GetMatrix(MATRIX_WORLD, saved.world);
    GR_D3D_GetMatrix(MATRIX_VIEW, saved.view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, saved.projection);

    // At least 1, since both sizes are divisors below.
    const int32_t w = std::max(GR_Display_GetBackBufferWidth(), 1), h = std::max(GR_Display_GetBackBufferHeight(), 1);
    Matrix world, view, projection;
    Matrix::SetIdentity(world);
    Matrix::SetIdentity(view);
    // The projection is centred, so half the size is subtracted to bring pixel (0, 0) to the top
    // left corner: for 1920 x 1080 the shifts are about -960 and -540.
    view.m[12] = static_cast<float>(-(w / 2)) - 1.0f / static_cast<float>(w);
    view.m[13] = static_cast<float>(-(h / 2)) + 1.0f / static_cast<float>(h);
    // Places the overlay's small z values about midway between the near plane at 1 and the far
    // plane at 32000.
    view.m[14] = 16000.0f;
    Matrix::SetOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    GR_D3D_SetMatrices(&world, &view, &projection);
    states.SetRenderState(RS_CULL, 0);
    states.SetRenderState(RS_ZTEST, 0);
    states.SetRenderState(RS_LIGHTING, 0);
    states.SetRenderState(RS_FOG, 0);
    states.SetRenderState(RS_BLEND, 1);
}

void GR_DebugOverlay_End()
{
    // Queued overlay vertices must be drawn while the overlay's states and matrices still apply.
    GR_D3D_Flush();
    OverlaySaved& saved = g_OverlaySaved;
    RenderStateManager& states = g_RenderStateManager;
    states.SetRenderState(RS_CULL, saved.cull);
    states.SetRenderState(RS_ZTEST, saved.ztest);
    states.SetRenderState(RS_LIGHTING, saved.lighting);
    states.SetRenderState(RS_FOG, saved.fog);
    states.SetRenderState(RS_BLEND, 1);
    GR_D3D_SetMatrices(&saved.world, &saved.view, &saved.projection);
    states.PopStates();
}

// Finishes the frame's profile and draws what the flags ask for. Timing and input come before the
// early returns, so the opening taps work while nothing is shown. Every way out clears
// initialised, which makes the next marker or draw begin a new frame.
void GR_DebugOverlay_Draw()
{
    FrameProfile& p = g_FrameProfile;
    if (!p.initialised)
        GR_Profile_BeginFrame();
    // Markers still open end with the scene; "Total" is the outermost.
    while (p.depth > 0)
        GR_Profile_EndMarker();
    TakeFrameTime();
    MenuInput();
    // Read after MenuInput, so a tap that changes a flag takes effect in this same frame.
    const uint32_t flags = static_cast<uint32_t>(g_DebugFlags);
    // Without an audio drawer this is 0, and the call further down needs no null test of its own.
    const uint32_t audio = g_AudioOverlayDraw != nullptr ? flags & (OVERLAY_AUDIO | OVERLAY_AUDIO_SYNC) : 0;
    if ((flags & (OVERLAY_FPS | OVERLAY_MENU_OPEN)) == 0 && audio == 0) {
        p.initialised = false;
        return;
    }
    if (GR_D3D_GetDevice() == nullptr) {
        p.initialised = false;
        return;
    }

    GR_DebugOverlay_Begin();
    if ((flags & OVERLAY_FPS) != 0) {
        DrawProfile();
        DrawMemoryBar();
        GR_Debug_DrawTextOutlined(0, 0, 0xFF000000u, WHITE, "%dfps\t\t(%d)(%d)", static_cast<int32_t>(p.deliveredFps),
                                  static_cast<int32_t>(GR_D3D_TextureSwapCount()),
                                  static_cast<int32_t>(g_BatchStatistics.drawCalls - p.batchesAtStart));
    }
    // Audio comes after the bars and the menu last, so that with depth testing off the menu lies
    // on top.
    if (audio != 0)
        g_AudioOverlayDraw(audio);
    if ((flags & OVERLAY_MENU_OPEN) != 0)
        DrawMenu(flags);
    GR_DebugOverlay_End();
    p.initialised = false;
}
