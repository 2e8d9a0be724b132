/*
 * Keeps the game window's settings in g_WindowProperties and hands them to the host window.
 * Setters for caption, size limits and cursor store the value first and then push it, so the
 * record holds even what the host cannot show. Size and fullscreen requests are only written to
 * g_DisplayReset and g_Display, and both share one countdown in g_DisplayTiming.
 * GR_Window_InitProperties replaces the whole record, so anything set before it is lost.
 */
#include "Files/Graphics/Win32/Graphics_WindowM.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_DisplayTiming.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/IO/IO_Input.h"
#include "Files/Support/Support_OS_Input.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/SdlGameWindow.h"
#include "Host/Window/WindowCaption.h"

#include <algorithm>

WindowProperties g_WindowProperties;

namespace {
constexpr int32_t kResetCountdown = 10;
// The largest back buffer the device makes; a larger window is asked for at this size.
constexpr int32_t kLargestWindowSide = 16384;
// What reading the client area of a window that does not exist answers (an invalid handle).
constexpr int32_t kInvalidWindowHandle = 1400;

void ApplySizeLimits()
{
    // The host takes all four limits at once, so each setter stores its own value and then sends
    // the full set.
    const WindowProperties& w = g_WindowProperties;
    host::SetGameWindowSizeLimits(w.minWidth, w.minHeight, w.maxWidth, w.maxHeight);
}

// The client size, or false (said on the debug console) when there is no window to read.
bool ReadClientSize(int32_t* width, int32_t* height)
{
    // On failure the outputs stay untouched; callers start them at 0.
    if (!host::HasGameWindow()) {
        DebugConsole.Output("Reading the window's client size failed (%d): there is no window\n", kInvalidWindowHandle);
        return false;
    }
    *width = host::GameWindowClientWidth();
    *height = host::GameWindowClientHeight();
    return true;
}

void ShowCursorEntry(int32_t entry)
{
    g_WindowProperties.cursorEntry = entry;
    // The record says -1 for no cursor, but the host is given entry 1, the one
    // GR_Window_CursorEntry answers for constant -1.
    host::SetGameWindowCursor(entry < 0 ? 1 : entry);
}
} // namespace

void GR_Window_InitProperties(bool showCursor, bool cursorEnabled, bool altEnterAllowed)
{
    g_WindowProperties = WindowProperties{};
    WindowProperties& w = g_WindowProperties;
    w.caption = host::GetWindowCaption();
    w.cursorEnabled = cursorEnabled;
    w.altEnterAllowed = altEnterAllowed;
    if (!showCursor || !cursorEnabled) {
        w.cursorConstant = -1;
        ShowCursorEntry(-1);
    } else {
        w.cursorConstant = 0;
        ShowCursorEntry(0);
    }
}

const char* GR_Window_GetCaption()
{
    // The pointer belongs to the stored caption and may dangle once the caption is changed.
    return g_WindowProperties.caption.c_str();
}

void GR_Window_SetCaption(const char* utf8Caption)
{
    g_WindowProperties.caption = utf8Caption != nullptr ? utf8Caption : "";
    host::SetWindowCaption(g_WindowProperties.caption.c_str());
    host::SetGameWindowTitle(g_WindowProperties.caption.c_str());
}

uint32_t GR_Window_GetColour()
{
    return g_WindowProperties.colour & 0xFFFFFF;
}

void GR_Window_SetColour(uint32_t colour)
{
    // Alpha is forced to 255 here and masked off again on reading: setting 0x0000FF stores
    // 0xFF0000FF and reads back as 0x0000FF.
    g_WindowProperties.colour = colour | 0xFF000000u;
}

int32_t GR_Window_GetBaseWidth()
{
    return g_DisplayReset.configuredWidth;
}

int32_t GR_Window_GetBaseHeight()
{
    return g_DisplayReset.configuredHeight;
}

int32_t GR_Window_GetClientWidth()
{
    int32_t width = 0, height = 0;
    return ReadClientSize(&width, &height) ? width : 0;
}

int32_t GR_Window_GetClientHeight()
{
    int32_t width = 0, height = 0;
    return ReadClientSize(&width, &height) ? height : 0;
}

int32_t GR_Window_GetClientX()
{
    int32_t x = 0, y = 0;
    host::GameWindowClientPosition(&x, &y);
    return x;
}

int32_t GR_Window_GetClientY()
{
    int32_t x = 0, y = 0;
    host::GameWindowClientPosition(&x, &y);
    return y;
}

void GR_Window_SetMinWidth(int32_t value)
{
    g_WindowProperties.minWidth = value;
    ApplySizeLimits();
}

void GR_Window_SetMinHeight(int32_t value)
{
    g_WindowProperties.minHeight = value;
    ApplySizeLimits();
}

void GR_Window_SetMaxWidth(int32_t value)
{
    g_WindowProperties.maxWidth = value;
    ApplySizeLimits();
}

void GR_Window_SetMaxHeight(int32_t value)
{
    g_WindowProperties.maxHeight = value;
    ApplySizeLimits();
}

void GR_Window_SetPosition(int32_t x, int32_t y)
{
    if (g_Display.fullscreenRequested)
        return;
    host::MoveGameWindowClient(x, y);
}

