/*
 * Keeps the current graphics device and the display state, and brings the engine's device objects
 * up and down in a fixed order. GR_D3D_GetDevice may first run a waiting maker, and
 * GR_D3D_StartOnDevice is what makes a device current. Starting on another device stops the old
 * one first. The display functions answer sizes from the device, the window or the configured
 * values, and GR_Display_CreateSwapChain brings the back buffer and the window in line with what
 * was asked for.
 */
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GpuDevice.h"
#include "Host/Window/GameWindowProperties.h"
#include "Host/Window/SdlGameWindow.h"

#include <cstring>
#include <initializer_list>
#include <vector>

bool g_DisplayInterpolate = true;
int32_t g_DisplayAAMask = 0;
DisplayState g_Display;

namespace {
host::GpuDevice* g_Device = nullptr;
void (*g_DeviceMaker)() = nullptr;
} // namespace

void GR_D3D_ReportFailure(const char* call, int32_t line, const char* file)
{
    // The device layer has no result codes: every failure reads as a general failure.
    constexpr uint32_t GENERAL_FAILURE = 0x80004005;
    // The path is shown from its last slash on, or whole when it has none.
    const char* name = std::strrchr(file, '/');
    DebugConsole.Output("OpenGL device call failed: 0x%x\n\nCall: %s at line %d in file %s\n", GENERAL_FAILURE, call,
                        line, name != nullptr ? name : file);
}

int32_t GR_Display_ProbeMultisample(const host::GpuDevice& device)
{
    int32_t mask = 0;
    // Each sample count is its own bit, so a device with 2 and 4 samples for both kinds of target
    // gives 2 | 4 = 6.
    for (uint32_t samples : {2u, 4u, 8u, 16u})
        if (device.SupportsSamples(samples, false) && device.SupportsSamples(samples, true))
            mask |= static_cast<int32_t>(samples);
    return mask;
}

host::GpuDevice* GR_D3D_GetDevice()
{
    if (g_Device == nullptr && g_DeviceMaker != nullptr) {
        void (*maker)() = g_DeviceMaker;
        // Forgotten before the call, since making a device leads back to GR_D3D_GetDevice;
        // otherwise the maker would be started again from inside itself.
        g_DeviceMaker = nullptr;
        maker();
    }
    return g_Device;
}

host::GpuDevice* GR_D3D_PeekDevice()
{
    return g_Device;
}

void GR_D3D_SetDeviceMaker(void (*maker)())
{
    g_DeviceMaker = maker;
}

void GR_D3D_StartOnDevice(host::GpuDevice* device)
{
    // The old device must be stopped while g_Device still points to it, as the stop works on that
    // pointer. A null device then simply leaves none.
    if (g_Device != nullptr)
        GR_D3D_StopDevice();
    // Set before the steps below, because they ask GR_D3D_GetDevice for the device.
    g_Device = device;
    if (device == nullptr)
        return;
    // The cache starts empty with every dirty bit set, so no state counts as already applied on
    // the new device.
    g_StateObjectCache = StateObjectCache{};
    g_StateObjectCache.dirty = ~0u;
    GR_D3D_RecreateDefaultTextures();
    GR_D3D_ResetTextureStages();
    GR_D3D_InitVertexBuilder();
    GR_D3D_RecreateShaderPrograms();
    GR_D3D_ResetMatrices();
    GR_D3D_ResetRenderTargets();
    // Needed before the clear below: GR_D3D_Clear uses the device's own clear only when the
    // viewport covers the whole target, and draws a quad otherwise.
    GR_D3D_SetViewport(0, 0, static_cast<int32_t>(device->BackBufferWidth()),
                       static_cast<int32_t>(device->BackBufferHeight()));
    GR_ResetScreenGeometry(static_cast<int32_t>(device->BackBufferWidth()),
                           static_cast<int32_t>(device->BackBufferHeight()));
    // Comes before GR_ResetRenderStates, which sets its states through this manager.
    g_RenderStateManager.Init();
    GR_ResetRenderStates();
    GR_D3D_Clear(0, 1.0f, 0, 3);
    // A device made on first use finds the white page made when its making was put off.
    if (GR_WhiteTexture() == nullptr)
        GR_CreateWhiteTexture();
}

