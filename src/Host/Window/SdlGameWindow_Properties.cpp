/*
 * Applies the game's window requests to the one SDL window that CurrentSdlWindow() gives, and
 * answers questions about its place, its display and the desktop mouse. The window is asked for
 * again on each call, not kept, so without one the setters do nothing and the queries answer false
 * or -1. Listing the screens needs only the video subsystem, and an installed warp hook works
 * without a window. Three things last between calls: the cursor table, the warp hook and the
 * border state saved on entering fullscreen.
 */
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/SdlWindowHandle.h"

#include "Host/Os/SdlLibrary.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

// The largest window side the window system takes (X11 sizes are 16-bit).
constexpr int32_t kLargestSide = 32767;

// The table starts zero-filled, and a null entry means the cursor is not made yet.
// SetGameWindowCursor fills entries and FreeGameWindowCursors sets them back to null.
std::array<SDL_Cursor*, kGameCursorCount>& CursorTable()
{
    static std::array<SDL_Cursor*, kGameCursorCount> table{};
    return table;
}

// The entry is not checked here, so the caller must have bounded it to 0 up to kGameCursorCount -
// 1.
SDL_SystemCursor SystemCursorOf(int32_t entry)
{
    constexpr SDL_SystemCursor kShapes[kGameCursorCount] = {
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE,  SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,   SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_ARROW,
    };
    return kShapes[entry];
}

DesktopMouseWarp g_mouseWarp = nullptr;

// Turns position and size into edges, the far ones exclusive: x 1920 with width 1280 gives 1920
// and 3200.
ScreenRect RectOf(const SDL_Rect& r)
{
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

} // namespace

void SetGameWindowTitle(const char* utf8Title)
{
    if (SDL_Window* window = CurrentSdlWindow())
        Sdl().SetWindowTitle(window, utf8Title != nullptr ? utf8Title : "");
}

bool GameWindowClientPosition(int32_t* x, int32_t* y)
{
    SDL_Window* window = CurrentSdlWindow();
    if (window == nullptr)
        return false;
    int wx = 0, wy = 0;
    Sdl().GetWindowPosition(window, &wx, &wy);
    *x = wx;
    *y = wy;
    return true;
}

void MoveGameWindowClient(int32_t x, int32_t y)
{
    if (SDL_Window* window = CurrentSdlWindow())
        Sdl().SetWindowPosition(window, std::clamp(x, -kLargestSide, kLargestSide),
                                std::clamp(y, -kLargestSide, kLargestSide));
}

// A limit of zero or less means none. For example 640, 0, 0, 100000 gives a minimum of 640 by 1
// and a maximum of 32767 by 32767.
void SetGameWindowSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    SDL_Window* window = CurrentSdlWindow();
    if (window == nullptr)
        return;
    // SDL takes no "none" for a single side: the smallest and the largest size stand in for it.
    auto side = [](int32_t limit, int32_t none) { return limit > 0 ? std::min(limit, kLargestSide) : none; };
    Sdl().SetWindowMinimumSize(window, side(minWidth, 1), side(minHeight, 1));
    Sdl().SetWindowMaximumSize(window, side(maxWidth, kLargestSide), side(maxHeight, kLargestSide));
}

bool SetGameWindowFullscreen(bool on)
{
    SDL_Window* window = CurrentSdlWindow();
    if (window == nullptr)
        return false;
    // Kept across calls, and written only on the step from windowed to fullscreen. A repeated call
    // with on set would otherwise save the borderless state made here and lose the border for
    // good.
    static bool borderedBefore = true;
    const Uint32 flags = Sdl().GetWindowFlags(window);
    const bool wasFullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    if (on && !wasFullscreen) {
        // The window first covers its display by itself: without a window manager nobody carries
        // out the fullscreen state asked for below, and the window would keep its size.
        borderedBefore = (flags & SDL_WINDOW_BORDERLESS) == 0;
        const int display = Sdl().GetWindowDisplayIndex(window);
        SDL_Rect bounds{};
        // When the display or its bounds cannot be had, this step is left out and the fullscreen
        // request below still goes ahead.
        if (display >= 0 && Sdl().GetDisplayBounds(display, &bounds) == 0) {
            Sdl().SetWindowBordered(window, SDL_FALSE);
            Sdl().SetWindowPosition(window, bounds.x, bounds.y);
            Sdl().SetWindowSize(window, bounds.w, bounds.h);
        }
    }
    // The desktop kind of fullscreen keeps the display's current mode. The result of this call
    // alone decides what the function returns.
    const bool done = Sdl().SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
    if (!on && wasFullscreen)
        Sdl().SetWindowBordered(window, borderedBefore ? SDL_TRUE : SDL_FALSE);
    return done;
}

void MinimiseGameWindow()
{
    if (SDL_Window* window = CurrentSdlWindow())
        Sdl().MinimizeWindow(window);
}

void RaiseGameWindow()
{
    if (SDL_Window* window = CurrentSdlWindow()) {
        // SDL ignores a raise of a hidden window, so the window is shown first.
        Sdl().ShowWindow(window);
        Sdl().RaiseWindow(window);
    }
}

