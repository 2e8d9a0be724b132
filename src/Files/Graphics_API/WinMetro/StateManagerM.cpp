/*
 * Turns the renderer's state block, g_DeviceState, into device state objects and constant buffers,
 * but only for the groups whose dirty bits are set. GR_D3D_ApplyState does the work before
 * drawing: it fills constants for the built-in programs, maps the stored numbers to values the
 * device accepts, replaces the changed objects in the cache and binds them. Code that changes the
 * state block must therefore set the matching bit in the cache, or the change does not reach the
 * device. GR_D3D_ReleaseStateObjects gives the cached objects back.
 */
#include "Files/Graphics_API/WinMetro/StateManagerM.h"

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Host/Gpu/GpuDevice.h"

#include <cstring>
#include <initializer_list>

DeviceStateBlock g_DeviceState;
StateObjectCache g_StateObjectCache;

namespace {

// These sizes must match what the Fill functions write: three 64-byte matrices make 192, four
// 4-byte values make 16, and an ambient colour plus 16 light entries of 32 bytes make 528.
constexpr uint32_t MATRIX_BUFFER_SIZE = 192;
constexpr uint32_t FOG_BUFFER_SIZE = 16;
constexpr uint32_t LIGHT_BUFFER_SIZE = 528;
constexpr uint32_t PIXEL_BUFFER_SIZE = 32;

// The buffer is made on first use, when the cached handle is still 0, and the new handle is stored
// through the reference. Later calls overwrite the whole buffer and bind it again.
void UploadConstants(host::GpuDevice* device, uint32_t& buffer, uint32_t size, const void* bytes, host::GpuStage stage,
                     uint32_t slot)
{
    if (buffer == 0)
        buffer = device->CreateBuffer(host::GpuBufferKind::Constant, size, false);
    device->UpdateBuffer(buffer, 0, bytes, size);
    device->SetConstantBuffer(stage, slot, buffer);
}

void FillMatrices(uint8_t* out)
{
    Matrix world, worldView, worldViewProjection;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW, worldView);
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, worldViewProjection);
    std::memcpy(out, world.m, 64);
    std::memcpy(out + 64, worldView.m, 64);
    std::memcpy(out + 128, worldViewProjection.m, 64);
}

void FillFog(uint8_t* out)
{
    const DeviceStateBlock& s = g_DeviceState;
    uint32_t lighting = s.lightingEnable ? 1 : 0, fog = s.fogEnable ? 1 : 0;
    float range = s.fogEnd - s.fogStart;
    // The reciprocal spares the shader a division: fog from 100 to 300 gives 0.005. An empty or
    // reversed range gives 1, which avoids dividing by zero.
    float scale = range > 0.0f ? 1.0f / range : 1.0f;
    std::memcpy(out, &lighting, 4);
    std::memcpy(out + 4, &fog, 4);
    std::memcpy(out + 8, &s.fogStart, 4);
    std::memcpy(out + 12, &scale, 4);
}

void FillLights(float* out)
{
    const DeviceStateBlock& s = g_DeviceState;
    std::memcpy(out, s.ambient, 16);
    // An entry with black colour adds no light, and its direction (0, 1, 0) is not a zero vector,
    // so normalizing it stays defined.
    const float unused[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 8; i++) {
        const DeviceLight& light = s.lights[i];
        float entry[8] = {light.x,         light.y,         light.z,         light.range,
                          light.colour[0], light.colour[1], light.colour[2], light.colour[3]};
        // Each light owns one entry in both halves and fills at most one of them. An enabled point
        // light 2 goes to float 4 + 64 + 16 = 84, and its directional entry at float 20 gets the
        // unused values.
        float* directional = out + 4 + i * 8;
        float* point = out + 4 + 64 + i * 8;
        std::memcpy(directional, light.enabled && !light.point ? entry : unused, 32);
        std::memcpy(point, light.enabled && light.point ? entry : unused, 32);
    }
}

void FillPixelConstants(uint8_t* out)
{
    const DeviceStateBlock& s = g_DeviceState;
    uint32_t fog = s.fogEnable ? 1 : 0, alphaTest = s.alphaTestEnable ? 1 : 0;
    // The lowest byte of the colour comes first: 0x0080FF gives 1.0, about 0.502 and 0.0. The
    // shifts bind tighter than the masks, so no brackets are needed.
    float colour[3] = {static_cast<float>(s.fogColour & 0xFF) / 255.0f,
                       static_cast<float>(s.fogColour >> 8 & 0xFF) / 255.0f,
                       static_cast<float>(s.fogColour >> 16 & 0xFF) / 255.0f};
    float reference = static_cast<float>(s.alphaTestRef) / 255.0f;
    std::memcpy(out, &fog, 4);
    std::memcpy(out + 4, colour, 12);
    std::memcpy(out + 16, &alphaTest, 4);
    std::memcpy(out + 20, &reference, 4);
}

