#pragma once
// The screen (draw-area) size, the viewport last set through the graphics layer, and the current
// 2D view: the room rectangle and angle that an orthographic view shows.

#include <cstdint>

struct ViewArea {
    float x, y, w, h, angle; // angle in degrees
};

// The window's client size, or the back buffer's while there is no window.
void GR_Window_GetMappingClientSize(int32_t* width, int32_t* height);
// Clamped to the window's client size; with a device the viewport and the view follow a change.
void GR_SetScreenSize(int32_t w, int32_t h);
void GR_GetScreenSize(int32_t* w, int32_t* h);
// Flushes, remembers and sets the viewport (with a device).
void GR_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_GetViewport(int32_t viewport[4]);
// Stores the view area, its bounds, and the orthographic view and projection of it.
void GR_SetView2D(float x, float y, float w, float h, float angle);
ViewArea GR_GetViewArea();
// Back to the start state: no screen size, viewport and view area zero (device start).
void GR_ResetScreenGeometry(int32_t w, int32_t h);
