#pragma once
// What the engine reads and changes of the game window beyond opening and sizing it: title,
// position, size limits, fullscreen, cursor shape, icon, mouse capture, and the screens it may be
// shown on. Without a window every change does nothing and every query answers false (or none).

#include <cstdint>
#include <vector>

namespace host {

struct ScreenRect {
    int32_t left, top, right, bottom;
};

void SetGameWindowTitle(const char* utf8Title);
// The client area's top-left corner on the screen.
bool GameWindowClientPosition(int32_t* x, int32_t* y);
// Moves the window so that its client area starts at (x, y) on the screen.
void MoveGameWindowClient(int32_t x, int32_t y);
// Client-size limits; 0 or below means none on that side.
void SetGameWindowSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
// Fills the screen without a frame, or goes back to the framed window; false when the window
// system refused.
bool SetGameWindowFullscreen(bool on);
void MinimiseGameWindow();
// Shows the window and puts it in front of the others with the input focus.
void RaiseGameWindow();
void RestoreGameWindow();

// The shapes of the cursor table: 0 arrow, 1 none, 2 cross, 3 I-beam, 4 size NE-SW, 5 size N-S,
// 6 size NW-SE, 7 size W-E, 8 up arrow, 9 wait, 10 hand, 11 no, 12 application starting, 13 help,
// 14 size all, 15 none. Shapes the system lacks show the arrow.
constexpr int32_t kGameCursorCount = 16;
void SetGameWindowCursor(int32_t entry);
// Keeps the mouse reporting to the window while a button is held outside it.
void CaptureGameWindowMouse(bool on);
// Gives the window an icon of RGBA pixels (rows top to bottom).
void SetGameWindowIcon(const uint8_t* rgba, int32_t width, int32_t height);

// Every screen's desktop rectangle, in the system's order; none while video is not up.
std::vector<ScreenRect> ScreenRects();
// The rectangle of the screen that shows most of the window.
bool GameWindowScreenRect(ScreenRect* rect);
// Which screen shows the window; -1 without a window.
int32_t GameWindowScreenIndex();
// The refresh rates of the window's screen: of the desktop, and of the mode it shows now.
bool GameWindowScreenRates(float* desktopRate, float* modeRate);
// The cursor on the whole desktop, and moving it there.
bool DesktopMousePosition(int32_t* x, int32_t* y);
void WarpDesktopMouse(int32_t x, int32_t y);
// Takes the moves of WarpDesktopMouse in place of the window system (tests); null gives them back.
using DesktopMouseWarp = void (*)(int32_t x, int32_t y);
void SetDesktopMouseWarp(DesktopMouseWarp warp);

} // namespace host
