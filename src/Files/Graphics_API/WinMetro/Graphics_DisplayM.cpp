#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"

#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Graphics/Graphics_Support_States.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GpuDevice.h"
#include "Files/Base/Console.h"

#include <cstring>
#include <initializer_list>

bool g_DisplayInterpolate = true;

namespace {
host::GpuDevice* g_Device = nullptr;
}

void GR_D3D_ReportFailure(const char* call, int32_t line, const char* file)
{
    // The device layer has no result codes: every failure reads as a general failure.
    constexpr uint32_t GENERAL_FAILURE = 0x80004005;
    const char* name = std::strrchr(file, '/');
    DebugConsole.Output("Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s\n", GENERAL_FAILURE,
                        call, line, name != nullptr ? name : file);
}

int32_t GR_Display_ProbeMultisample(const host::GpuDevice& device)
{
    int32_t mask = 0;
    for (uint32_t samples : {2u, 4u, 8u, 16u})
        if (device.SupportsSamples(samples, false) && device.SupportsSamples(samples, true))
            mask |= static_cast<int32_t>(samples);
    return mask;
}

host::GpuDevice* GR_D3D_GetDevice()
{
    return g_Device;
}

void GR_D3D_StartOnDevice(host::GpuDevice* device)
{
    if (g_Device != nullptr)
        GR_D3D_StopDevice();
    g_Device = device;
    if (device == nullptr)
        return;
    g_StateObjectCache = StateObjectCache{};
    g_StateObjectCache.dirty = ~0u;
    GR_D3D_RecreateDefaultTextures();
    GR_D3D_ResetTextureStages();
    GR_D3D_InitVertexBuilder();
    GR_D3D_ResetMatrices();
    GR_D3D_SetViewport(0, 0, static_cast<int32_t>(device->BackBufferWidth()),
                       static_cast<int32_t>(device->BackBufferHeight()));
    g_RenderStateManager.Init();
    GR_ResetRenderStates();
    GR_D3D_Clear(0, 1.0f, 0, 3);
}

void GR_D3D_StopDevice()
{
    if (g_Device == nullptr)
        return;
    GR_D3D_Flush();
    VertexBuffer_ReleaseDeviceCopies();
    // Every page is put on the device again at its next use.
    GR_Texture_FlushAll(true);
    GR_D3D_FreeDefaultTextures();
    GR_D3D_ShutdownVertexBuilder();
    GR_D3D_ReleaseStateObjects(g_StateObjectCache);
    g_Device = nullptr;
    GR_D3D_ResetTextureStages();
}