void RestoreGameWindow()
{
    if (SDL_Window* window = CurrentSdlWindow())
        Sdl().RestoreWindow(window);
}

void SetGameWindowCursor(int32_t entry)
{
    if (CurrentSdlWindow() == nullptr || entry < 0 || entry >= kGameCursorCount)
        return;
    // These two entries stand for no pointer at all. They return before the table is touched, so
    // no cursor is made for them.
    if (entry == 1 || entry == 15) {
        Sdl().ShowCursor(SDL_DISABLE);
        return;
    }
    // A reference into the table, so that a cursor made below is stored for later calls.
    SDL_Cursor*& cursor = CursorTable()[static_cast<size_t>(entry)];
    if (cursor == nullptr)
        cursor = Sdl().CreateSystemCursor(SystemCursorOf(entry));
    // If the cursor could not be made, the shape set before stays and the next call tries again.
    if (cursor != nullptr)
        Sdl().SetCursor(cursor);
    // An earlier entry 1 or 15 may have hidden the pointer, so it is shown again each time.
    Sdl().ShowCursor(SDL_ENABLE);
}

void FreeGameWindowCursors()
{
    // Taken by reference so that the table itself is nulled. A second call then frees nothing
    // twice, and a later window gets new cursors on demand.
    for (SDL_Cursor*& cursor : CursorTable()) {
        if (cursor != nullptr)
            Sdl().FreeCursor(cursor);
        cursor = nullptr;
    }
}

void CaptureGameWindowMouse(bool on)
{
    if (CurrentSdlWindow() != nullptr)
        Sdl().CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void SetGameWindowIcon(const uint8_t* rgba, int32_t width, int32_t height)
{
    SDL_Window* window = CurrentSdlWindow();
    if (window == nullptr || rgba == nullptr || width <= 0 || height <= 0)
        return;
    // The surface borrows the caller's pixels without copying, so they must stay valid until this
    // function returns. Rows are tightly packed: a width of 64 gives a pitch of 256 bytes. On a
    // little-endian machine ABGR8888 means the bytes lie in memory as R, G, B, A.
    SDL_Surface* surface = Sdl().CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                                width * 4, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr)
        return;
    Sdl().SetWindowIcon(window, surface);
    // SDL has made its own copy of the icon by now. Freeing the surface leaves the borrowed pixels
    // alone.
    Sdl().FreeSurface(surface);
}

std::vector<ScreenRect> ScreenRects()
{
    std::vector<ScreenRect> rects;
    if (!SdlSubsystemUp(SDL_INIT_VIDEO))
        return rects;
    const int count = Sdl().GetNumVideoDisplays();
    // SDL reports an error as a negative count, which skips the loop and gives an empty list.
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds{};
        // A display whose bounds cannot be read is left out, and those after it move up one place.
        if (Sdl().GetDisplayBounds(i, &bounds) == 0)
            rects.push_back(RectOf(bounds));
    }
    return rects;
}

int32_t GameWindowScreenIndex()
{
    SDL_Window* window = CurrentSdlWindow();
    return window != nullptr ? Sdl().GetWindowDisplayIndex(window) : -1;
}

bool GameWindowScreenRect(ScreenRect* rect)
{
    const int32_t index = GameWindowScreenIndex();
    SDL_Rect bounds{};
    if (index < 0 || Sdl().GetDisplayBounds(index, &bounds) != 0)
        return false;
    *rect = RectOf(bounds);
    return true;
}

bool GameWindowScreenRates(float* desktopRate, float* modeRate)
{
    const int32_t index = GameWindowScreenIndex();
    SDL_DisplayMode desktop{}, current{};
    // Both modes are read before either output is written, so a failure leaves the caller's values
    // as they were. SDL gives a refresh rate of 0 when it is not known, and that 0 is passed on.
    if (index < 0 || Sdl().GetDesktopDisplayMode(index, &desktop) != 0 ||
        Sdl().GetCurrentDisplayMode(index, &current) != 0)
        return false;
    *desktopRate = static_cast<float>(desktop.refresh_rate);
    *modeRate = static_cast<float>(current.refresh_rate);
    return true;
}

bool DesktopMousePosition(int32_t* x, int32_t* y)
{
    if (CurrentSdlWindow() == nullptr)
        return false;
    int mx = 0, my = 0;
    Sdl().GetGlobalMouseState(&mx, &my);
    *x = mx;
    *y = my;
    return true;
}

void WarpDesktopMouse(int32_t x, int32_t y)
{
    // The hook gets the coordinates as they came; only the SDL path clamps them.
    if (g_mouseWarp != nullptr)
        g_mouseWarp(x, y);
    else if (CurrentSdlWindow() != nullptr)
        Sdl().WarpMouseGlobal(std::clamp(x, -kLargestSide, kLargestSide), std::clamp(y, -kLargestSide, kLargestSide));
}

// Null takes the hook away and brings back the SDL path.
void SetDesktopMouseWarp(DesktopMouseWarp warp)
{
    g_mouseWarp = warp;
}

} // namespace host
