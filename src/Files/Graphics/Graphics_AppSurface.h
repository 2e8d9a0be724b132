#pragma once
// The application surface as the room drawing uses it: whether it is enabled (application_surface_enable),
// whether it is in use for the frame being drawn (the enabled flag taken when the frame's drawing
// begins), whether it is copied to the window, the size it takes again when re-enabled and a
// resize that waits for the next frame.

#include <cstdint>

namespace host {
class GpuDevice;
}

struct AppSurfaceState {
    bool enabled = true;
    bool inUse = true;
    bool drawEnabled = true;
    int32_t restoreWidth = -1, restoreHeight = -1;
    bool resizePending = false;
    int32_t newWidth = -1, newHeight = -1;
};

extern AppSurfaceState g_AppSurface;

// Back to the start state (each game run).
void GR_AppSurface_Reset();
// application_surface_enable: the current size is remembered while it is enabled.
void GR_AppSurface_Enable(bool on);
// surface_resize of the application surface: applied when the next frame is drawn.
void GR_AppSurface_RequestResize(int32_t width, int32_t height);
// The start of a frame's drawing: the surface made, freed or resized as the flags say, and in use
// taken from enabled; the surface id, or -1 when it is not in use.
int32_t GR_AppSurface_Prepare(int32_t windowWidth, int32_t windowHeight);
// Whether the frame may be drawn straight into the back buffer although the application surface
// (id) is in use, leaving the picture the copy would have shown: the surface is copied whole at
// the window's size, the room clears it all every frame, and nothing could see the surface as a
// picture of its own (no Pre-Draw or Post-Draw event, no layer script, effect or full-screen filter,
// and a game that never names application_surface, surface_get_target or a view's surface).
bool GR_AppSurface_CanDrawStraight(int32_t id, int32_t windowWidth, int32_t windowHeight);
// Whether the next frame may see the back buffer as this one leaves it: the room does not clear it
// whole each frame, or the game reads the screen (screen_save, draw_getpixel), perhaps between frames.
bool GR_AppSurface_BackBufferKept();
// Tells the device so, for the frames after this one.
void GR_AppSurface_TellBackBufferKept(host::GpuDevice& device);
// Whether the copy of the application surface (id) over the whole window at the end of the frame
// paints every pixel of it before anything could see them: not letterboxed, and no Post-Draw
// event or layer script between. The window's colour clear before it is then left out.
bool GR_AppSurface_CoversWindow(int32_t id, int32_t windowWidth, int32_t windowHeight, bool keepAspect);
// Draws the application surface into the window rectangle (x, y, width, height), letterboxed when
// keepAspect is set; with resetStates, culling, depth, lighting, fog, blending, alpha test and
// stencil are off for the copy and every render state is sent again afterwards.
void GR_DrawAppSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                       bool resetStates);
