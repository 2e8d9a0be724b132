/*
 * Draws one frame of the current room, from the Pre-Draw events on the window to the cursor on
 * top. Draw_Room has the views moved, draws the room through each visible one (or once as a whole)
 * into the application surface or straight into the window, then runs Post-Draw, the surface copy
 * and the GUI. Room_UpdateViews must come before the views are drawn, as it sets their positions
 * and the view scale that DrawView applies to the ports. That scale is held at 1 during the
 * Pre-Draw and Post-Draw passes.
 */
#include "Files/Graphics/Graphics_RoomDraw.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_LayerDraw.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_State.h"

#include <algorithm>
#include <cmath>

bool g_DrawingGUI = false;

namespace {
constexpr int32_t kDrawGUI = 64;
constexpr int32_t kDrawBegin = 72;
constexpr int32_t kDrawEnd = 73;
constexpr int32_t kDrawGUIBegin = 74;
constexpr int32_t kDrawGUIEnd = 75;
constexpr int32_t kPreDraw = 76;
constexpr int32_t kPostDraw = 77;
constexpr uint32_t kProfileRoom = 12;
constexpr uint32_t kProfileRoomView = 13;
constexpr int32_t kViewCount = 8;
// A followed target from this value up is looked up as an instance id, a lower one as an object.
constexpr int32_t kFirstInstanceId = 100000;

float s_viewScaleX = 1.0f, s_viewScaleY = 1.0f;

// Changes the local scale and the window code's copy together; setting the two variables directly
// would leave the window with the old port scale.
void SetViewScale(float x, float y)
{
    s_viewScaleX = x;
    s_viewScaleY = y;
    GR_Window_SetPortScale(x, y);
}

int32_t WindowWidth()
{
    return GR_Display_GetBackBufferWidth();
}

int32_t WindowHeight()
{
    return GR_Display_GetBackBufferHeight();
}

// The 2D view of a rectangle: through the default camera in games with layers.
void SetRoomView(float x, float y, float width, float height)
{
    if (Runner_IsNewerGame())
        GR_Camera_SetDefaultView(x, y, width, height, 0);
    else
        GR_SetView2D(x, y, width, height, 0);
}

ViewAreaBounds WindowRect()
{
    return {0, 0, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight())};
}

