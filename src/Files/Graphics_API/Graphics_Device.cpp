#include "Files/Graphics_API/Graphics_Device.h"

#include "Files/Run/Run_Main_Services.h"

// The runner has no graphics device yet: it runs as it does headless, where nothing is drawn, so
// the device "starts" without anything to make and every finaliser has nothing to free.
RenderStateManager g_RenderStateManager;

bool GR_D3D_InitDevice(void*, uint32_t, uint32_t, uint32_t)
{
    // Nothing is presented, so no vertical blank can pace the frames: the frame tick sleeps instead.
    g_DisplayTiming.vsyncTimingReverted = true;
    return true;
}

void GR_D3D_LateInit() {}
void GR_BeginFrame() {}
void GR_ReleaseDevice() {}
void Texture_FreeAll() {}
void Shader_FreeAll() {}
void RenderStateManager::PushStates() {}