// The new object already exists when the old one is released. The caller must bind the new one
// right after, as the old one may still be bound.
void Replace(host::GpuDevice* device, uint32_t& slot, uint32_t made)
{
    if (slot != 0)
        device->ReleaseState(slot);
    slot = made;
}

} // namespace

// Factors 1 to 11, 14 and 15 pass unchanged; others, such as 0, 12 and 13, become 1.
uint32_t GR_D3D_ColourBlendFactor(uint32_t factor)
{
    return (factor >= 1 && factor <= 11) || factor == 14 || factor == 15 ? factor : 1;
}

// Accepts the same factors as the colour mapping but replaces four of them: 3 becomes 5, 4 becomes
// 6, 9 becomes 7 and 10 becomes 8. Unknown factors fall back to 1 here as well.
uint32_t GR_D3D_AlphaBlendFactor(uint32_t factor)
{
    switch (factor) {
    case 3:
        return 5;
    case 4:
        return 6;
    case 9:
        return 7;
    case 10:
        return 8;
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 14:
    case 15:
        return factor;
    default:
        return 1;
    }
}

// Only 1 to 7 need to be passed on; 8 maps to itself through the fallback, which also catches 0
// and larger values.
uint32_t GR_D3D_Comparison(uint32_t comparison)
{
    return comparison >= 1 && comparison <= 7 ? comparison : 8;
}

uint32_t GR_D3D_StencilOp(uint32_t operation)
{
    return operation >= 2 && operation <= 8 ? operation : 1;
}

uint32_t GR_D3D_CullMode(uint32_t cull)
{
    return cull == 1 ? host::GPU_CULL_FRONT : cull == 2 ? host::GPU_CULL_BACK : host::GPU_CULL_NONE;
}

// A mip filter of 2 overrides the other two settings. Otherwise each setting equal to 1 adds its
// own bit: min and mag at 1 with mip at 0 give 0x10 + 0x4 = 0x14.
uint32_t GR_D3D_SamplerFilter(const DeviceSamplerState& sampler)
{
    if (sampler.mipFilter == 2)
        return host::GPU_FILTER_ANISOTROPIC;
    return (sampler.minFilter == 1 ? 0x10 : 0) + (sampler.magFilter == 1 ? 0x4 : 0) +
           (sampler.mipFilter == 1 ? 0x1 : 0);
}

