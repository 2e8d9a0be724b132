#pragma once
// The game window.

#include <cstdint>

namespace host {
struct GameWindowEvents;
}

// Opens the main window (none when headless); with no display it says so on the debug console
// and the device draws off-screen.
void GR_Window_Create(uint32_t width, uint32_t height);
// Destroys the main window and marks it gone (shutdown).
void GR_Window_Destroy();
// Hands the window's waiting events to input, focus and the quit request.
void GR_Window_ProcessEvents();
// The handlers GR_Window_ProcessEvents gives the window: input, focus, resizing and closing.
void GR_Window_FillEvents(host::GameWindowEvents* events);

// Where window, application surface, view ports and rooms meet. The ports drawn in a frame are
// recorded by the room drawing (one entry per view); a window point maps to the room through the
// topmost drawn view whose port holds it, or by the room's size over the client area when none
// does. The client area is the window's as last recorded, or the back buffer when none is (headless).

constexpr int32_t GR_WINDOW_PORTS = 32;

struct WindowPort {
    bool inUse;
    float viewX, viewY, viewWidth, viewHeight; // the room rectangle shown
    float portX, portY, portWidth, portHeight; // its place on the application surface
    float angle;                               // degrees
    int32_t surfaceId;                         // -1: drawn to the application surface or window
    int32_t cameraId;
};

// Both application-surface flags on, every port out of use (early initialisation).
void GR_Window_ResetPorts();
void GR_Window_SetPort(int32_t view, float portX, float portY, float portWidth, float portHeight, float viewX,
                       float viewY, float viewWidth, float viewHeight, float angle, int32_t surfaceId,
                       int32_t cameraId);
void GR_Window_ClearPort(int32_t view);
int32_t GR_Window_PortCount();
// The factors by which the ports are scaled onto the application surface (room drawing sets them).
void GR_Window_SetPortScale(float x, float y);

// The bars left and right (x) or above and below (y) of a letterboxed application surface.
void GR_Window_GetLetterboxOffsets(int32_t* x, int32_t* y);
// The back-buffer rectangle that shows the application surface.
void GR_Window_GetAppSurfacePosition(float* x1, float* y1, float* x2, float* y2);
bool GR_Window_ToViewCoords(int32_t view, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// A room point on the port of a view. A point in the plane of a perspective camera's eye has no
// place on the port and comes back as the rounded room point.
void GR_Window_FromViewCoords(int32_t view, float roomX, float roomY, int32_t* portX, int32_t* portY);
// Places the system cursor at a room point through a view's port (the port point as a client
// point); nothing for a view that was not drawn or has no size. The second goes through the
// lowest-numbered view drawn.
void GR_Window_SetViewMouse(int32_t view, float roomX, float roomY);
void GR_Window_SetViewsMouse(float roomX, float roomY);
void GR_Window_ToRoomCoords(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
int32_t GR_Window_FindViewAt(int32_t windowX, int32_t windowY);
// The mouse position of a device (0 to 9) in room coordinates; 0 for any other device.
int32_t GR_Window_GetMouseRoomX(int32_t device);
int32_t GR_Window_GetMouseRoomY(int32_t device);
// Device 0's mouse in the room coordinates of one view (0 when the view is not drawn).
int32_t GR_Window_GetViewMouseX(int32_t view);
int32_t GR_Window_GetViewMouseY(int32_t view);
// A window client point in GUI-layer coordinates.
void Display_WindowToGUI(float windowX, float windowY, float* guiX, float* guiY);
