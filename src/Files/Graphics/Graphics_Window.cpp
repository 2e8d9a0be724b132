#include "Files/Graphics/Graphics_Window.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Runner/Runner_General.h"
#include "Files/Support/Support_OS.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/ProgramIcon.h"
#include "Host/Window/SdlGameWindow.h"
#include "Zorvane.h"
#include "Zorvane_CommandLine.h"

#include <string>
#include <vector>

void GR_Window_ResetViews() {}

namespace {
constexpr int32_t kBigIconSize = 32;
constexpr int32_t kSmallIconSize = 16;

void ReportProgress(const char* step)
{
    ErrorConsole->Output("%s", step);
}

// The big icon is the window's; the small one only checks that the executable carries it.
void SendIcons()
{
    std::vector<uint8_t> big, small;
    if (!host::LoadProgramIcon(kBigIconSize, &big))
        OutputConsole.Output("Unable to load icon\n");
    if (!host::LoadProgramIcon(kSmallIconSize, &small))
        OutputConsole.Output("Unable to load small icon\n");
    if (!big.empty())
        host::SetGameWindowIcon(big.data(), kBigIconSize, kBigIconSize);
}
} // namespace

void GR_Window_Create(uint32_t width, uint32_t height)
{
    const uint32_t flags = g_GeneralSettings.flags;
    GR_Window_InitProperties((flags & GEN8_FLAG_CURSOR) != 0, g_Options.showCursor, g_Options.altEnterFullscreen);
    if (g_GeneralSettings.displayName != nullptr)
        GR_Window_SetCaption(g_GeneralSettings.displayName);
    if (g_Headless)
        return;
    host::GameWindowOptions options;
    options.sizeable = (flags & GEN8_FLAG_RESIZABLE) != 0;
    options.borderless = (flags & GEN8_FLAG_BORDERLESS) != 0;
    options.keepAspect = (flags & GEN8_FLAG_KEEP_ASPECT) != 0;
    options.fullscreen = (flags & GEN8_FLAG_FULLSCREEN) != 0;
    std::string error;
    bool noDisplay = true;
    if (host::OpenGameWindow(static_cast<int32_t>(width), static_cast<int32_t>(height), options, ReportProgress,
                             noDisplay, error)) {
        SendIcons();
        // The cursor chosen above had no window to show on yet.
        GR_Window_SetCursor(GR_Window_GetCursor());
        return;
    }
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

// Gaining or losing the focus drops every held key and button, so none stays stuck down. Losing
// it asks for the pause event; a fullscreen window steps aside for the other program.
void OnWindowFocus(bool gained)
{
    IO_OnActivate();
    if (!gained)
        OS_RequestPauseEvent();
    if (g_Display.fullscreenRequested) {
        if (gained)
            host::RestoreGameWindow();
        else
            host::MinimiseGameWindow();
    }
}

void OnAltEnter()
{
    if (g_WindowProperties.altEnterAllowed)
        GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
}

void OnMouseDown(int32_t button, int32_t x, int32_t y)
{
    GR_Window_OnMouseButton(true);
    IO_OnMouseButtonDown(button, x, y);
}

void OnMouseUp(int32_t button, int32_t x, int32_t y)
{
    GR_Window_OnMouseButton(false);
    IO_OnMouseButtonUp(button, x, y);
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
    events->mouseDown = OnMouseDown;
    events->mouseUp = OnMouseUp;
    events->altEnter = OnAltEnter;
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

void Display_WindowToGUI(int32_t windowX, int32_t windowY, float* guiX, float* guiY)
{
    // The inverse of the transform the GUI layer draws with under the present settings.
    Matrix view, inverse;
    float sx, sy, ox, oy;
    GR_GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    const float* m = inverse.m;
    const auto x = static_cast<float>(windowX), y = static_cast<float>(windowY);
    *guiX = x * m[0] + y * m[4] + m[12];
    *guiY = x * m[1] + y * m[5] + m[13];
}