void GR_D3D_ApplyState(StateObjectCache& cache, bool builtInProgram)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    // Without a device the dirty bits stay set, so the changes are applied once there is one.
    if (cache.dirty == 0 || device == nullptr)
        return;
    const DeviceStateBlock& s = g_DeviceState;
    if (builtInProgram) {
        // One scratch buffer, as large as the largest block, serves the matrices, fog and pixel
        // constants in turn.
        uint8_t bytes[LIGHT_BUFFER_SIZE];
        if ((cache.dirty & STATE_DIRTY_MATRICES) != 0) {
            FillMatrices(bytes);
            UploadConstants(device, cache.matrixBuffer, MATRIX_BUFFER_SIZE, bytes, host::GpuStage::Vertex, 0);
        }
        if ((cache.dirty & STATE_DIRTY_VERTEX_CONSTANTS) != 0) {
            FillFog(bytes);
            UploadConstants(device, cache.fogBuffer, FOG_BUFFER_SIZE, bytes, host::GpuStage::Vertex, 1);
        }
        if ((cache.dirty & STATE_DIRTY_LIGHTS) != 0) {
            float lights[LIGHT_BUFFER_SIZE / 4];
            FillLights(lights);
            UploadConstants(device, cache.lightBuffer, LIGHT_BUFFER_SIZE, lights, host::GpuStage::Vertex, 2);
        }
        if ((cache.dirty & STATE_DIRTY_PIXEL_CONSTANTS) != 0) {
            // FillPixelConstants writes 24 of the 32 bytes; clearing first keeps leftovers of the
            // earlier fills out of the upload.
            std::memset(bytes, 0, PIXEL_BUFFER_SIZE);
            FillPixelConstants(bytes);
            UploadConstants(device, cache.pixelConstantBuffer, PIXEL_BUFFER_SIZE, bytes, host::GpuStage::Pixel, 0);
        }
    }
    if ((cache.dirty & STATE_DIRTY_BLEND) != 0) {
        host::GpuBlendDesc desc{s.blendEnable,
                                GR_D3D_ColourBlendFactor(s.srcColour),
                                GR_D3D_ColourBlendFactor(s.dstColour),
                                GR_D3D_AlphaBlendFactor(s.srcAlpha),
                                GR_D3D_AlphaBlendFactor(s.dstAlpha),
                                s.colourWriteMask & 15};
        Replace(device, cache.blend, device->CreateBlendState(desc));
        device->SetBlendState(cache.blend);
    }
    if ((cache.dirty & STATE_DIRTY_DEPTHSTENCIL) != 0) {
        // One face description serves both front and back. The stencil reference is not part of
        // the object and is handed over when binding.
        host::GpuStencilFace face{GR_D3D_StencilOp(s.stencilFail), GR_D3D_StencilOp(s.stencilDepthFail),
                                  GR_D3D_StencilOp(s.stencilPass), GR_D3D_Comparison(s.stencilFunc)};
        host::GpuDepthStencilDesc desc{s.depthEnable,
                                       s.depthWrite,
                                       GR_D3D_Comparison(s.depthFunc),
                                       s.stencilEnable,
                                       static_cast<uint8_t>(s.stencilReadMask),
                                       static_cast<uint8_t>(s.stencilWriteMask),
                                       face,
                                       face};
        Replace(device, cache.depthStencil, device->CreateDepthStencilState(desc));
        device->SetDepthStencilState(cache.depthStencil, s.stencilRef);
    }
    if ((cache.dirty & STATE_DIRTY_RASTERIZER) != 0) {
        host::GpuRasterizerDesc desc{s.fillMode == 1 || s.fillMode == 2 ? host::GPU_FILL_WIREFRAME
                                                                        : host::GPU_FILL_SOLID,
                                     GR_D3D_CullMode(s.cullMode)};
        Replace(device, cache.rasterizer, device->CreateRasterizerState(desc));
        device->SetRasterizerState(cache.rasterizer);
    }
    if ((cache.dirty & STATE_DIRTY_SAMPLERS) != 0) {
        // The count passed on reaches to the highest changed stage. With stages 0 and 3 dirty it
        // is 4, so stages 1 and 2 are handed over again with their cached samplers.
        uint32_t bound = 0;
        for (uint32_t stage = 0; stage < 8; stage++) {
            if ((cache.dirty & (STATE_DIRTY_SAMPLER0 << stage)) == 0)
                continue;
            const DeviceSamplerState& sampler = s.samplers[stage];
            host::GpuSamplerDesc desc{GR_D3D_SamplerFilter(sampler),
                                      sampler.addressU == 0 ? host::GPU_ADDRESS_WRAP : host::GPU_ADDRESS_CLAMP,
                                      sampler.addressV == 0 ? host::GPU_ADDRESS_WRAP : host::GPU_ADDRESS_CLAMP,
                                      sampler.mipBias,
                                      sampler.maxAniso,
                                      sampler.minMip,
                                      sampler.maxMip};
            Replace(device, cache.samplers[stage], device->CreateSamplerState(desc));
            cache.dirty &= ~(STATE_DIRTY_SAMPLER0 << stage);
            bound = stage + 1;
        }
        device->SetSamplers(bound, cache.samplers);
    }
    // After a built-in program every bit outside the sampler mask is cleared; the loop above has
    // already cleared the stage bits. After a game shader the four constant groups stay dirty,
    // because their uploads were skipped and the next built-in program still needs them.
    cache.dirty &=
        builtInProgram
            ? STATE_DIRTY_SAMPLERS
            : (STATE_DIRTY_MATRICES | STATE_DIRTY_PIXEL_CONSTANTS | STATE_DIRTY_VERTEX_CONSTANTS | STATE_DIRTY_LIGHTS);
}

void GR_D3D_ReleaseStateObjects(StateObjectCache& cache)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    if (device != nullptr) {
        for (uint32_t object : {cache.blend, cache.depthStencil, cache.rasterizer})
            if (object != 0)
                device->ReleaseState(object);
        for (uint32_t sampler : cache.samplers)
            if (sampler != 0)
                device->ReleaseState(sampler);
        for (uint32_t buffer : {cache.matrixBuffer, cache.pixelConstantBuffer, cache.fogBuffer, cache.lightBuffer})
            if (buffer != 0)
                device->ReleaseBuffer(buffer);
    }
    // Pending changes survive the reset, but no bit is added. A group that was clean gets a new
    // object only once its bit is set again.
    uint32_t dirty = cache.dirty;
    cache = StateObjectCache{};
    cache.dirty = dirty;
}
