// Window, application surface, view ports and room coordinates.

#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"

#include <cmath>

namespace {
// Pi / 180 cut to nine decimals, so 90 degrees becomes 1.57079628 radians.
constexpr double kRadiansPerDegree = 0.017453292;
constexpr int32_t kRoomViews = 8;

// Indexed by view number. Resetting or clearing a port only drops inUse and leaves the old
// geometry behind, so test inUse before reading any other field.
WindowPort s_ports[GR_WINDOW_PORTS] = {};
int32_t s_portCount = 0;
float s_portScaleX = 1.0f, s_portScaleY = 1.0f;

// The application surface's size while it is in use; false otherwise.
bool AppSurfaceSize(float* width, float* height)
{
    const int32_t id = GR_Surface_GetApplicationSurface();
    const int32_t w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
    // Both sides must be above zero because callers divide by them to get an aspect ratio. On
    // false the outputs are left as the caller set them.
    if (!g_AppSurface.inUse || w <= 0 || h <= 0)
        return false;
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
    return true;
}

bool Letterboxed()
{
    return (g_GeneralSettings.flags & GEN8_FLAG_KEEP_ASPECT) != 0;
}

// Round to the nearest integer, ties to the even one.
int32_t Round(double value)
{
    // nearbyint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5 gives
    // 4.
    return static_cast<int32_t>(std::nearbyint(value));
}

// True when the value truncates to an int32_t (false for infinities and NaN).
bool FitsInt32(float value)
{
    // The upper bound is exclusive because 2147483647 has no exact float; the nearest one is
    // 2147483648, which is already too large. NaN fails both comparisons.
    return value >= -2147483648.0f && value < 2147483648.0f;
}

bool PortUsable(int32_t view)
{
    return view >= 0 && view < GR_WINDOW_PORTS && s_ports[view].inUse;
}

// A port that room points can be mapped onto: drawn, with a view of some size.
bool PortMapsRoom(int32_t view)
{
    // FromViewCoords divides by the view size, hence the test for zero here.
    return PortUsable(view) && s_ports[view].viewWidth != 0 && s_ports[view].viewHeight != 0;
}

// A window point on the application surface, as the ports are laid out.
void WindowToSurface(int32_t windowX, int32_t windowY, int32_t* x, int32_t* y)
{
    // Takes off the letterbox bar, scales the shown area up or down to the surface, then divides
    // by the port scale. With a 1920x1080 window and a 640x480 surface the side bars are 240 wide
    // and 1440 pixels are shown, so window x 960 becomes (960 - 240) * 640 / 1440 = 320.
    int32_t offsetX = 0, offsetY = 0, clientWidth = 0, clientHeight = 0;
    GR_Window_GetLetterboxOffsets(&offsetX, &offsetY);
    GR_Window_GetMappingClientSize(&clientWidth, &clientHeight);
    float surfaceWidth = 0, surfaceHeight = 0;
    // Without a usable surface the client size stands in for it. The letterbox offsets are then 0
    // as well, so the scale comes out as 1.
    if (!AppSurfaceSize(&surfaceWidth, &surfaceHeight)) {
        surfaceWidth = static_cast<float>(clientWidth);
        surfaceHeight = static_cast<float>(clientHeight);
    }
    const int32_t shownWidth = clientWidth - 2 * offsetX, shownHeight = clientHeight - 2 * offsetY;
    const float scaleX = shownWidth > 0 ? surfaceWidth / static_cast<float>(shownWidth) : 1.0f;
    const float scaleY = shownHeight > 0 ? surfaceHeight / static_cast<float>(shownHeight) : 1.0f;
    *x = static_cast<int32_t>(scaleX / s_portScaleX * static_cast<float>(windowX - offsetX));
    *y = static_cast<int32_t>(scaleY / s_portScaleY * static_cast<float>(windowY - offsetY));
}

// The room views that take part in the mouse mapping: drawn this frame, one of the room's eight,
// visible, and not drawn into a surface of their own.
bool Qualifies(int32_t view)
{
    // The caller must have checked that Run_CurrentRoom is not null. The view number is compared
    // with kRoomViews before it indexes m_views, as there may be ports beyond the room's own
    // views.
    return s_ports[view].inUse && view < kRoomViews && Run_CurrentRoom->m_views[static_cast<size_t>(view)].visible &&
           s_ports[view].surfaceId == -1;
}

bool Holds(int32_t view, int32_t windowX, int32_t windowY, int32_t roomX, int32_t roomY)
{
    // Older games test the room point against the unrotated view rectangle, newer ones test the
    // surface point against the port rectangle. Both leave out the right and bottom edges, so of
    // two ports side by side only one holds a point on their shared border.
    const WindowPort& p = s_ports[view];
    if (!Runner_IsNewerGame())
        return p.viewX <= static_cast<float>(roomX) && static_cast<float>(roomX) < p.viewX + p.viewWidth &&
               p.viewY <= static_cast<float>(roomY) && static_cast<float>(roomY) < p.viewY + p.viewHeight;
    int32_t x = 0, y = 0;
    WindowToSurface(windowX, windowY, &x, &y);
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    return p.portX <= fx && fx < p.portX + p.portWidth && p.portY <= fy && fy < p.portY + p.portHeight;
}
} // namespace

