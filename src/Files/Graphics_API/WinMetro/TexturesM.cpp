#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Host/Gpu/GpuDevice.h"

namespace {
GR_Texture* g_BoundTextures[8] = {};
}

GR_Texture* GR_Texture_Create(int32_t width, int32_t height, const void* pixels, bool renderTarget)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device == nullptr || width <= 0 || height <= 0)
        return nullptr;
    host::GpuHandle handle =
        device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels, renderTarget);
    return handle == 0 ? nullptr : new GR_Texture{handle, width, height};
}

void GR_Texture_Free(GR_Texture* texture)
{
    if (texture == nullptr)
        return;
    GR_D3D_Flush();
    GR_D3D_ForgetTexture(texture);
    for (int32_t stage = 0; stage < 8; stage++)
        if (g_BoundTextures[stage] == texture)
            GR_D3D_SetTexture(stage, nullptr);
    if (host::GpuDevice* device = GR_D3D_GetDevice())
        device->ReleaseTexture(texture->handle);
    delete texture;
}

void GR_D3D_SetTexture(int32_t stage, GR_Texture* texture)
{
    if (stage < 0 || stage >= 8 || g_BoundTextures[stage] == texture)
        return;
    g_BoundTextures[stage] = texture;
    if (host::GpuDevice* device = GR_D3D_GetDevice())
        device->SetTexture(static_cast<uint32_t>(stage), texture != nullptr ? texture->handle : 0);
    // Sampler changes made while the stage was empty reach it now.
    if (texture != nullptr)
        g_StateObjectCache.dirty |= STATE_DIRTY_SAMPLER0 << stage;
}

GR_Texture* GR_D3D_GetBoundTexture(int32_t stage)
{
    return stage >= 0 && stage < 8 ? g_BoundTextures[stage] : nullptr;
}

void GR_D3D_ResetTextureBindings()
{
    for (GR_Texture*& bound : g_BoundTextures)
        bound = nullptr;
}
