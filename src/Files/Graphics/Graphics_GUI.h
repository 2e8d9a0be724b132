#pragma once
// The GUI layer's settings (display_set_gui_size, display_set_gui_maximise) and the transform
// they give: GUI (0, 0) on the top-left corner of the letterboxed application surface and
// (GUI width, GUI height) on its bottom-right, or, maximised, a plain scale about the window's
// top-left corner.

#include "Platform/Matrix.h"

#include <cstdint>

// 2^31: an offset that was not given.
constexpr float GR_GUI_OFFSET_NOT_GIVEN = 2147483648.0f;

struct GuiSettings {
    int32_t width = -1, height = -1; // below 0: follow the application surface (or the window)
    bool maximise = false;
    float scaleX = 1.0f, scaleY = 1.0f;
    float offsetX = -1.0f, offsetY = -1.0f;
};

extern GuiSettings g_GuiSettings;

void GR_GUI_Reset();
// The GUI view matrix, its inverse (window to GUI), scales and offsets.
void GR_GUI_ComputeMatrices(Matrix* view, Matrix* inverse, float* scaleX, float* scaleY, float* offsetX,
                            float* offsetY);
Matrix GR_GUI_WindowToGUIMatrix();
// The GUI size as the functions report it: the set size, else the application surface's.
int32_t GR_GUI_GetWidth();
int32_t GR_GUI_GetHeight();
