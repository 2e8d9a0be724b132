// stand-in: the least of room drawing that drawing from events needs (see the header).

#include "Files/Graphics/Graphics_RoomView.h"

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Support_View.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Runner/Runner_General.h"

namespace {
bool s_targetSet = false;

void WindowSize(int32_t* width, int32_t* height)
{
    *width = GR_Display_GetBackBufferWidth();
    *height = GR_Display_GetBackBufferHeight();
}
} // namespace

void GR_RoomView_BeginFrame(const CRoom* room)
{
    if (GR_D3D_GetDevice() == nullptr)
        return;
    // A frame left by a script exception did not end: its targets go first.
    if (s_targetSet) {
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_ResetTarget();
        s_targetSet = false;
    }
    int32_t windowWidth = 0, windowHeight = 0;
    WindowSize(&windowWidth, &windowHeight);
    const int32_t surface = GR_AppSurface_Prepare(windowWidth, windowHeight);
    s_targetSet = surface >= 0 && GR_Surface_SetTarget(0, surface);
    if (!s_targetSet)
        GR_SetViewport(0, 0, windowWidth, windowHeight);
    if (room != nullptr)
        GR_SetView2D(0, 0, static_cast<float>(room->m_width), static_cast<float>(room->m_height), 0);
}

void GR_RoomView_EndFrame(bool drawn)
{
    if (!s_targetSet)
        return;
    s_targetSet = false;
    if (GR_Surface_StackDepth() > 1) {
        KKError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        // The targets a script left set go, so that the next frame starts from the window again.
        while (GR_Surface_StackDepth() > 0)
            GR_Surface_ResetTarget();
        return;
    }
    GR_Surface_ResetTarget();
    if (!drawn || !g_AppSurface.drawEnabled)
        return;
    int32_t windowWidth = 0, windowHeight = 0;
    WindowSize(&windowWidth, &windowHeight);
    GR_SetViewport(0, 0, windowWidth, windowHeight);
    GR_SetView2D(0, 0, static_cast<float>(windowWidth), static_cast<float>(windowHeight), 0);
    GR_D3D_Clear(GR_Window_GetColour() | 0xFF000000u, 1.0f, 0, 3);
    GR_DrawAppSurface(GR_Surface_GetApplicationSurface(), 0, 0, windowWidth, windowHeight,
                      (g_GeneralSettings.flags & GEN8_FLAG_KEEP_ASPECT) != 0, true);
}