// The instance an old-style view follows: an object's first live instance, or an instance by id.
CInstance* FollowedInstance(int32_t object)
{
    if (object >= kFirstInstanceId) {
        auto* instance = static_cast<CInstance*>(Instance_FindByID(object));
        return instance != nullptr && (instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0 ? instance : nullptr;
    }
    const CObject* data = Object_Data(object);
    if (data == nullptr)
        return nullptr;
    for (auto* node = data->m_instances.Head(); node != nullptr; node = node->next)
        if ((node->value->m_instanceFlags & INSTANCE_SKIP_MASK) == 0)
            return node->value;
    return nullptr;
}

// One axis of an old-style view's follow: kept within the border, clamped to the room, speed-limited.
float FollowAxis(float view, float size, int32_t border, int32_t speed, float target, int32_t roomSize)
{
    const auto b = static_cast<float>(border);
    float n = view;
    // The view moves only when the target comes closer to an edge than the border. With view 0,
    // size 640 and border 200, a target at 500 needs 700, so n becomes 500 + 200 - 640 = 60; a
    // target at 300 moves nothing.
    if (size > 2 * b) {
        if (view > target - b)
            n = target - b;
        else if (target + b > view + size)
            n = target + b - size;
    } else {
        // Borders that take up the whole view leave no free zone between them, so the target is
        // centred instead.
        n = target - size * 0.5f;
    }
    // The far edge is clamped last and so wins over the 0 limit: a view of 640 in a room of 500
    // gives n = -140 before the speed limit.
    n = std::max(0.0f, n);
    if (n + size > static_cast<float>(roomSize))
        n = static_cast<float>(roomSize) - size;
    // A negative speed means no limit and the view jumps to n. Speed 0 holds it still, and speed 5
    // with view 0 and n = 60 gives 5 this frame. The room clamp above is limited too, so a view
    // outside the room comes back at the same pace.
    if (speed >= 0) {
        const auto s = static_cast<float>(speed);
        if (view > n && view - n > s)
            n = view - s;
        if (n > view && n - view > s)
            n = view + s;
    }
    return n;
}

void FollowInstance(const CRoom* room, RoomView& view)
{
    CInstance* instance = FollowedInstance(view.object);
    // With nobody to follow, the view stays where it was.
    if (instance == nullptr)
        return;
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(true);
    // Whole-pixel targets keep the view from creeping with fractions of a pixel: 10.7 counts as
    // 10.
    const float tx = std::floor(instance->m_x), ty = std::floor(instance->m_y);
    const float nx = FollowAxis(view.xview, view.wview, view.hborder, view.hspeed, tx, room->m_width);
    const float ny = FollowAxis(view.yview, view.hview, view.vborder, view.vspeed, ty, room->m_height);
    view.xview = nx;
    view.yview = ny;
}

// Draws one visible view into its port (or its surface) through its camera.
void DrawView(CRoom* room, int32_t index)
{
    RoomView& view = room->m_views[static_cast<size_t>(index)];
    const bool extended = Runner_IsNewerGame();
    bool onSurface = false;
    // The scaled port is cut down to whole pixels: a width of 333 at scale 1.5 is 499.5 and
    // becomes 499.
    int32_t port[4] = {static_cast<int32_t>(static_cast<float>(view.xport) * s_viewScaleX),
                       static_cast<int32_t>(static_cast<float>(view.yport) * s_viewScaleY),
                       static_cast<int32_t>(static_cast<float>(view.wport) * s_viewScaleX),
                       static_cast<int32_t>(static_cast<float>(view.hport) * s_viewScaleY)};
    if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
        // Flushed before the target changes, so that what is queued so far goes to the old target.
        GR_D3D_Flush();
        if (extended)
            g_CameraManager.SetActiveCamera(view.cameraId);
        onSurface = GR_Surface_SetTarget(0, view.surfaceId);
        if (onSurface) {
            // A view on its own surface fills all of it, without port position or view scale. If
            // the target could not be set, the scaled port stays in use.
            port[0] = port[1] = 0;
            port[2] = GR_Surface_GetWidth(view.surfaceId);
            port[3] = GR_Surface_GetHeight(view.surfaceId);
        }
    }
    GR_SetViewport(port[0], port[1], port[2], port[3]);
    if (extended) {
        g_CameraManager.SetActiveCamera(view.cameraId);
        // Without a camera neither the begin script nor new matrices are applied, and the room is
        // drawn with the view already in force.
        if (CCamera* camera = g_CameraManager.GetActiveCamera()) {
            camera->RunBeginScript();
            camera->ApplyMatrices();
        }
    } else {
        GR_SetView2D(view.xview, view.yview, view.wview, view.hview, view.angle);
    }
    Draw_RoomView(GR_GetViewAreaBounds());
    if (extended) {
        // Selected again because the room's events have run since: the end script must belong to
        // this view's camera, whichever one they left active.
        g_CameraManager.SetActiveCamera(view.cameraId);
        if (CCamera* camera = g_CameraManager.GetActiveCamera())
            camera->RunEndScript();
        g_CameraManager.SetActiveCamera(-1);
    }
    // Reset only after a successful set, or the surface stack would lose an entry that belongs to
    // the caller.
    if (onSurface)
        GR_Surface_ResetTarget();
}

