#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Support_States.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Runner/Runner_Version.h"
#include "Host/Gpu/GpuDevice.h"
#include "Host/Window/SdlGameWindow.h"

DisplayResetState g_DisplayReset;

namespace {
constexpr int32_t kResetCountdown = 10;

bool HasPendingSize()
{
    return g_DisplayReset.pendingWidth != -1 && g_DisplayReset.pendingHeight != -1;
}
} // namespace

void GR_Display_InitReset(int32_t configuredWidth, int32_t configuredHeight)
{
    g_DisplayReset = DisplayResetState{};
    g_DisplayReset.configuredWidth = configuredWidth;
    g_DisplayReset.configuredHeight = configuredHeight;
}

void GR_Display_OnWindowResized(int32_t clientWidth, int32_t clientHeight)
{
    DisplayResetState& reset = g_DisplayReset;
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    if (reset.skipFirstSize) {
        reset.skipFirstSize = false;
        return;
    }
    if (g_DisplayTiming.windowChangeCountdown > 0)
        return;
    reset.resizeInProgress = true;
    reset.pendingWidth = clientWidth;
    reset.pendingHeight = clientHeight;
    g_DisplayTiming.windowChangeCountdown = kResetCountdown;
}

void GR_Display_ApplyPendingWindowSize()
{
    if (HasPendingSize())
        host::ResizeGameWindow(g_DisplayReset.pendingWidth, g_DisplayReset.pendingHeight);
}

void GR_ResetDisplay()
{
    DisplayResetState& reset = g_DisplayReset;
    g_DisplayTiming.vsyncTimingReverted = false;
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device != nullptr) {
        const auto width = static_cast<int32_t>(device->BackBufferWidth());
        const auto height = static_cast<int32_t>(device->BackBufferHeight());
        const bool pending = HasPendingSize();
        const bool unchanged = !pending || (reset.pendingWidth == width && reset.pendingHeight == height);
        if (unchanged)
            reset.resizeInProgress = true;
        if (pending) {
            reset.configuredWidth = reset.pendingWidth;
            reset.configuredHeight = reset.pendingHeight;
        }
        if (!unchanged)
            device->ResizeBackBuffer(static_cast<uint32_t>(reset.configuredWidth),
                                     static_cast<uint32_t>(reset.configuredHeight));
        if (!reset.resizeInProgress) {
            DebugConsole.Output("Resizing window...\n");
            host::CentreGameWindow();
        }
        GR_D3D_SetViewport(0, 0, static_cast<int32_t>(device->BackBufferWidth()),
                           static_cast<int32_t>(device->BackBufferHeight()));
    }
    reset.resizeInProgress = false;
    reset.pendingWidth = -1;
    reset.pendingHeight = -1;
    GR_D3D_Clear(0, 1.0f, 0, 3);
    if (g_GameMajorVersion >= 2)
        g_RenderStateManager.ApplyAllStates();
    else
        GR_ResetRenderStates();
}