void GR_Window_SetSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return;
    width = std::min(width, kLargestWindowSide);
    height = std::min(height, kLargestWindowSide);
    int32_t clientWidth = 0, clientHeight = 0;
    const bool read = ReadClientSize(&clientWidth, &clientHeight);
    // Stored before the early return below, so asking for the present size also replaces an
    // earlier request that is still pending. While fullscreen is asked for, the size is stored but
    // no countdown starts.
    g_DisplayReset.pendingWidth = width;
    g_DisplayReset.pendingHeight = height;
    if (read && width == clientWidth && height == clientHeight)
        return;
    int32_t& countdown = g_DisplayTiming.windowChangeCountdown;
    // A countdown at 1 is left there, so repeated requests cannot put off a reset that is about to
    // happen. Other values below 11, including 0, go to 10, and larger ones are not shortened.
    if (!g_Display.fullscreenRequested && countdown < 11)
        countdown = countdown == 1 ? 1 : kResetCountdown;
}

void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    g_DisplayReset.resizeInProgress = true;
}

void GR_Window_Center()
{
    if (g_Display.fullscreenRequested)
        return;
    host::CentreGameWindow();
}

int32_t GR_Window_GetCursor()
{
    return g_WindowProperties.cursorConstant;
}

int32_t GR_Window_CursorEntry(int32_t constant)
{
    switch (constant) {
    case 0:
    case -2:
        return 0;
    case -1:
    case -5:
        return 1;
    case -3:
        return 2;
    case -4:
        return 3;
    case -6:
        return 4;
    case -7:
        return 5;
    case -8:
        return 6;
    case -9:
        return 7;
    case -10:
        return 8;
    case -11:
        return 9;
    case -12:
    case -21:
        return 10;
    case -13:
    case -14:
    case -15:
    case -16:
    case -17:
    case -18:
        return 11;
    case -19:
        return 12;
    case -22:
        return 14;
    default:
        return -1; // -20 and anything outside -22..0
    }
}

void GR_Window_SetCursor(int32_t constant)
{
    g_WindowProperties.cursorConstant = constant;
    const int32_t entry = GR_Window_CursorEntry(constant);
    // The constant is recorded above in any case, but the shape changes only for a known constant
    // and an enabled cursor. Entry 1 is passed as -1 so that the record reads as no cursor.
    if (entry >= 0 && g_WindowProperties.cursorEnabled)
        ShowCursorEntry(entry == 1 ? -1 : entry);
}

bool GR_Window_GetFullscreen()
{
    return g_Display.fullscreenRequested;
}

void GR_Window_SetFullscreen(bool on)
{
    // Asking for the present state must not restart the countdown or overwrite the remembered
    // size.
    if (on == g_Display.fullscreenRequested)
        return;
    // The back buffer still has its windowed size here; it is saved only on the way into
    // fullscreen.
    if (on) {
        g_DisplayReset.rememberedWidth = GR_Display_GetBackBufferWidth();
        g_DisplayReset.rememberedHeight = GR_Display_GetBackBufferHeight();
    }
    g_Display.fullscreenRequested = on;
    g_DisplayTiming.windowChangeCountdown = kResetCountdown;
}

std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2)
{
    return GR_Window_VisibleRectsOn(host::ScreenRects(), x1, y1, x2, y2);
}

std::vector<double> GR_Window_VisibleRectsOn(const std::vector<host::ScreenRect>& screens, double x1, double y1,
                                             double x2, double y2)
{
    // Filled with zeros, so a screen the rectangle misses needs no further work for its first four
    // numbers.
    std::vector<double> numbers(screens.size() * 8, 0.0);
    for (size_t i = 0; i < screens.size(); ++i) {
        const host::ScreenRect& s = screens[i];
        double* out = numbers.data() + i * 8;
        out[4] = s.left;
        out[5] = s.top;
        out[6] = s.right;
        out[7] = s.bottom;
        // Strict comparisons, so merely touching an edge is no overlap. For x from 100 to 2000, a
        // screen spanning 0 to 1920 gets 100 to 1920 and its neighbour from 1920 gets 1920 to
        // 2000.
        if (x2 > s.left && s.right > x1 && y2 > s.top && s.bottom > y1) {
            out[0] = std::max<double>(x1, s.left);
            out[1] = std::max<double>(y1, s.top);
            out[2] = std::min<double>(x2, s.right);
            out[3] = std::min<double>(y2, s.bottom);
        }
    }
    return numbers;
}

int32_t GR_Window_GetMouseX()
{
    return Input_GetMouseX(0);
}

int32_t GR_Window_GetMouseY()
{
    return Input_GetMouseY(0);
}

void GR_Window_SetMousePosition(int32_t x, int32_t y)
{
    if (!OS_WindowHasFocus())
        return;
    // Added in 64 bits so that an extreme x or y cannot overflow before it is clamped.
    const int64_t screenX = static_cast<int64_t>(x) + GR_Window_GetClientX();
    const int64_t screenY = static_cast<int64_t>(y) + GR_Window_GetClientY();
    host::WarpDesktopMouse(static_cast<int32_t>(std::clamp<int64_t>(screenX, INT32_MIN, INT32_MAX)),
                           static_cast<int32_t>(std::clamp<int64_t>(screenY, INT32_MIN, INT32_MAX)));
}

void GR_Window_OnMouseButton(bool down)
{
    // With two buttons down and one released the count is 1 and the capture stays; it ends with
    // the last release. A release with no matching press is brought back to 0, so the next press
    // captures again.
    int32_t& count = g_WindowProperties.mouseCaptureCount;
    if (down) {
        if (++count == 1)
            host::CaptureGameWindowMouse(true);
        return;
    }
    if (--count < 1) {
        count = 0;
        host::CaptureGameWindowMouse(false);
    }
}

void GR_Window_BringToFront()
{
    host::RaiseGameWindow();
}