void GR_Window_ResetPorts()
{
    g_AppSurface.enabled = true;
    g_AppSurface.inUse = true;
    for (WindowPort& port : s_ports)
        port.inUse = false;
    s_portCount = 0;
}

void GR_Window_SetPort(int32_t view, float portX, float portY, float portWidth, float portHeight, float viewX,
                       float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId, int32_t cameraId)
{
    if (view < 0 || view >= GR_WINDOW_PORTS)
        return;
    WindowPort& port = s_ports[view];
    // Has to be read before the assignment below sets inUse. Setting a port that is already in use
    // replaces it and leaves the count alone.
    if (!port.inUse)
        s_portCount++;
    port = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surfaceId, cameraId};
}

void GR_Window_ClearPort(int32_t view)
{
    // A port that is not in use is skipped, which keeps s_portCount equal to the number of inUse
    // flags when a view is cleared twice.
    if (view < 0 || view >= GR_WINDOW_PORTS || !s_ports[view].inUse)
        return;
    s_ports[view].inUse = false;
    s_portCount--;
}

int32_t GR_Window_PortCount()
{
    return s_portCount;
}

void GR_Window_SetPortScale(float x, float y)
{
    // WindowToSurface divides by both values, so they must not be zero; a scale of 2 halves the
    // surface coordinate.
    s_portScaleX = x;
    s_portScaleY = y;
}

void GR_Window_GetLetterboxOffsets(int32_t* x, int32_t* y)
{
    *x = *y = 0;
    float surfaceWidth = 0, surfaceHeight = 0;
    if (!Letterboxed() || !AppSurfaceSize(&surfaceWidth, &surfaceHeight))
        return;
    const float aspect = surfaceWidth / surfaceHeight;
    const auto W = static_cast<float>(GR_Display_GetBackBufferWidth());
    const auto H = static_cast<float>(GR_Display_GetBackBufferHeight());
    // A back buffer wider in shape than the surface gets bars left and right, otherwise above and
    // below, so at most one offset is non-zero. A 640x480 surface on 1080x1920 is shown 810 high,
    // giving y = (1920 - 810) / 2 = 555.
    if (H <= W / aspect)
        *x = static_cast<int32_t>((W - aspect * H) / 2);
    else
        *y = static_cast<int32_t>((H - surfaceHeight / surfaceWidth * W) / 2);
}

void GR_Window_GetAppSurfacePosition(float* x1, float* y1, float* x2, float* y2)
{
    const auto W = static_cast<float>(GR_Display_GetBackBufferWidth());
    const auto H = static_cast<float>(GR_Display_GetBackBufferHeight());
    *x1 = 0, *y1 = 0, *x2 = W, *y2 = H;
    float surfaceWidth = 0, surfaceHeight = 0;
    if (!Letterboxed() || !AppSurfaceSize(&surfaceWidth, &surfaceHeight))
        return;
    int32_t offsetX = 0, offsetY = 0;
    GR_Window_GetLetterboxOffsets(&offsetX, &offsetY);
    const float aspect = surfaceWidth / surfaceHeight;
    // This must stay the same test as in GR_Window_GetLetterboxOffsets, since it picks the offset
    // that was filled in there. On 1920x1080 with a 640x480 surface, x runs from 240 to 1440 + 240
    // = 1680, and y keeps the full height.
    if (H <= W / aspect) {
        *x1 = static_cast<float>(offsetX);
        *x2 = static_cast<float>(static_cast<int32_t>(aspect * H + static_cast<float>(offsetX)));
    } else {
        *y1 = static_cast<float>(offsetY);
        *y2 = static_cast<float>(static_cast<int32_t>(surfaceHeight / surfaceWidth * W + static_cast<float>(offsetY)));
    }
}

