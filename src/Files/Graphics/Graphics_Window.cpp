/*
 * Opens and closes the game window through the host layer and routes its events into the engine.
 * Creation records the window properties and caption before asking the host for a window, so they
 * are set even when none is opened. For events, GR_Window_ProcessEvents builds a table of
 * callbacks and lets the host pump with it; some lead straight to the input functions, others to
 * small handlers here that add window work. A close event does not destroy the window: it reports
 * the end and calls the quit hook.
 */
#include "Files/Graphics/Graphics_Window.h"

#include "Files/Base/Console.h"
#include "Files/Code/VM_Services.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/Support/Support_OS.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/ProgramIcon.h"
#include "Host/Window/SdlGameWindow.h"

#include <string>
#include <vector>

namespace {
constexpr int32_t kBigIconSize = 32;
constexpr int32_t kSmallIconSize = 16;

void ReportProgress(const char* step)
{
    // The step goes through "%s" so that a percent sign in it is printed and not read as a format.
    ErrorConsole->Output("%s", step);
}

// The big icon is the window's; the small one only checks that the executable carries it.
void SendIcons()
{
    std::vector<uint8_t> big, small;
    if (!host::LoadProgramIcon(kBigIconSize, &big))
        DebugConsole.Output("Unable to load icon\n");
    if (!host::LoadProgramIcon(kSmallIconSize, &small))
        DebugConsole.Output("Unable to load small icon\n");
    // A failed load has only been reported, so an empty buffer is skipped here and the window
    // keeps the icon it has.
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
    // Headless runs stop only after the properties and caption are set, so code that reads them
    // works without a window.
    if (g_Headless)
        return;
    host::GameWindowOptions options;
    options.sizeable = (flags & GEN8_FLAG_RESIZABLE) != 0;
    options.borderless = (flags & GEN8_FLAG_BORDERLESS) != 0;
    options.keepAspect = (flags & GEN8_FLAG_KEEP_ASPECT) != 0;
    options.fullscreen = (flags & GEN8_FLAG_FULLSCREEN) != 0;
    std::string error;
    // Starts as true and is passed by reference to the host, together with the error text. It
    // decides below which of the two messages is printed; neither failure is returned to the
    // caller.
    bool noDisplay = true;
    if (host::OpenGameWindow(static_cast<int32_t>(width), static_cast<int32_t>(height), options, ReportProgress,
                             noDisplay, error)) {
        SendIcons();
        // The cursor chosen above had no window to show on yet.
        GR_Window_SetCursor(GR_Window_GetCursor());
        return;
    }
    if (noDisplay)
        OutputConsole.Output("No display (%s): drawing off-screen\n", error.c_str());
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
    // The hook is optional; without it a close request only prints the line above.
    if (g_GraphicsRunnerHooks.postQuit != nullptr)
        g_GraphicsRunnerHooks.postQuit();
}

// Gaining or losing the focus drops every held key and button, so none stays stuck down. Losing
// it asks for the pause event; a fullscreen window steps aside for the other program.
void OnWindowFocus(bool gained)
{
    IO_OnActivate();
    if (!gained)
        OS_RequestPauseEvent();
    // Tests the requested mode: a windowed game stays where it is when the focus moves.
    if (g_Display.fullscreenRequested) {
        if (gained)
            host::RestoreGameWindow();
        else
            host::MinimiseGameWindow();
    }
}

void OnAltEnter()
{
    // The permission is read at each key press, so changing the property takes effect without
    // refilling the event table.
    if (g_WindowProperties.altEnterAllowed)
        GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
}

void OnMouseDown(int32_t button, int32_t x, int32_t y)
{
    // The window code hears of the button before input does, for releases as well as presses, so
    // both sides see matching pairs.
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
    // Keys, characters, movement and touches need no window work and go directly to input. Mouse
    // buttons pass through the handlers above, as GR_Window_OnMouseButton must hear of them too.
    events->keyDown = IO_OnKeyDown;
    events->keyUp = IO_OnKeyUp;
    events->character = IO_OnChar;
    events->mouseMove = IO_OnMouseMove;
    events->mouseDown = OnMouseDown;
    events->mouseUp = OnMouseUp;
    events->altEnter = OnAltEnter;
    events->wheel = OnWheel;
    events->touchDown = IO_OnTouchDown;
    events->touchMove = IO_OnTouchMove;
    events->touchUp = IO_OnTouchUp;
    events->focus = OnWindowFocus;
    events->close = OnWindowClose;
    events->resized = GR_Display_OnWindowResized;
}

void GR_Window_ProcessEvents()
{
    // The table is a local filled afresh on every call; it lives only until the pump returns.
    host::GameWindowEvents events;
    GR_Window_FillEvents(&events);
    host::PumpGameWindowEvents(events);
}