void DrawViews(CRoom* room, int32_t surfaceWidth, int32_t surfaceHeight)
{
    // Without views the room is drawn once, stretched to the whole target; with no room at all the
    // view is 0 by 0 but the draw passes still run.
    if (room == nullptr || !room->m_viewsEnabled) {
        g_GameGlobals.viewCurrent = 0;
        GR_D3D_Flush();
        GR_SetViewport(0, 0, surfaceWidth, surfaceHeight);
        const float width = room != nullptr ? static_cast<float>(room->m_width) : 0.0f;
        const float height = room != nullptr ? static_cast<float>(room->m_height) : 0.0f;
        SetRoomView(0, 0, width, height);
        Draw_RoomView(GR_GetViewAreaBounds());
        return;
    }
    // Cleared once before the loop, since clearing per view would wipe the views drawn earlier.
    if (room->m_clearWindow)
        GR_Draw_Clear(GR_Window_GetColour());
    // Read once and set again for every index, so that each port is placed with the same scale
    // even if the events of an earlier view changed it.
    const float scaleX = s_viewScaleX, scaleY = s_viewScaleY;
    for (int32_t i = 0; i < kViewCount; ++i) {
        g_GameGlobals.viewCurrent = i;
        SetViewScale(scaleX, scaleY);
        if (room->m_views[static_cast<size_t>(i)].visible)
            DrawView(room, i);
    }
    GR_D3D_Flush();
}

// The room paints every pixel of the window itself before anything draws over the window-colour
// clear: drawn once over the whole window in its colour, or, in games without camera scripts that
// could draw in between, behind views that clear the window to the same colour again.
bool RoomRepaintsWindow(const CRoom* room)
{
    if (room == nullptr || !room->m_clearDisplay)
        return false;
    if (!room->m_viewsEnabled)
        return room->m_showColour;
    return room->m_clearWindow && !Runner_IsNewerGame();
}

void DrawGUI()
{
    g_DrawingGUI = true;
    // The order matters: the GUI transform changes the view, the bounds are invalidated, and only
    // then are they read, so that the three passes get the GUI's area and not that of the last
    // view.
    GR_SetViewport(0, 0, WindowWidth(), WindowHeight());
    GR_GUI_ApplyTransform();
    GR_InvalidateWorldViewBounds();
    const ViewAreaBounds bounds = GR_GetViewAreaBounds();
    Draw_LayerEventPass(bounds, EVENT_DRAW, kDrawGUIBegin);
    Draw_LayerEventPass(bounds, EVENT_DRAW, kDrawGUI);
    Draw_LayerEventPass(bounds, EVENT_DRAW, kDrawGUIEnd);
    g_DrawingGUI = false;
}
// The cursor sprite in window pixels at the mouse, one frame per drawn frame, never culled.
void DrawCursor()
{
    CSprite* sprite = Sprite_Data(g_GameGlobals.cursorSprite);
    if (sprite == nullptr)
        return;
    // Moves the window's centre to the origin: in a 1280 by 720 window the translation is (-640,
    // -360). Only the view matrix is replaced here; the projection is left as it stands.
    Matrix view;
    Matrix::SetIdentity(view);
    view.m[12] = -static_cast<float>(WindowWidth()) * 0.5f;
    view.m[13] = -static_cast<float>(WindowHeight()) * 0.5f;
    view.m[14] = 16000.0f;
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    // Switched off just for this sprite and put back after the flush, so that the next frame's
    // drawing sees the value it had.
    const bool orthographic = g_OrthographicView;
    g_OrthographicView = false;
    const GraphicsRunnerHooks& runner = g_GraphicsRunnerHooks;
    const int64_t frame = runner.frameCount != nullptr ? runner.frameCount() : 0;
    Sprite_Draw(*sprite, static_cast<float>(frame), static_cast<float>(GR_Window_GetMouseX()),
                static_cast<float>(GR_Window_GetMouseY()), 1, 1, 0, 0xFFFFFF, 1);
    GR_D3D_Flush();
    g_OrthographicView = orthographic;
}
} // namespace

