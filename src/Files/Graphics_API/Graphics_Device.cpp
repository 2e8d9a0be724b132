#include "Files/Graphics_API/Graphics_Device.h"

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Graphics_API/Graphics_DisplayTiming.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_PacingM.h"
#include "Files/Graphics_API/WinMetro/Graphics_ResetM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "Host/Gpu/GpuDevice.h"
#include "Host/Window/GameWindow.h"
#include "Host/Window/SdlGameWindow.h"

#include <algorithm>
#include <memory>
#include <string>

DeviceFrameHooks g_DeviceFrameHooks;

namespace {
std::unique_ptr<host::GpuDevice> g_OwnedDevice;

// A device on the game window, or off-screen when there is none; null with the reason in error.
std::unique_ptr<host::GpuDevice> MakeDevice(uint32_t width, uint32_t height, std::string& error)
{
    std::unique_ptr<host::GlContext> context =
        host::HasGameWindow() ? host::CreateGameWindowGlContext(error) : host::CreateHeadlessGlContext(error);
    if (context == nullptr)
        return nullptr;
    return host::CreateGlDevice(std::move(context), width > 0 ? width : 1, height > 0 ? height : 1, error);
}

// Makes the device and starts the renderer on it; false, said on the error console, when it cannot
// be made.
bool StartOwnedDevice(uint32_t width, uint32_t height)
{
    std::string error;
    g_OwnedDevice = MakeDevice(width, height, error);
    if (g_OwnedDevice == nullptr) {
        ErrorConsole->Output("The graphics device could not be made: %s\n", error.c_str());
        return false;
    }
    GR_D3D_StartOnDevice(g_OwnedDevice.get());
    if (g_DeviceFrameHooks.deviceStarted != nullptr)
        g_DeviceFrameHooks.deviceStarted();
    DebugConsole.Output(g_OwnedDevice->IsSoftwareRenderer() ? "Graphics: OpenGL 4.5 (software rendering)\n"
                                                            : "Graphics: OpenGL 4.5 (hardware rendering)\n");
    g_DisplayAAMask = GR_Display_ProbeMultisample(*g_OwnedDevice);
    return true;
}

// The size of a device put off until first use.
bool g_DeviceDeferred = false;
uint32_t g_DeferredWidth = 0;
uint32_t g_DeferredHeight = 0;

// The device starts with the screen at its own size; the size the rooms set until then is given
// back to it.
void MakeDeferredDevice()
{
    int32_t screenWidth = 0, screenHeight = 0;
    GR_GetScreenSize(&screenWidth, &screenHeight);
    if (StartOwnedDevice(g_DeferredWidth, g_DeferredHeight))
        GR_SetScreenSize(screenWidth, screenHeight);
}
} // namespace

