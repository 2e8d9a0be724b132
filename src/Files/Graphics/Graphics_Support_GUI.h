#pragma once
// The GUI transform, which maps the GUI layer's coordinates onto the window (letterboxed like the
// application surface) with its inverse for window-to-GUI conversion, and the view-rectangle
// cameras, which point a camera at a room rectangle through a small cache of ready-made cameras.

#include "Platform/Matrix.h"

#include <cstdint>

class CCamera;

// The GUI settings that display_set_gui_size and display_set_gui_maximise write.
constexpr float GUI_OFFSET_NOT_GIVEN = 2147483648.0f;
struct GUISettings {
    int32_t width = -1, height = -1; // below 0: follow the application surface (or the window)
    bool maximise = false;
    float maximiseScaleX = 1.0f, maximiseScaleY = 1.0f;
    float maximiseOffsetX = -1.0f, maximiseOffsetY = -1.0f;
};
extern GUISettings g_GUISettings;

// Back to the defaults: follow the application surface, not maximised (each game start).
void GR_GUI_Reset();
// The GUI view matrix, its inverse (window to GUI), scales and offsets.
void GR_GUI_ComputeMatrices(Matrix* view, Matrix* inverse, float* scaleX, float* scaleY, float* offsetX,
                            float* offsetY);
Matrix GR_GUI_WindowToGUIMatrix();
// The GUI size as the functions report it: the set size, else the application surface's.
int32_t GR_GUI_GetWidth();
int32_t GR_GUI_GetHeight();
// The transform into the globals, the device's view matrix and the GUI view bounds.
void GR_GUI_UpdateMatrices();
// Viewport and projection of the whole window, then GR_GUI_UpdateMatrices.
void GR_GUI_ApplyTransform();

// The render frame number, advanced once per frame; the cache's last-used stamps read it.
extern int32_t g_RenderFrameNumber;
void GR_Camera_SetViewRect(float x, float y, float width, float height, float angle, CCamera* camera);
void GR_Camera_SetDefaultView(float x, float y, float width, float height, float angle);
// Points the current view's camera (the view-rectangle camera, the default one) at the rectangle and
// makes it active, so that a surface target is drawn without touching a camera a script owns.
void GR_Camera_SetViewRectCurrent(float x, float y, float width, float height, float angle);