bool GR_Window_ToViewCoords(int32_t view, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    // The port size is a divisor below. Each false return comes before the outputs are written,
    // and GR_Window_ToRoomCoords relies on that to keep the result of an earlier view.
    if (!PortUsable(view) || s_ports[view].portWidth == 0 || s_ports[view].portHeight == 0)
        return false;
    const WindowPort& p = s_ports[view];
    int32_t px = 0, py = 0;
    WindowToSurface(windowX, windowY, &px, &py);
    px -= static_cast<int32_t>(p.portX);
    py -= static_cast<int32_t>(p.portY);
    if (Runner_IsNewerGame()) {
        // The port point in clip space, back into the room through the camera (its near plane for
        // a perspective one).
        CCamera* camera = g_CameraManager.GetCamera(p.cameraId);
        if (camera == nullptr)
            return false;
        // Must come before the matrix is read, so that pending camera changes are in it.
        camera->UpdateIfDirty();
        // Maps 0..portWidth onto -1..1: in a port 640 wide, px 0 gives -1 and px 320 gives 0. At
        // the centre of the port both values are 0 and the room point is just m[12], m[13].
        const float nx = 2.0f * static_cast<float>(px) / p.portWidth - 1.0f;
        const float ny = 2.0f * static_cast<float>(py) / p.portHeight - 1.0f;
        const float* m = camera->m_invViewProjection.m;
        *roomX = static_cast<int32_t>(m[0] * nx + m[4] * ny + m[12] + 0.5f);
        *roomY = static_cast<int32_t>(m[1] * nx + m[5] * ny + m[13] + 0.5f);
        return true;
    }
    // Scales port pixels to view units: with a port 640 wide and a view 320 wide, px 100 becomes
    // 50.
    const double fx = static_cast<double>(px) * p.viewWidth / p.portWidth;
    const double fy = static_cast<double>(py) * p.viewHeight / p.portHeight;
    if (std::fabs(p.angle) < 0.0001) {
        *roomX = Round(p.viewX + fx);
        *roomY = Round(p.viewY + fy);
        return true;
    }
    // The negated angle turns the point about the view's centre, undoing the turn in
    // GR_Window_FromViewCoords. With a 200x200 view at (0, 0) and an angle of 90, the port point
    // (200, 100) lies (100, 0) from the centre and comes out as (100, 200).
    const double a = -static_cast<double>(p.angle) * kRadiansPerDegree;
    const double dx = fx - p.viewWidth / 2.0, dy = fy - p.viewHeight / 2.0;
    *roomX = Round(std::cos(a) * dx + std::sin(a) * dy + p.viewX + p.viewWidth / 2.0);
    *roomY = Round(-std::sin(a) * dx + std::cos(a) * dy + p.viewY + p.viewHeight / 2.0);
    return true;
}

