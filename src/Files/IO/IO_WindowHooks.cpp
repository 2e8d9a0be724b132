/*
 * Passes window points to the installed converters; while an entry is null the point comes back
 * unchanged, so (120, 80) stays (120, 80).
 */
#include "Files/IO/IO_WindowHooks.h"

InputWindowHooks g_InputWindowHooks;

void IO_WindowToGUI(float windowX, float windowY, float* guiX, float* guiY)
{
    if (g_InputWindowHooks.windowToGUI != nullptr) {
        g_InputWindowHooks.windowToGUI(windowX, windowY, guiX, guiY);
        return;
    }
    *guiX = windowX;
    *guiY = windowY;
}

void IO_WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    if (g_InputWindowHooks.windowToRoom != nullptr) {
        g_InputWindowHooks.windowToRoom(windowX, windowY, roomX, roomY);
        return;
    }
    *roomX = windowX;
    *roomY = windowY;
}
