/*
 * Works out how the GUI layer is scaled and placed over the window, from the shared g_GuiSettings
 * that the reset puts back to defaults. GR_GUI_ComputeMatrices does the work, reading the back
 * buffer, application surface and letterbox sizes afresh on each call, so nothing here needs
 * refreshing after a resize. GR_GUI_WindowToGUIMatrix runs the same computation and keeps just the
 * inverse.
 */
#include "Files/Graphics/Graphics_GUI.h"

#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"

#include <cmath>

GuiSettings g_GuiSettings;

void GR_GUI_Reset()
{
    g_GuiSettings = GuiSettings{};
}

void GR_GUI_ComputeMatrices(Matrix* view, Matrix* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY)
{
    const GuiSettings& gui = g_GuiSettings;
    Matrix::SetIdentity(*view);
    Matrix::SetIdentity(*inverse);
    const auto windowWidth = static_cast<float>(GR_Display_GetBackBufferWidth());
    const auto windowHeight = static_cast<float>(GR_Display_GetBackBufferHeight());
    const bool hasSurface = GR_Surface_GetApplicationSurface() != GR_NO_APPLICATION_SURFACE;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    GR_Surface_GetApplicationSurfaceSize(&surfaceWidth, &surfaceHeight);
    // A set size wins, 0 included; a negative one falls back to the surface, then to the window.
    const float gw = gui.width >= 0 ? static_cast<float>(gui.width)
                     : hasSurface   ? static_cast<float>(surfaceWidth)
                                    : windowWidth;
    const float gh = gui.height >= 0 ? static_cast<float>(gui.height)
                     : hasSurface    ? static_cast<float>(surfaceHeight)
                                     : windowHeight;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GR_Window_GetAppSurfacePosition(&x1, &y1, &x2, &y2);
    // Offsets are measured from the window's centre. A 1440 wide letterbox with a 720 wide GUI
    // gives scale 2 and offset -720. A GUI size of 0 takes scale 1 instead of dividing by zero.
    if (!gui.maximise) {
        *scaleX = gw > 0 ? (x2 - x1) / gw : 1.0f;
        *scaleY = gh > 0 ? (y2 - y1) / gh : 1.0f;
        *offsetX = -(x2 - x1) * 0.5f;
        *offsetY = -(y2 - y1) * 0.5f;
    } else {
        *offsetX = -std::floor(windowWidth * 0.5f);
        if (gui.offsetX != GR_GUI_OFFSET_NOT_GIVEN)
            *offsetX += gui.offsetX;
        *offsetY = -std::floor(windowHeight * 0.5f);
        if (gui.offsetY != GR_GUI_OFFSET_NOT_GIVEN)
            *offsetY += gui.offsetY;
        *scaleX = gui.scaleX;
        *scaleY = gui.scaleY;
    }
    view->m[0] = *scaleX;
    view->m[5] = *scaleY;
    view->m[12] = *offsetX;
    view->m[13] = *offsetY;
    view->m[14] = 16000.0f;
    inverse->m[0] = 1.0f / *scaleX;
    inverse->m[5] = 1.0f / *scaleY;
    // Adding half the window turns the centre-based offset into one from the left edge. In a 1920
    // wide window with offset -720 and scale 2 this is -(960 - 720) / 2 = -120, so window x 240
    // maps to GUI 0.
    inverse->m[12] = -(windowWidth * 0.5f + *offsetX) / *scaleX;
    inverse->m[13] = -(windowHeight * 0.5f + *offsetY) / *scaleY;
    inverse->m[14] = -1.0f;
}

Matrix GR_GUI_WindowToGUIMatrix()
{
    Matrix view, inverse;
    float scaleX, scaleY, offsetX, offsetY;
    GR_GUI_ComputeMatrices(&view, &inverse, &scaleX, &scaleY, &offsetX, &offsetY);
    return inverse;
}

int32_t GR_GUI_GetWidth()
{
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    return g_GuiSettings.width >= 0 ? g_GuiSettings.width : width;
}

int32_t GR_GUI_GetHeight()
{
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    return g_GuiSettings.height >= 0 ? g_GuiSettings.height : height;
}
