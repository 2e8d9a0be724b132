#include "Files/Graphics/Graphics_Window.h"

#include "Files/Base/Console.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/SdlGameWindow.h"
#include "Zorvane.h"
#include "Zorvane_CommandLine.h"

#include <string>

void GR_Window_ResetViews() {}

namespace {
void ReportProgress(const char* step)
{
    ErrorConsole->Output("%s", step);
}
} // namespace

void GR_Window_Create(uint32_t width, uint32_t height)
{
    if (g_Headless)
        return;
    const uint32_t flags = g_GeneralSettings.flags;
    host::GameWindowOptions options;
    options.sizeable = (flags & GEN8_FLAG_RESIZABLE) != 0;
    options.borderless = (flags & GEN8_FLAG_BORDERLESS) != 0;
    options.keepAspect = (flags & GEN8_FLAG_KEEP_ASPECT) != 0;
    std::string error;
    bool noDisplay = true;
    if (host::OpenGameWindow(static_cast<int32_t>(width), static_cast<int32_t>(height), options, ReportProgress,
                             noDisplay, error))
        return;
    if (noDisplay)
        DebugConsole.Output("No display (%s): drawing off-screen\n", error.c_str());
    else
        OutputConsole.Output("Failed to create mainwindow (%s)\n", error.c_str());
}

void GR_Window_Destroy()
{
    host::CloseGameWindow();
}

namespace {
void OnWindowClose()
{
    OutputConsole.Output("###game_end###254\n");
    PostQuitMessage_Main();
}

// Gaining or losing the focus drops every held key and button, so none stays stuck down.
void OnWindowFocus(bool)
{
    IO_OnActivate();
}

void OnWheel(bool up)
{
    if (up)
        IO_OnMouseWheelUp();
    else
        IO_OnMouseWheelDown();
}
} // namespace

void GR_Window_FillEvents(host::GameWindowEvents* events)
{
    events->keyDown = IO_OnKeyDown;
    events->keyUp = IO_OnKeyUp;
    events->character = IO_OnChar;
    events->mouseMove = IO_OnMouseMove;
    events->mouseDown = IO_OnMouseButtonDown;
    events->mouseUp = IO_OnMouseButtonUp;
    events->wheel = OnWheel;
    events->focus = OnWindowFocus;
    events->close = OnWindowClose;
    events->resized = GR_Display_OnWindowResized;
}

void GR_Window_ProcessEvents()
{
    host::GameWindowEvents events;
    GR_Window_FillEvents(&events);
    host::PumpGameWindowEvents(events);
}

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

// stand-in: the GUI layer's own size and transform come with the GUI functions; until then the
// GUI covers the window one to one.
void Display_WindowToGUI(int32_t windowX, int32_t windowY, float* guiX, float* guiY)
{
    *guiX = static_cast<float>(windowX);
    *guiY = static_cast<float>(windowY);
}
