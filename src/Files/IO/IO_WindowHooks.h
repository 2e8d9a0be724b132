#pragma once
// What input needs of the window, which graphics keeps above it: where a window point lies in the
// GUI layer and in the room. Start-up fills the entries (Graphics_InstallInputHooks); without them
// a window point is taken as it stands.

#include <cstdint>

struct InputWindowHooks {
    // A window client point in GUI-layer coordinates.
    void (*windowToGUI)(float windowX, float windowY, float* guiX, float* guiY) = nullptr;
    // A window client point in room coordinates, through the view that shows it.
    void (*windowToRoom)(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY) = nullptr;
};

extern InputWindowHooks g_InputWindowHooks;

// The window point through the hooks.
void IO_WindowToGUI(float windowX, float windowY, float* guiX, float* guiY);
void IO_WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