void GR_Window_FromViewCoords(int32_t view, float roomX, float roomY, int32_t* portX, int32_t* portY)
{
    *portX = Round(roomX);
    *portY = Round(roomY);
    // The rounded room point set above is the answer in every case where no mapping is possible.
    // The caller is not told which of the two it got.
    if (!PortMapsRoom(view))
        return;
    const WindowPort& p = s_ports[view];
    if (Runner_IsNewerGame()) {
        CCamera* camera = g_CameraManager.GetCamera(p.cameraId);
        if (camera == nullptr)
            return;
        camera->UpdateIfDirty();
        const float* m = camera->m_viewProjection.m;
        const float x = m[0] * roomX + m[4] * roomY + m[12];
        const float y = m[1] * roomX + m[5] * roomY + m[13];
        // The bottom row of the matrix gives w, which differs from 1 under a perspective camera; x
        // and y must be divided by it before they are port positions.
        const float w = m[3] * roomX + m[7] * roomY + m[15];
        // A point in the plane of a perspective camera's eye (w of 0), or so near it that it lands
        // beyond any port coordinate, has no place on the port: it stays the rounded room point.
        if (w == 0.0f)
            return;
        // Takes -1..1 to 0..1 and then to port pixels, the reverse of the step in
        // GR_Window_ToViewCoords: x / w of 0 lands in the middle of the port.
        const float px = (x / w * 0.5f + 0.5f) * p.portWidth + p.portX;
        const float py = (y / w * 0.5f + 0.5f) * p.portHeight + p.portY;
        // Casting a float outside the int32 range is undefined, so the check has to come before
        // the casts.
        if (!FitsInt32(px) || !FitsInt32(py))
            return;
        *portX = static_cast<int32_t>(px);
        *portY = static_cast<int32_t>(py);
        return;
    }
    const double sx = static_cast<double>(p.portWidth) / p.viewWidth,
                 sy = static_cast<double>(p.portHeight) / p.viewHeight;
    if (std::fabs(p.angle) < 0.01) {
        *portX = Round(p.portX + (roomX - p.viewX) * sx);
        *portY = Round(p.portY + (roomY - p.viewY) * sy);
        return;
    }
    // The offset is first scaled to port pixels and then turned about the port's centre. With port
    // and view both 200x200 at (0, 0) and an angle of 90, room point (100, 200) becomes (200,
    // 100).
    const double a = static_cast<double>(p.angle) * kRadiansPerDegree;
    const double dx = (roomX - p.viewX) * sx - p.portWidth / 2.0, dy = (roomY - p.viewY) * sy - p.portHeight / 2.0;
    *portX = Round(std::cos(a) * dx + std::sin(a) * dy + p.portX + p.portWidth / 2.0);
    *portY = Round(-std::sin(a) * dx + std::cos(a) * dy + p.portY + p.portHeight / 2.0);
}

void GR_Window_SetViewMouse(int32_t view, float roomX, float roomY)
{
    // Checked here although GR_Window_FromViewCoords checks it too: that call would answer with
    // the plain room point, and the cursor would jump there.
    if (!PortMapsRoom(view))
        return;
    int32_t x = 0, y = 0;
    GR_Window_FromViewCoords(view, roomX, roomY, &x, &y);
    GR_Window_SetMousePosition(x, y);
}

void GR_Window_SetViewsMouse(float roomX, float roomY)
{
    for (int32_t view = 0; view < GR_WINDOW_PORTS; view++) {
        if (s_ports[view].inUse) {
            GR_Window_SetViewMouse(view, roomX, roomY);
            // Only the lowest-numbered port in use is tried. The search ends there even if that
            // port cannot map the point.
            return;
        }
    }
}

int32_t GR_Window_FindViewAt(int32_t windowX, int32_t windowY)
{
    if (Run_CurrentRoom == nullptr)
        return -1;
    // Counts down, so where ports overlap the highest view number wins.
    for (int32_t view = GR_WINDOW_PORTS - 1; view >= 0; view--) {
        int32_t x = 0, y = 0;
        // The order matters: Qualifies guards the lookup in the room's views, and
        // GR_Window_ToViewCoords fills the x and y that Holds reads.
        if (Qualifies(view) && GR_Window_ToViewCoords(view, windowX, windowY, &x, &y) &&
            Holds(view, windowX, windowY, x, y))
            return view;
    }
    return -1;
}

