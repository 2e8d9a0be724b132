#pragma once
// The game window.

#include <cstdint>

namespace host {
struct GameWindowEvents;
}

// Resets the window and view-to-port records (early initialisation).
void GR_Window_ResetViews();
// Opens the main window (none when headless); with no display it says so on the debug console
// and the device draws off-screen.
void GR_Window_Create(uint32_t width, uint32_t height);
// Destroys the main window and marks it gone (shutdown).
void GR_Window_Destroy();
// Hands the window's waiting events to input, focus and the quit request.
void GR_Window_ProcessEvents();
// The handlers GR_Window_ProcessEvents gives the window: input, focus, resizing and closing.
void GR_Window_FillEvents(host::GameWindowEvents* events);

// A window client point in room coordinates. Views are consulted only once room drawing records
// the ports it draws; until then (and with no qualifying view) the point is scaled by the current
// room's size over the window's client size, or kept as it is without a current room or without
// a window (headless).
void GR_Window_ToRoomCoords(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The mouse position of a device (0 to 9) in room coordinates; 0 for any other device.
int32_t GR_Window_GetMouseRoomX(int32_t device);
int32_t GR_Window_GetMouseRoomY(int32_t device);
// A window client point in GUI-layer coordinates.
void Display_WindowToGUI(int32_t windowX, int32_t windowY, float* guiX, float* guiY);
