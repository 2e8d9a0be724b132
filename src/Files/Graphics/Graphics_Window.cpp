#include "Files/Graphics/Graphics_Window.h"

#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Host/Window/GameWindow.h"

// The runner has no window yet: it runs as it does headless.
void GR_Window_ResetViews() {}
void GR_Window_Create(uint32_t, uint32_t) {}
void GR_Window_Destroy() {}

namespace {
// The mouse position of a device through GR_Window_ToRoomCoords; false for a device outside 0-9.
bool MouseRoomPosition(int32_t device, int32_t* roomX, int32_t* roomY)
{
    *roomX = 0;
    *roomY = 0;
    if (device < 0 || device >= IO_MOUSE_DEVICES)
        return false;
    const uint32_t index = static_cast<uint32_t>(device);
    const int32_t windowX = Input_GetMouseX(index);
    const int32_t windowY = Input_GetMouseY(index);
    if (Run_CurrentRoom == nullptr) {
        *roomX = windowX;
        *roomY = windowY;
        return true;
    }
    GR_Window_ToRoomCoords(windowX, windowY, roomX, roomY);
    return true;
}
} // namespace

void GR_Window_ToRoomCoords(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    // No application surface yet, so no letterbox: both offsets are 0. No view port is recorded
    // as drawn yet, so no view qualifies and the whole client area shows the whole room.
    double scaleX = 1.0, scaleY = 1.0;
    const int32_t clientWidth = host::GameWindowClientWidth();
    const int32_t clientHeight = host::GameWindowClientHeight();
    if (Run_CurrentRoom != nullptr && clientWidth > 0 && clientHeight > 0) {
        scaleX = static_cast<double>(Run_CurrentRoom->m_width) / clientWidth;
        scaleY = static_cast<double>(Run_CurrentRoom->m_height) / clientHeight;
    }
    *roomX = static_cast<int32_t>(windowX * scaleX);
    *roomY = static_cast<int32_t>(windowY * scaleY);
}

int32_t GR_Window_GetMouseRoomX(int32_t device)
{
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