void GR_Window_ToRoomCoords(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    int32_t offsetX = 0, offsetY = 0;
    GR_Window_GetLetterboxOffsets(&offsetX, &offsetY);
    if (Run_CurrentRoom != nullptr) {
        // Remembers that some view could map the point even though none held it. Each conversion
        // overwrites the last, so a point outside views 0 and 1 ends up mapped through view 0 and
        // may lie beyond that view's edges.
        bool converted = false;
        for (int32_t view = GR_WINDOW_PORTS - 1; view >= 0; view--) {
            if (!Qualifies(view) || !GR_Window_ToViewCoords(view, windowX, windowY, roomX, roomY))
                continue;
            converted = true;
            if (Holds(view, windowX, windowY, *roomX, *roomY))
                return;
        }
        if (converted)
            return;
    }
    // Reached when no view could map the point: the whole room is then stretched over the shown
    // area. A room 1280 wide shown on 640 pixels has a scale of 2, so 100 pixels from the bar is
    // room x 200. Without a room only the bars are taken off.
    double scaleX = 1.0, scaleY = 1.0;
    if (Run_CurrentRoom != nullptr) {
        int32_t clientWidth = 0, clientHeight = 0;
        GR_Window_GetMappingClientSize(&clientWidth, &clientHeight);
        const int32_t shownWidth = clientWidth - 2 * offsetX, shownHeight = clientHeight - 2 * offsetY;
        // An empty or negative shown size keeps the scale at 1 instead of dividing by it.
        if (shownWidth > 0)
            scaleX = static_cast<double>(Run_CurrentRoom->m_width) / shownWidth;
        if (shownHeight > 0)
            scaleY = static_cast<double>(Run_CurrentRoom->m_height) / shownHeight;
    }
    *roomX = static_cast<int32_t>((windowX - offsetX) * scaleX);
    *roomY = static_cast<int32_t>((windowY - offsetY) * scaleY);
}

namespace {
// The mouse position of a device in room coordinates; false for a device outside 0-9.
bool MouseRoomPosition(int32_t device, int32_t* roomX, int32_t* roomY)
{
    *roomX = 0;
    *roomY = 0;
    if (device < 0 || device >= IO_MOUSE_DEVICES)
        return false;
    const int32_t windowX = Input_GetMouseX(static_cast<uint32_t>(device));
    const int32_t windowY = Input_GetMouseY(static_cast<uint32_t>(device));
    // Without a room the raw window position is returned, with no letterbox offset taken off,
    // unlike the fallback in GR_Window_ToRoomCoords.
    if (Run_CurrentRoom == nullptr) {
        *roomX = windowX;
        *roomY = windowY;
        return true;
    }
    GR_Window_ToRoomCoords(windowX, windowY, roomX, roomY);
    return true;
}

// Device 0's mouse through one view; the window position when the view was not drawn.
void ViewMousePosition(int32_t view, int32_t* roomX, int32_t* roomY)
{
    const int32_t windowX = Input_GetMouseX(0), windowY = Input_GetMouseY(0);
    // Qualifies is not asked here, so a hidden view or one with its own surface still maps as long
    // as its port is in use. The fallback also covers a port of no size and a missing camera.
    if (!GR_Window_ToViewCoords(view, windowX, windowY, roomX, roomY)) {
        *roomX = windowX;
        *roomY = windowY;
    }
}
} // namespace

int32_t GR_Window_GetMouseRoomX(int32_t device)
{
    // Left unset because MouseRoomPosition writes both on every path. Its result is ignored, so a
    // device out of range reads as 0.
    int32_t x, y;
    MouseRoomPosition(device, &x, &y);
    return x;
}

int32_t GR_Window_GetMouseRoomY(int32_t device)
{
    int32_t x, y;
    MouseRoomPosition(device, &x, &y);
    return y;
}

int32_t GR_Window_GetViewMouseX(int32_t view)
{
    int32_t x, y;
    ViewMousePosition(view, &x, &y);
    return x;
}

int32_t GR_Window_GetViewMouseY(int32_t view)
{
    int32_t x, y;
    ViewMousePosition(view, &x, &y);
    return y;
}

void Display_WindowToGUI(float windowX, float windowY, float* guiX, float* guiY)
{
    // A flat transform: m[12] and m[13] are the shift, and there is no division by w. With m[0] =
    // 0.5, m[4] = 0 and m[12] = 10, window x 100 gives GUI x 60. The result is not rounded.
    const Matrix inverse = GR_GUI_WindowToGUIMatrix();
    *guiX = windowX * inverse.m[0] + windowY * inverse.m[4] + inverse.m[12];
    *guiY = windowX * inverse.m[1] + windowY * inverse.m[5] + inverse.m[13];
}