void Draw_Room()
{
    ProfilerScope scope(PROFILE_SECTION, kProfileRoom);
    CRoom* room = Run_CurrentRoom;
    const int32_t windowWidth = WindowWidth(), windowHeight = WindowHeight();
    host::GpuDevice* device = GR_D3D_GetDevice();
    // With no device the surface is -1, which also makes onSurface false and sends everything down
    // the window path.
    const int32_t surface = device != nullptr ? GR_AppSurface_Prepare(windowWidth, windowHeight) : -1;
    if (device != nullptr)
        GR_AppSurface_TellBackBufferKept(*device);
    // A surface that would only be copied whole over the window is skipped: the room is drawn where
    // the copy would have put it.
    const bool onSurface = surface >= 0 && !GR_AppSurface_CanDrawStraight(surface, windowWidth, windowHeight);

    GR_SetViewport(0, 0, windowWidth, windowHeight);
    const ViewAreaBounds window = WindowRect();
    SetRoomView(0, 0, window.right, window.bottom);
    SetViewScale(1.0f, 1.0f);

    const bool clearDisplay = room != nullptr && room->m_clearDisplay;
    const bool cleared = Draw_PreDrawPass(window, EVENT_DRAW, kPreDraw, clearDisplay);
    bool clearLater = false;
    // No Pre-Draw event ran, so the window is still uncleared. With a surface the clear can wait
    // until the room is finished; without one it must happen now, before the room is drawn on the
    // window, unless the room paints over it anyway.
    if (clearDisplay && !cleared) {
        if (onSurface)
            clearLater = true;
        else if (!RoomRepaintsWindow(room))
            GR_Draw_Clear(GR_Window_GetColour());
    }
    const bool targetSet = onSurface && GR_Surface_SetTarget(0, surface);
    Room_UpdateViews();
    // Only rooms without layers need their tiles sorted, and it has to be done before DrawViews
    // reaches their contents.
    if (room != nullptr && CLayerManager::LayerCount(room) == 0)
        CRoom::SortTiles(room);

    int32_t surfaceWidth = windowWidth, surfaceHeight = windowHeight;
    // If setting the target failed, the room goes to the window and keeps the window's size.
    if (targetSet) {
        surfaceWidth = GR_Surface_GetWidth(surface);
        surfaceHeight = GR_Surface_GetHeight(surface);
    }
    DrawViews(room, surfaceWidth, surfaceHeight);
    if (targetSet)
        GR_Surface_ResetTarget();

    GR_SetViewport(0, 0, windowWidth, windowHeight);
    GR_SetView2D(0, 0, window.right, window.bottom, 0);
    // Read after Room_UpdateViews, so this is the current frame's scale; it is put back once
    // Post-Draw is over.
    const float scaleX = s_viewScaleX, scaleY = s_viewScaleY;
    SetViewScale(1.0f, 1.0f);
    const bool keepAspect = (g_GeneralSettings.flags & GEN8_FLAG_KEEP_ASPECT) != 0;
    // The target has been reset, so this clears the window and not the surface, and it comes
    // before Post-Draw so that what those events draw is kept. Where the surface will cover the
    // window, the colour need not be cleared.
    if (clearLater) {
        // Depth and stencil are cleared all the same: they wait for a draw that tests them.
        const bool covered = GR_AppSurface_CoversWindow(surface, windowWidth, windowHeight, keepAspect);
        GR_D3D_Clear(GR_Window_GetColour(), 1.0f, 0, covered ? 6 : 7);
    }
    Draw_LayerEventPass(window, EVENT_DRAW, kPostDraw);

    // The targets set here have been reset by now, so any left over came from the events.
    // Returning early skips the surface copy, the GUI and the cursor for this frame.
    if (GR_Surface_StackDepth() != 0) {
        // What a script left set goes, so that the next frame starts from the window again.
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_ResetTarget();
        g_GameGlobals.viewCurrent = 0;
        KKError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }
    SetViewScale(scaleX, scaleY);
    if (Runner_IsNewerGame())
        GR_SetDepth(0);
    // A room drawn straight is already on the window and needs no copy.
    if (onSurface && g_AppSurface.drawEnabled)
        GR_DrawAppSurface(surface, 0, 0, windowWidth, windowHeight, keepAspect, true);
    DrawGUI();
    DrawCursor();
    g_GameGlobals.viewCurrent = 0;
}

