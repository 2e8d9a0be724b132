#include "Files/Graphics/Graphics_DebugOverlay.h"

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Support_States.h"
#include "Files/Graphics/Graphics_Support_Vertices.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Run/Run_Main_Clock.h"
#include "Zorvane_CommandLine.h"

FrameProfile g_FrameProfile;

namespace {
constexpr uint32_t TOTAL_COLOUR = 0xFF000080u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t MENU_BACKDROP = 0xC0000000u;
constexpr uint32_t FLAG_MENU = 1;
constexpr uint32_t FLAG_FPS = 2;
constexpr float BAR_TOP = 10.0f, BAR_BOTTOM = 20.0f, LINE_TOP = 8.0f;
constexpr float MENU_HEIGHT = 100.0f;

// The render states the overlay changes.
constexpr uint32_t RS_ZTEST = 1, RS_CULL = 8, RS_BLEND = 12, RS_FOG = 13, RS_LIGHTING = 21;

uint64_t Now()
{
    return static_cast<uint64_t>(Run_Time());
}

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

void DrawProfile()
{
    if (g_DebugLink.paused)
        return;
    const FrameProfile& p = g_FrameProfile;
    const auto base = static_cast<float>(GR_Window_GetBaseWidth());
    const auto at = [&](uint64_t time) {
        return static_cast<float>(static_cast<double>(time - p.frameStart) / PROFILE_BAR_SCALE) * base;
    };
    for (int32_t i = 0; i < p.count; ++i) {
        const ProfileMarker& marker = p.markers[i];
        Quad(at(marker.start), BAR_TOP, at(marker.end), BAR_BOTTOM, 0.5f, marker.colour);
    }
    ColourVertex* v = AllocColourVertices(PR_LINELIST, 10);
    if (v == nullptr)
        return;
    const int32_t quarter = GR_Window_GetBaseWidth() / 4;
    for (int32_t i = 0; i < 5; ++i) {
        const auto x = static_cast<float>(quarter * i);
        v[2 * i] = {x, LINE_TOP, 0.4f, WHITE};
        v[2 * i + 1] = {x, BAR_BOTTOM, 0.4f, WHITE};
    }
}

void DrawMenu()
{
    Quad(0, 0, static_cast<float>(GR_Window_GetBaseWidth()), MENU_HEIGHT, 0.0f, MENU_BACKDROP);
}

// Frame time and rates at the end of the scene: the real rate is kept for the next frame's line.
void TakeFrameTime()
{
    FrameProfile& p = g_FrameProfile;
    const uint64_t t = p.count > 0 ? p.markers[0].end - p.markers[0].start : 0;
    if (t > 0)
        p.realFps = 1000000.0f / static_cast<float>(t);
    ++p.overlayFrames;
}
} // namespace

void GR_DebugOverlay_Init()
{
    g_FrameProfile.depth = 0;
    g_FrameProfile.initialised = false;
}

void GR_Profile_BeginFrame()
{
    FrameProfile& p = g_FrameProfile;
    p.initialised = true;
    p.depth = 0;
    p.frameStart = Now();
    p.count = 0;
    p.textureBinds = 0;
    p.batchesAtStart = g_BatchStatistics.drawCalls;
    ++g_RenderFrameNumber;
    GR_Profile_BeginMarker(TOTAL_COLOUR, "Total");
}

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
    marker.end = marker.start;
    marker.colour = colour;
    marker.name = name;
}

void GR_Profile_EndMarker()
{
    FrameProfile& p = g_FrameProfile;
    if (p.depth > 0)
        p.open[--p.depth]->end = Now();
}

void GR_DebugOverlay_Draw()
{
    FrameProfile& p = g_FrameProfile;
    if (!p.initialised)
        GR_Profile_BeginFrame();
    // Markers still open end with the scene; "Total" is the outermost.
    while (p.depth > 0)
        GR_Profile_EndMarker();
    TakeFrameTime();
    const uint32_t flags = static_cast<uint32_t>(g_DebugFlags);
    if ((flags & (FLAG_FPS | FLAG_MENU)) == 0 || GR_D3D_GetDevice() == nullptr) {
        p.initialised = false;
        return;
    }

    RenderStateManager& states = g_RenderStateManager;
    states.PushStates();
    const uint32_t ztest = states.GetRenderState(RS_ZTEST), cull = states.GetRenderState(RS_CULL);
    const uint32_t fog = states.GetRenderState(RS_FOG), lighting = states.GetRenderState(RS_LIGHTING);
    Matrix savedWorld, savedView, savedProjection;
    GR_D3D_GetMatrix(MATRIX_WORLD, savedWorld);
    GR_D3D_GetMatrix(MATRIX_VIEW, savedView);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, savedProjection);

    const int32_t w = GR_Display_GetBackBufferWidth(), h = GR_Display_GetBackBufferHeight();
    Matrix world, view, projection;
    Matrix::SetIdentity(world);
    Matrix::SetIdentity(view);
    view.m[12] = static_cast<float>(-(w / 2)) - 1.0f / static_cast<float>(w);
    view.m[13] = static_cast<float>(-(h / 2)) + 1.0f / static_cast<float>(h);
    view.m[14] = 16000.0f;
    Matrix::SetOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    GR_D3D_SetMatrices(&world, &view, &projection);
    states.SetRenderState(RS_CULL, 0);
    states.SetRenderState(RS_ZTEST, 0);
    states.SetRenderState(RS_LIGHTING, 0);
    states.SetRenderState(RS_FOG, 0);
    states.SetRenderState(RS_BLEND, 1);

    if ((flags & FLAG_FPS) != 0)
        DrawProfile();
    if ((flags & FLAG_MENU) != 0)
        DrawMenu();
    GR_D3D_Flush();

    states.SetRenderState(RS_CULL, cull);
    states.SetRenderState(RS_ZTEST, ztest);
    states.SetRenderState(RS_LIGHTING, lighting);
    states.SetRenderState(RS_FOG, fog);
    states.SetRenderState(RS_BLEND, 1);
    GR_D3D_SetMatrices(&savedWorld, &savedView, &savedProjection);
    states.PopStates();
    p.initialised = false;
}

void GR_DebugOverlay_Shutdown() {}
