#pragma once
// The game window's properties: caption, background colour, size limits, cursor, fullscreen
// request, position and size, and the visible parts of the screens. Size and fullscreen changes are
// requests that the display reset carries out a few frames later. Without a window (headless) the
// properties are still recorded, and what is read of the window itself reads as no window.

#include "Host/Window/GameWindowProperties.h"

#include <cstdint>
#include <string>
#include <vector>

struct WindowProperties {
    std::string caption;
    uint32_t colour = 0xFF000000;                                     // 0xAABBGGRR, alpha always 255
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0; // 0 = no limit
    int32_t cursorConstant = 0;                                       // the constant last set, also one out of range
    int32_t cursorEntry = 0;       // the shape shown: an entry of the cursor table, -1 for none
    bool cursorEnabled = true;     // the game's options let it show a cursor
    bool altEnterAllowed = true;   // Alt+Enter switches fullscreen
    int32_t mouseCaptureCount = 0; // buttons held since the mouse was captured
};

extern WindowProperties g_WindowProperties;

// The start state with the game's cursor and Alt+Enter options (window creation).
void GR_Window_InitProperties(bool showCursor, bool cursorEnabled, bool altEnterAllowed);

const char* GR_Window_GetCaption();
// Null or empty becomes ""; the title follows when there is a window.
void GR_Window_SetCaption(const char* utf8Caption);
uint32_t GR_Window_GetColour();
void GR_Window_SetColour(uint32_t colour);
// The configured (game's) window size.
int32_t GR_Window_GetBaseWidth();
int32_t GR_Window_GetBaseHeight();
// The client area's size; without a window the read fails: said on the debug console, and 0.
int32_t GR_Window_GetClientWidth();
int32_t GR_Window_GetClientHeight();
// The client area's top-left corner on the screen; 0 without a window.
int32_t GR_Window_GetClientX();
int32_t GR_Window_GetClientY();
void GR_Window_SetMinWidth(int32_t value);
void GR_Window_SetMinHeight(int32_t value);
void GR_Window_SetMaxWidth(int32_t value);
void GR_Window_SetMaxHeight(int32_t value);
// Puts the client area's top-left at (x, y); nothing while fullscreen is asked for.
void GR_Window_SetPosition(int32_t x, int32_t y);
// Asks for a client size (both sides above 0, at most the largest target); the reset countdown
// starts unless the window already has that size or fullscreen is asked for.
void GR_Window_SetSize(int32_t width, int32_t height);
void GR_Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// Centres the window on the screen; nothing while fullscreen is asked for.
void GR_Window_Center();
int32_t GR_Window_GetCursor();
void GR_Window_SetCursor(int32_t constant);
// The cursor table entry of a cursor constant; -1 for a constant that changes no shape.
int32_t GR_Window_CursorEntry(int32_t constant);
bool GR_Window_GetFullscreen();
void GR_Window_SetFullscreen(bool on);
// Eight numbers per screen: the part of (x1, y1, x2, y2) on it (zeros when none), then the screen's
// own rectangle.
std::vector<double> GR_Window_GetVisibleRects(double x1, double y1, double x2, double y2);
// The same on the given screens.
std::vector<double> GR_Window_VisibleRectsOn(const std::vector<host::ScreenRect>& screens, double x1, double y1,
                                             double x2, double y2);

// The mouse of device 0 in client coordinates, and moving the system cursor to a client point
// (only while the window has the focus).
int32_t GR_Window_GetMouseX();
int32_t GR_Window_GetMouseY();
void GR_Window_SetMousePosition(int32_t x, int32_t y);

// Shows the window in front of the others (the debugger resuming the game).
void GR_Window_BringToFront();

// A mouse button went down or up in the window: the mouse is captured while any is held.
void GR_Window_OnMouseButton(bool down);
