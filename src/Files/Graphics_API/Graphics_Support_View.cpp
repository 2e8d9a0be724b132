/*
 * Keeps the screen size, viewport and 2D view as plain values that can be read back without asking
 * the device. A new screen size resets the viewport and then the view to cover it from 0,0.
 */
#include "Files/Graphics_API/Graphics_Support_View.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Window/GameWindow.h"

#include <algorithm>

namespace {
int32_t s_screenWidth = 0, s_screenHeight = 0;
int32_t s_viewport[4] = {};
ViewArea s_viewArea = {};
} // namespace

void GR_Window_GetMappingClientSize(int32_t* width, int32_t* height)
{
    *width = host::GameWindowClientWidth();
    *height = host::GameWindowClientHeight();
    // One missing dimension is enough to take both from the back buffer, so the pair always comes
    // from one source.
    if (*width <= 0 || *height <= 0) {
        *width = GR_Display_GetBackBufferWidth();
        *height = GR_Display_GetBackBufferHeight();
    }
}

void GR_SetScreenSize(int32_t w, int32_t h)
{
    int32_t clientWidth = 0, clientHeight = 0;
    GR_Window_GetMappingClientSize(&clientWidth, &clientHeight);
    // A 1920 x 1080 request in a 1280 x 1200 client area becomes 1280 x 1080; each side is limited
    // alone, without keeping the proportions.
    w = std::min(w, clientWidth);
    h = std::min(h, clientHeight);
    // Compared after clamping, so repeated oversized requests do not reset a viewport or view set
    // since.
    if (w == s_screenWidth && h == s_screenHeight)
        return;
    s_screenWidth = w;
    s_screenHeight = h;
    // Without a device the size is only kept: a device made later is given it.
    if (GR_D3D_PeekDevice() == nullptr)
        return;
    GR_SetViewport(0, 0, w, h);
    GR_SetView2D(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
}

void GR_GetScreenSize(int32_t* w, int32_t* h)
{
    *w = s_screenWidth;
    *h = s_screenHeight;
}

void GR_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (GR_D3D_GetDevice() == nullptr)
        return;
    // Vertices already batched belong to the old viewport and must be drawn before it changes.
    GR_D3D_Flush();
    s_viewport[0] = x, s_viewport[1] = y, s_viewport[2] = w, s_viewport[3] = h;
    GR_D3D_SetViewport(x, y, w, h);
}

void GR_GetViewport(int32_t viewport[4])
{
    std::copy(s_viewport, s_viewport + 4, viewport);
}

void GR_SetView2D(float x, float y, float w, float h, float angle)
{
    s_viewArea = {x, y, w, h, angle};
    GR_SetOrthoView(x, y, w, h, angle);
}

ViewArea GR_GetViewArea()
{
    return s_viewArea;
}

// Only overwrites the stored values; neither the device nor the batch is touched.
void GR_ResetScreenGeometry(int32_t w, int32_t h)
{
    s_screenWidth = w;
    s_screenHeight = h;
    s_viewport[0] = s_viewport[1] = 0;
    s_viewport[2] = w;
    s_viewport[3] = h;
    s_viewArea = {0, 0, static_cast<float>(w), static_cast<float>(h), 0};
}
