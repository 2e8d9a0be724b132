/*
 * Turns window size reports and fullscreen wishes into one rebuild of the swap chain.
 * GR_Display_OnWindowResized stores a size in g_DisplayReset and starts the countdown held in
 * g_DisplayTiming; GR_Display_Reset later uses that size up, remakes the swap chain and sets the
 * pending pair back to -1. A size used this way is also copied to the configured pair.
 * GR_ResetDisplay wraps the reset: surfaces are freed before it, and clearing and render states
 * follow once the new back buffer exists.
 */
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_DisplayTiming.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/ProgramIcon.h"
#include "Host/Window/SdlGameWindow.h"

#include <vector>

DisplayResetState g_DisplayReset;

namespace {
constexpr int32_t kResetCountdown = 10;
constexpr int32_t kBigIconSize = 32;

bool HasPendingSize()
{
    // Both halves must be set; a pair with one -1 counts as no request.
    return g_DisplayReset.pendingWidth != -1 && g_DisplayReset.pendingHeight != -1;
}

void ResendIcon()
{
    // When the icon cannot be loaded the window keeps the one it has.
    std::vector<uint8_t> icon;
    if (host::LoadProgramIcon(kBigIconSize, &icon))
        host::SetGameWindowIcon(icon.data(), kBigIconSize, kBigIconSize);
}

// The window centred on its screen with the back buffer's size as its client size.
void CentreWindow()
{
    int32_t screenWidth = 0, screenHeight = 0;
    GR_Display_GetMonitorSize(&screenWidth, &screenHeight);
    // The back buffer must already have its new size here, so GR_Display_Reset calls this after
    // making the swap chain. A 1280 x 720 buffer on a 1920 x 1080 screen puts the client area at
    // 320, 180.
    const int32_t width = GR_Display_GetBackBufferWidth();
    const int32_t height = GR_Display_GetBackBufferHeight();
    host::ResizeGameWindow(width, height);
    host::MoveGameWindowClient((screenWidth - width) / 2, (screenHeight - height) / 2);
}
} // namespace

void GR_Display_InitReset(int32_t configuredWidth, int32_t configuredHeight)
{
    // A fresh state also sets skipFirstSize again, so the first size report after a device start
    // is dropped.
    g_DisplayReset = DisplayResetState{};
    g_DisplayReset.configuredWidth = configuredWidth;
    g_DisplayReset.configuredHeight = configuredHeight;
}

void GR_Display_OnWindowResized(int32_t clientWidth, int32_t clientHeight)
{
    DisplayResetState& reset = g_DisplayReset;
    if (clientWidth <= 0 || clientHeight <= 0 || g_Display.fullscreenRequested)
        return;
    // Reports turned away above do not use up the skip: a minimised window's 0 x 0 leaves the flag
    // set for the next real size.
    if (reset.skipFirstSize) {
        reset.skipFirstSize = false;
        return;
    }
    // Reports during the countdown are dropped, not queued, so the resize made by
    // GR_Display_ApplyPendingWindowSize cannot start it over.
    if (g_DisplayTiming.windowChangeCountdown > 0)
        return;
    if (clientWidth == GR_Display_GetBackBufferWidth() && clientHeight == GR_Display_GetBackBufferHeight())
        return;
    reset.resizeInProgress = true;
    reset.pendingWidth = clientWidth;
    reset.pendingHeight = clientHeight;
    g_DisplayTiming.windowChangeCountdown = kResetCountdown;
}

void GR_Display_ApplyPendingWindowSize()
{
    if (g_Display.fullscreenRequested || g_Display.swapChainFullscreen || !HasPendingSize())
        return;
    // The pending size is left in place, so this can repeat each frame until the reset clears it.
    host::ResizeGameWindow(g_DisplayReset.pendingWidth, g_DisplayReset.pendingHeight);
    GR_SetScreenSize(g_DisplayReset.pendingWidth, g_DisplayReset.pendingHeight);
}

