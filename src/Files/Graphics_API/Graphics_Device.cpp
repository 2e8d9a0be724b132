#include "Files/Graphics_API/Graphics_Device.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Runner/Runner_General.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "Host/Gpu/GpuDevice.h"
#include "Host/Window/SdlGameWindow.h"

#include <memory>
#include <string>

namespace {
std::unique_ptr<host::GpuDevice> g_OwnedDevice;
}

bool GR_D3D_InitDevice(void*, uint32_t width, uint32_t height, uint32_t options)
{
    g_DisplayInterpolate = (options & GEN8_FLAG_INTERPOLATE) != 0;
    std::string error;
    std::unique_ptr<host::GlContext> context =
        host::HasGameWindow() ? host::CreateGameWindowGlContext(error) : host::CreateHeadlessGlContext(error);
    if (context != nullptr)
        g_OwnedDevice = host::CreateGlDevice(std::move(context), width > 0 ? width : 1, height > 0 ? height : 1, error);
    if (g_OwnedDevice == nullptr) {
        ErrorConsole->Output("The graphics device could not be made: %s\n", error.c_str());
        return false;
    }
    GR_D3D_StartOnDevice(g_OwnedDevice.get());
    DebugConsole.Output(g_OwnedDevice->IsSoftwareRenderer() ? "DirectX11: Using warp device\n"
                                                            : "DirectX11: Using hardware device\n");
    // No output here can be waited on for its vertical blank: the tick sleeps out each frame.
    g_DisplayTiming.vsyncTimingReverted = true;
    return true;
}

void GR_D3D_LateInit() {}

void GR_BeginFrame() {}

void GR_EndFrame(bool present)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr)
        return;
    GR_D3D_Flush();
    GR_D3D_BatchNewFrame();
    if (present)
        device->Present(static_cast<uint32_t>(g_DisplayTiming.swapInterval));
}

void GR_ReleaseDevice()
{
    GR_D3D_StopDevice();
    g_OwnedDevice.reset();
}

void Texture_FreeAll() {}
void Shader_FreeAll() {}