void GR_D3D_StopDevice()
{
    if (g_Device == nullptr)
        return;
    // Batched vertices are drawn first, while the textures and programs they use still exist.
    GR_D3D_Flush();
    GR_D3D_ResetRenderTargets();
    GR_FreeWhiteTexture();
    VertexBuffer_ReleaseDeviceCopies();
    // Every page is put on the device again at its next use.
    GR_Texture_FlushAll(true);
    GR_D3D_FreeDefaultTextures();
    GR_D3D_ShutdownVertexBuilder();
    GR_D3D_ReleaseShaderPrograms();
    GR_D3D_ReleaseStateObjects(g_StateObjectCache);
    // Cleared only after the releases, so that whatever they call can still get the device.
    g_Device = nullptr;
    GR_D3D_ResetTextureStages();
}

void GR_Display_InitState(bool fullscreen, int32_t gameWidth, int32_t gameHeight)
{
    g_Display = DisplayState{};
    g_Display.displayWidth = gameWidth;
    g_Display.displayHeight = gameHeight;
    const std::vector<host::ScreenRect> screens = host::ScreenRects();
    if (!screens.empty()) {
        g_Display.displayWidth = screens[0].right;
        g_Display.displayHeight = screens[0].bottom;
    }
    g_Display.fullscreenRequested = fullscreen;
    g_Display.swapChainFullscreen = fullscreen;
    g_Display.fullscreenStyle = fullscreen;
}

int32_t GR_Display_GetWidth()
{
    return g_Display.displayWidth;
}

int32_t GR_Display_GetHeight()
{
    return g_Display.displayHeight;
}

void GR_Display_GetMonitorSize(int32_t* width, int32_t* height)
{
    host::ScreenRect rect{};
    // Edges are subtracted because a screen need not start at zero: one from 1920 to 3840 is 1920
    // wide.
    if (host::GameWindowScreenRect(&rect)) {
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return;
    }
    const std::vector<host::ScreenRect> screens = host::ScreenRects();
    if (!screens.empty()) {
        *width = screens[0].right - screens[0].left;
        *height = screens[0].bottom - screens[0].top;
        return;
    }
    *width = g_Display.displayWidth;
    *height = g_Display.displayHeight;
}

int32_t GR_Display_GetBackBufferWidth()
{
    // Reads g_Device directly, so asking for the size does not make a device that was put off.
    return g_Device != nullptr ? static_cast<int32_t>(g_Device->BackBufferWidth()) : g_DisplayReset.configuredWidth;
}

int32_t GR_Display_GetBackBufferHeight()
{
    return g_Device != nullptr ? static_cast<int32_t>(g_Device->BackBufferHeight()) : g_DisplayReset.configuredHeight;
}

void GR_Display_SetAntiAliasLevel(int32_t level)
{
    const int32_t v = level & 255;
    // The mask is known once the device is made.
    GR_D3D_GetDevice();
    // With a mask of 6, a level of 260 is cut to 4 and kept, while 8 shares no bit and becomes 0.
    g_Display.multisampleLevel = v != 0 && (v & g_DisplayAAMask) != 0 ? v : 0;
}

void GR_Display_CreateSwapChain(int32_t width, int32_t height)
{
    // A size that is zero, negative or unchanged leaves the back buffer alone. The first test also
    // makes sure that g_Device is set for the others.
    if (GR_D3D_GetDevice() != nullptr && width > 0 && height > 0 &&
        (static_cast<uint32_t>(width) != g_Device->BackBufferWidth() ||
         static_cast<uint32_t>(height) != g_Device->BackBufferHeight())) {
        // What is batched was meant for the old back buffer, so it is drawn before the resize.
        GR_D3D_Flush();
        g_Device->ResizeBackBuffer(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    }
    // Headless there is no window to refuse: the display is what was asked for.
    const bool accepted = !host::HasGameWindow() || host::SetGameWindowFullscreen(g_Display.fullscreenRequested);
    if (g_Display.fullscreenRequested && !accepted) {
        DebugConsole.Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
        // Only the actual state changes. The request stays set, so the next call asks the window
        // again.
        g_Display.swapChainFullscreen = false;
    } else {
        g_Display.swapChainFullscreen = g_Display.fullscreenRequested;
    }
    g_DisplayReset.pendingWidth = -1;
    g_DisplayReset.pendingHeight = -1;
}