bool GR_D3D_InitDevice(void*, uint32_t width, uint32_t height, uint32_t options)
{
    g_DisplayInterpolate = (options & GEN8_FLAG_INTERPOLATE) != 0;
    GR_Texture_ResetTable();
    const bool fullscreen = (options & GEN8_FLAG_FULLSCREEN) != 0;
    // The game draws at its own size, cut to what the window could give it.
    if (host::HasGameWindow() && !fullscreen) {
        width = std::min<uint32_t>(width, static_cast<uint32_t>(std::max(host::GameWindowClientWidth(), 1)));
        height = std::min<uint32_t>(height, static_cast<uint32_t>(std::max(host::GameWindowClientHeight(), 1)));
    }
    GR_Display_InitReset(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // The window layer reports no size for the window's first showing, only later changes.
    g_DisplayReset.skipFirstSize = !host::HasGameWindow();
    GR_Display_InitState(fullscreen, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (fullscreen) {
        g_DisplayReset.rememberedWidth = static_cast<int32_t>(width);
        g_DisplayReset.rememberedHeight = static_cast<int32_t>(height);
        int32_t screenWidth = 0, screenHeight = 0;
        GR_Display_GetMonitorSize(&screenWidth, &screenHeight);
        width = static_cast<uint32_t>(std::max(screenWidth, 1));
        height = static_cast<uint32_t>(std::max(screenHeight, 1));
    }
    g_DisplayTiming.vsync = (options & GEN8_FLAG_VSYNC) != 0;
    g_DisplayTiming.vsyncTimingReverted = false;
    GR_Display_ResetPacing();
    // Without a window nothing is shown until the game draws, and a game that never draws needs no
    // context and no shader compiles: the device is made when it is first asked for.
    if (!host::HasGameWindow()) {
        g_DeferredWidth = width;
        g_DeferredHeight = height;
        GR_ResetScreenGeometry(static_cast<int32_t>(width), static_cast<int32_t>(height));
        // The white page takes its place in the texture table before the game's pages, as with a device.
        GR_CreateWhiteTexture();
        GR_D3D_SetDeviceMaker(MakeDeferredDevice);
        g_DeviceDeferred = true;
        return true;
    }
    return StartOwnedDevice(width, height);
}

int32_t GR_Display_MultisampleMask()
{
    if (g_DeviceDeferred)
        GR_D3D_GetDevice();
    return g_DisplayAAMask;
}

// The device is complete once started: nothing of it waits for the game's textures.
void GR_D3D_LateInit() {}

void GR_BeginFrame()
{
    if (g_DeviceFrameHooks.frameBegun != nullptr)
        g_DeviceFrameHooks.frameBegun();
}

void GR_EndFrame(bool present)
{
    // A frame that drew nothing on a device still put off, or made without one, has nothing to show,
    // so no vertical blank can pace it: the tick sleeps the frames out until a device presents (the
    // first screen it finds starts the vertical blank timing again).
    host::GpuDevice* device = GR_D3D_PeekDevice();
    if (device == nullptr) {
        g_DisplayTiming.vsyncTimingReverted = true;
        return;
    }
    if (g_DeviceFrameHooks.frameFinished != nullptr)
        g_DeviceFrameHooks.frameFinished();
    GR_D3D_Flush();
    GR_D3D_BatchNewFrame();
    if (!present) {
        // A frame not shown is still paced, unless the tick sleeps out the frames itself.
        if (!g_DisplayTiming.sleepTimingMethod && !g_DisplayTiming.vsyncTimingReverted)
            GR_Display_WaitForVBlank();
        return;
    }
    // The frame before a display reset is drawn but neither paced nor shown.
    g_VBlankPacing.presentWaitTime = 0;
    if (g_DisplayTiming.windowChangeCountdown != 1 && !device->Present(GR_Display_PaceForPresent()))
        GR_Display_RecoverDevice();
    GR_Display_DetectRefreshRate();
}

bool GR_Display_RecoverDevice()
{
    host::GpuDevice* lost = GR_D3D_GetDevice();
    if (lost == nullptr)
        return false;
    const uint32_t width = lost->BackBufferWidth();
    const uint32_t height = lost->BackBufferHeight();
    // Surfaces are not restored: the game makes them again.
    GR_Surface_FreeAll();
    GR_D3D_StopDevice();
    g_OwnedDevice.reset();
    std::string error;
    g_OwnedDevice = MakeDevice(width, height, error);
    if (g_OwnedDevice == nullptr) {
        DebugConsole.Output("The graphics device could not be made again: %s\n", error.c_str());
        return false;
    }
    GR_D3D_StartOnDevice(g_OwnedDevice.get());
    return true;
}

void GR_ReleaseDevice()
{
    GR_D3D_SetDeviceMaker(nullptr);
    if (GR_D3D_PeekDevice() == nullptr)
        GR_FreeWhiteTexture();
    GR_Surface_FreeAll();
    GR_D3D_StopDevice();
    g_OwnedDevice.reset();
}

void Texture_FreeAll()
{
    GR_Texture_FreeAll();
}
