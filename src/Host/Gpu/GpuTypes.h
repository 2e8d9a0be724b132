#pragma once
// The plain descriptions the graphics device takes. Enumerations keep the numbering of the
// device interface the engine was written against (blend factors 1..17, comparisons 1..8, stencil
// operations 1..8, cull 1..3, fill 2..3, filters and address modes), so the engine's translation
// tables stay as they are and each back end maps them once.

#include <cstdint>

namespace host {

// Handles of device objects; 0 is "none".
using GpuHandle = uint32_t;

enum class GpuTopology : uint32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

// Cull modes and fill modes.
constexpr uint32_t GPU_CULL_NONE = 1, GPU_CULL_FRONT = 2, GPU_CULL_BACK = 3;
constexpr uint32_t GPU_FILL_WIREFRAME = 2, GPU_FILL_SOLID = 3;
// Filters: bit 0x1 linear mip, 0x4 linear magnification, 0x10 linear minification; anisotropic.
constexpr uint32_t GPU_FILTER_ANISOTROPIC = 0x55;
constexpr uint32_t GPU_ADDRESS_WRAP = 1, GPU_ADDRESS_CLAMP = 3;
constexpr uint32_t GPU_COMPARISON_NEVER = 1, GPU_COMPARISON_ALWAYS = 8;

struct GpuBlendDesc {
    bool enable = false;
    uint32_t srcColour = 2, dstColour = 1, srcAlpha = 2, dstAlpha = 1; // one, zero
    uint32_t writeMask = 15;                                           // 1 red, 2 green, 4 blue, 8 alpha
    bool operator==(const GpuBlendDesc&) const = default;
};

struct GpuStencilFace {
    uint32_t failOp = 1, depthFailOp = 1, passOp = 1, func = GPU_COMPARISON_ALWAYS;
    bool operator==(const GpuStencilFace&) const = default;
};

struct GpuDepthStencilDesc {
    bool depthEnable = true;
    bool depthWrite = true;
    uint32_t depthFunc = 2; // less
    bool stencilEnable = false;
    uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
    GpuStencilFace front, back;
    bool operator==(const GpuDepthStencilDesc&) const = default;
};

// Front faces are clockwise on screen; no depth bias, depth clip on, scissor on.
struct GpuRasterizerDesc {
    uint32_t fill = GPU_FILL_SOLID;
    uint32_t cull = GPU_CULL_BACK;
    bool operator==(const GpuRasterizerDesc&) const = default;
};

struct GpuSamplerDesc {
    uint32_t filter = 0x15;
    uint32_t addressU = GPU_ADDRESS_CLAMP, addressV = GPU_ADDRESS_CLAMP;
    float mipBias = 0.0f;
    uint32_t maxAnisotropy = 1;
    float minLod = 0.0f, maxLod = 3.402823466e+38f;
    bool operator==(const GpuSamplerDesc&) const = default;
};

// Texel formats of sampled textures: 32-bit RGBA (red in the low byte), 16-bit 5-6-5 (blue in the
// low bits), 16- and 32-bit float red, and the block-compressed kinds.
enum class GpuTextureFormat : uint32_t { Unknown, RGBA8, B5G6R5, R16F, R32F, BC1, BC2, BC3 };

enum class GpuElementFormat : uint32_t { Float1, Float2, Float3, Float4, UNorm8x4, UInt8x4 };

// One element of an input layout: which vertex-program input (semantic name and index) it feeds.
struct GpuInputElement {
    const char* semantic;
    uint32_t semanticIndex;
    GpuElementFormat format;
    uint32_t offset;
};

enum class GpuBufferKind : uint32_t { Vertex, Constant };
enum class GpuStage : uint32_t { Vertex, Pixel };

// The uniform block a stage's constant buffer slot reads: the vertex stage's slots first, eight
// of each stage.
constexpr uint32_t GpuUniformBlockBinding(GpuStage stage, uint32_t slot)
{
    return (stage == GpuStage::Pixel ? 8 : 0) + (slot & 7);
}

// A vertex program in the back end's shading language with the semantics of its inputs in input
// order (input i reads location i).
struct GpuVertexProgramSource {
    const char* text;
    const char* const* semantics;
    const uint32_t* semanticIndices;
    uint32_t inputCount;
};

} // namespace host
