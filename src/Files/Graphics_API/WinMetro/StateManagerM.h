#pragma once
// The bridge from the numbered render states to device state objects and to the constant buffers of
// the built-in programs: the device state block that the device-side setters write, and the cache
// of state objects rebuilt, group by group, right before a draw.

#include <cstdint>

constexpr uint32_t STATE_DIRTY_MATRICES = 0x1;
constexpr uint32_t STATE_DIRTY_BLEND = 0x2;
constexpr uint32_t STATE_DIRTY_DEPTHSTENCIL = 0x4;
constexpr uint32_t STATE_DIRTY_RASTERIZER = 0x8;
constexpr uint32_t STATE_DIRTY_SAMPLER0 = 0x10; // << stage
constexpr uint32_t STATE_DIRTY_SAMPLERS = 0xFF0;
constexpr uint32_t STATE_DIRTY_PIXEL_CONSTANTS = 0x1000;
constexpr uint32_t STATE_DIRTY_VERTEX_CONSTANTS = 0x2000;
constexpr uint32_t STATE_DIRTY_LIGHTS = 0x4000;

struct DeviceSamplerState {
    uint32_t magFilter, minFilter, addressU, addressV, mipFilter;
    float minMip, maxMip, mipBias;
    uint32_t maxAniso;
};

struct DeviceLight {
    bool enabled;
    bool point; // else directional
    float x, y, z, range;
    float colour[4];
};

struct DeviceStateBlock {
    uint32_t srcColour, dstColour, srcAlpha, dstAlpha;
    bool blendEnable;
    uint32_t colourWriteMask;
    bool depthEnable, depthWrite;
    uint32_t depthFunc;
    bool stencilEnable;
    uint32_t stencilFail, stencilDepthFail, stencilPass, stencilFunc, stencilRef, stencilReadMask, stencilWriteMask;
    uint32_t cullMode, fillMode;
    DeviceSamplerState samplers[8];
    bool alphaTestEnable;
    uint32_t alphaTestRef;
    uint32_t fogColour;
    bool fogEnable;
    float fogStart, fogEnd;
    bool lightingEnable;
    float ambient[4];
    DeviceLight lights[8];
};

struct StateObjectCache {
    uint32_t dirty;
    uint32_t blend, rasterizer, depthStencil;
    uint32_t samplers[8];
    uint32_t matrixBuffer, lightBuffer, pixelConstantBuffer, fogBuffer;
};

extern DeviceStateBlock g_DeviceState;
extern StateObjectCache g_StateObjectCache;

// Rebuilds and binds the dirty groups before a draw; the fixed-function constants only for a draw
// with a built-in program.
void GR_D3D_ApplyState(StateObjectCache& cache, bool builtInProgram);
void GR_D3D_ReleaseStateObjects(StateObjectCache& cache);

// The device forms of the numbered encodings.
uint32_t GR_D3D_ColourBlendFactor(uint32_t factor);
uint32_t GR_D3D_AlphaBlendFactor(uint32_t factor);
uint32_t GR_D3D_Comparison(uint32_t comparison);
uint32_t GR_D3D_StencilOp(uint32_t operation);
uint32_t GR_D3D_CullMode(uint32_t cull);
uint32_t GR_D3D_SamplerFilter(const DeviceSamplerState& sampler);