void Draw_RoomView(const ViewAreaBounds& view)
{
    ProfilerScope scope(PROFILE_SECTION, kProfileRoomView);
    CRoom* room = Run_CurrentRoom;
    GR_SetViewAreaBounds(view);
    GR_InvalidateWorldViewBounds();
    if (room != nullptr) {
        // With clearDisplay alone the final mask is 6, with showColour it is 7, and with neither
        // there is no clear. The room colour gets full alpha: 0x336699 becomes 0xFF336699.
        int32_t flags = room->m_clearDisplay ? 2 : 0;
        uint32_t colour = 0;
        if (room->m_showColour) {
            flags |= 1;
            colour = room->m_colour | 0xFF000000u;
        }
        if (flags != 0)
            GR_D3D_Clear(colour, 1.0f, 0, flags | 6);
    }
    Draw_LayerEventPass(view, EVENT_DRAW, kDrawBegin);
    if (room != nullptr && CLayerManager::LayerCount(room) > 0)
        Draw_RoomLayers(view);
    else
        Draw_RoomWithoutLayers(view);
    Draw_LayerEventPass(view, EVENT_DRAW, kDrawEnd);
}

void Room_UpdateViews()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // The ports are dropped but the scale is left alone, so a room without views keeps the 1 that
    // Draw_Room set before.
    if (!room->m_viewsEnabled) {
        for (int32_t i = 0; i < kViewCount; ++i)
            GR_Window_ClearPort(i);
        return;
    }
    // Moving the views is a loop of its own: all cameras have been updated before the first port
    // is read below, so changes they make to any view still count this frame.
    for (int32_t i = 0; i < kViewCount; ++i) {
        RoomView& view = room->m_views[static_cast<size_t>(i)];
        if (!view.visible)
            continue;
        if (!Runner_IsNewerGame()) {
            FollowInstance(room, view);
        } else if (view.cameraId != -1) {
            // Set around the update so that code run by the camera sees the index of its own view.
            g_GameGlobals.viewCurrent = i;
            if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId))
                camera->Update();
            g_GameGlobals.viewCurrent = 0;
        }
    }
    // Seeded the wrong way round so that the first visible view replaces all four values.
    float minX = 999999, maxX = -999999, minY = 999999, maxY = -999999;
    for (int32_t i = 0; i < kViewCount; ++i) {
        GR_Window_ClearPort(i);
        const RoomView& view = room->m_views[static_cast<size_t>(i)];
        if (!view.visible)
            continue;
        const auto x = static_cast<float>(view.xport), y = static_cast<float>(view.yport);
        const auto w = static_cast<float>(view.wport), h = static_cast<float>(view.hport);
        GR_Window_SetPort(i, x, y, w, h, view.xview, view.yview, view.wview, view.hview, view.angle, view.surfaceId,
                          view.cameraId);
        minX = std::min(minX, x), maxX = std::max(maxX, x + w);
        minY = std::min(minY, y), maxY = std::max(maxY, y + h);
    }
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    // Fits the area spanned by the visible ports to the application surface. Ports of 320 by 240
    // at (0, 0) and (320, 0) span 640 by 240, so a surface of 1280 by 480 gives a scale of 2 on
    // both axes.
    SetViewScale(static_cast<float>(width) / (maxX - minX), static_cast<float>(height) / (maxY - minY));
}

void Room_ComputeViewExtents()
{
    const CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    int32_t width = room->m_width, height = room->m_height;
    if (room->m_viewsEnabled) {
        // The smallest size asked for, also used when no view is visible. A port at 640 with width
        // 320 raises the width to 960.
        width = height = 8;
        for (const RoomView& view : room->m_views)
            if (view.visible) {
                width = std::max(width, view.xport + view.wport);
                height = std::max(height, view.yport + view.hport);
            }
    }
    // Never larger than the back buffer, and the screen size is set only when it differs from the
    // present base size.
    width = std::min(width, WindowWidth());
    height = std::min(height, WindowHeight());
    if (width != GR_Window_GetBaseWidth() || height != GR_Window_GetBaseHeight())
        GR_SetScreenSize(width, height);
}