void GR_Display_Reset()
{
    DisplayResetState& reset = g_DisplayReset;
    DisplayState& display = g_Display;
    g_DisplayTiming.vsyncTimingReverted = false;

    bool restoreStyle, stayFullscreen;
    // Leaving fullscreen: the remembered size becomes the pending one unless a newer size was
    // asked for. With 1280 x 720 remembered and a 1920 x 1080 back buffer, unchanged below is
    // false and the window goes back to 1280 x 720.
    if (!display.fullscreenRequested && reset.rememberedWidth != -1) {
        if (!HasPendingSize()) {
            reset.pendingWidth = reset.rememberedWidth;
            reset.pendingHeight = reset.rememberedHeight;
        }
        reset.rememberedWidth = -1;
        reset.rememberedHeight = -1;
        restoreStyle = true;
        stayFullscreen = false;
    } else {
        restoreStyle = display.swapChainFullscreen;
        stayFullscreen = display.fullscreenRequested && display.swapChainFullscreen;
    }

    int32_t backWidth = GR_Display_GetBackBufferWidth();
    int32_t backHeight = GR_Display_GetBackBufferHeight();
    // While fullscreen stays on, a pending size is ignored but not cleared at the end, so it waits
    // for the return to a window.
    const bool pending = HasPendingSize() && !stayFullscreen;
    const bool unchanged =
        stayFullscreen || !pending || (reset.pendingWidth == backWidth && reset.pendingHeight == backHeight);
    // With no new size to apply, the flag is borrowed to keep the window where it is and the
    // console quiet.
    if (unchanged)
        reset.resizeInProgress = true;

    if (display.fullscreenRequested) {
        // Entering fullscreen takes the monitor's size; staying in it remakes the swap chain at
        // the back buffer's present size.
        if (!stayFullscreen) {
            display.fullscreenStyle = true;
            GR_Display_GetMonitorSize(&backWidth, &backHeight);
            display.displayWidth = backWidth;
            display.displayHeight = backHeight;
            if (pending) {
                reset.configuredWidth = reset.pendingWidth;
                reset.configuredHeight = reset.pendingHeight;
            }
        }
        if (!reset.resizeInProgress)
            DebugConsole.Output("Resizing fullscreen window...");
        GR_Display_CreateSwapChain(backWidth, backHeight);
    } else {
        if (restoreStyle) {
            display.fullscreenStyle = false;
            host::SetGameWindowFullscreen(false);
        }
        if (!HasPendingSize() && !unchanged)
            host::ResizeGameWindow(reset.configuredWidth, reset.configuredHeight);
        ResendIcon();
        if (HasPendingSize()) {
            reset.configuredWidth = reset.pendingWidth;
            reset.configuredHeight = reset.pendingHeight;
        }
        if (!unchanged) {
            backWidth = reset.configuredWidth;
            backHeight = reset.configuredHeight;
            host::ResizeGameWindow(backWidth, backHeight);
        }
        GR_Display_CreateSwapChain(backWidth, backHeight);
        if (!reset.resizeInProgress) {
            DebugConsole.Output("Resizing window...\n");
            CentreWindow();
        }
    }
    reset.resizeInProgress = false;
    // The size is read again after the swap chain was made, so viewport and screen follow the
    // buffer that now exists.
    GR_D3D_SetViewport(0, 0, GR_Display_GetBackBufferWidth(), GR_Display_GetBackBufferHeight());
    GR_SetScreenSize(GR_Display_GetBackBufferWidth(), GR_Display_GetBackBufferHeight());
    if (!stayFullscreen) {
        reset.pendingWidth = -1;
        reset.pendingHeight = -1;
    }
}

void GR_ResetDisplay()
{
    GR_Surface_FreeAll();
    GR_Display_Reset();
    GR_D3D_Clear(0, 1.0f, 0, 3);
    if (g_GameMajorVersion >= 2)
        g_RenderStateManager.ApplyAllStates();
    else
        GR_ResetRenderStates();
}
