#pragma once
// A graphics device that draws nothing and records what it was asked: every call by name, and per
// draw the bound programs, layout, textures, the state descriptions in force, the constant-buffer
// bytes and the vertices drawn. Tests read the records to check the engine's translation.

#include "Host/Gpu/GpuDevice.h"

#include <array>
#include <map>
#include <string>
#include <vector>

namespace host {

struct RecordedDraw {
    GpuTopology topology;
    uint32_t count;
    GpuHandle vertexProgram, pixelProgram, layout;
    std::array<GpuHandle, 8> textures;
    GpuBlendDesc blend;
    GpuDepthStencilDesc depthStencil;
    uint32_t stencilRef;
    GpuRasterizerDesc rasterizer;
    std::array<GpuSamplerDesc, 8> samplers;
    uint32_t stride;
    std::vector<uint8_t> vertices; // count x stride bytes from the draw's first vertex
    std::array<std::vector<uint8_t>, 4> vertexConstants, pixelConstants; // bytes of the bound buffers
};

class RecordingDevice final : public GpuDevice {
public:
    RecordingDevice(uint32_t width, uint32_t height) : m_width(width), m_height(height) {}

    std::vector<std::string> calls;
    std::vector<RecordedDraw> draws;
    uint32_t presents = 0;
    // Set to have the next presents report the device lost.
    bool lost = false;
    // Sample counts (powers of two, each its own bit) that colour and depth-stencil targets support.
    uint32_t colourSamples = 0;
    uint32_t depthStencilSamples = 0;
    // What the engine last said of keeping the back buffer's pixels between frames.
    bool framesKept = true;
    // Objects alive now, by kind: buffers, textures, programs, layouts, states.
    size_t LiveObjects() const { return m_objects.size(); }

    GpuHandle CreateBuffer(GpuBufferKind kind, uint32_t size, bool dynamic) override;
    void ReleaseBuffer(GpuHandle buffer) override;
    void* MapBuffer(GpuHandle buffer, uint32_t offset, uint32_t size, bool discard) override;
    void UnmapBuffer(GpuHandle buffer) override;
    void UpdateBuffer(GpuHandle buffer, uint32_t offset, const void* bytes, uint32_t size) override;
    // The buffer of every update, in order.
    std::vector<GpuHandle> bufferUpdates;
    void SetConstantBuffer(GpuStage stage, uint32_t slot, GpuHandle buffer) override;
    void SetVertexBuffer(GpuHandle buffer, uint32_t stride, uint32_t offset) override;

    GpuHandle CreateTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget) override;
    GpuHandle CreateRenderTarget(uint32_t width, uint32_t height, bool depthStencil) override;
    // Render targets made with a depth-stencil buffer.
    std::vector<GpuHandle> depthTargets;
    void ReleaseTexture(GpuHandle texture) override;
    void WriteTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels,
                      uint32_t pitch) override;
    bool ReadTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, void* out) override;
    void SetTexture(uint32_t slot, GpuHandle texture) override;
    GpuHandle CreateTextureLevels(uint32_t width, uint32_t height, GpuTextureFormat format, uint32_t levels) override;
    void WriteTextureLevel(GpuHandle texture, uint32_t level, const void* pixels, uint32_t pitch) override;
    // A texture made with levels: its format and the bytes written to each level (empty until written).
    struct TextureLevels {
        GpuTextureFormat format;
        uint32_t width, height;
        std::vector<std::vector<uint8_t>> levels;
    };
    const TextureLevels* FindTextureLevels(GpuHandle texture) const;

    GpuHandle CreateVertexProgram(const GpuVertexProgramSource& source) override;
    GpuHandle CreatePixelProgram(const char* text) override;
    void ReleaseProgram(GpuHandle program) override;
    GpuHandle CreateInputLayout(const GpuInputElement* elements, uint32_t count, GpuHandle vertexProgram) override;
    void ReleaseInputLayout(GpuHandle layout) override;
    void SetPrograms(GpuHandle vertexProgram, GpuHandle pixelProgram) override;
    void SetInputLayout(GpuHandle layout) override;

    GpuHandle CreateBlendState(const GpuBlendDesc& desc) override;
    GpuHandle CreateDepthStencilState(const GpuDepthStencilDesc& desc) override;
    GpuHandle CreateRasterizerState(const GpuRasterizerDesc& desc) override;
    GpuHandle CreateSamplerState(const GpuSamplerDesc& desc) override;
    void ReleaseState(GpuHandle state) override;
    void SetBlendState(GpuHandle state) override;
    void SetDepthStencilState(GpuHandle state, uint32_t stencilRef) override;
    void SetRasterizerState(GpuHandle state) override;
    void SetSamplers(uint32_t count, const GpuHandle* samplers) override;

    void SetRenderTarget(GpuHandle texture) override;
    void SetRenderTargets(const GpuHandle* textures, uint32_t count) override;
    // The colour targets bound last (0 = the back buffer or an empty slot).
    std::array<GpuHandle, 4> renderTargets{};
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void ClearColour(const float rgba[4]) override;
    // The colour of every colour clear, in order.
    std::vector<std::array<float, 4>> clearColours;
    void ClearDepthStencil(float depth, uint8_t stencil) override;
    void Draw(GpuTopology topology, uint32_t count, uint32_t first) override;

    uint32_t BackBufferWidth() const override { return m_width; }
    uint32_t BackBufferHeight() const override { return m_height; }
    void ResizeBackBuffer(uint32_t width, uint32_t height) override;
    bool ReadBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h, void* out) override;
    bool CopyRenderTarget(GpuHandle source, GpuHandle destination, int32_t x, int32_t y, int32_t w, int32_t h,
                          bool filtered) override;
    // Every copy made: from what, where to, onto which rectangle and how sampled.
    struct RecordedCopy {
        GpuHandle source, destination;
        int32_t x, y, w, h;
        bool filtered;
    };
    std::vector<RecordedCopy> copies;
    bool Present(uint32_t syncInterval) override;
    // The screen the engine is given to wait on for vertical blanks; none unless a test sets one.
    GpuOutput* output = nullptr;
    GpuOutput* ContainingOutput() override { return output; }
    void SetFramesKept(bool kept) override { framesKept = kept; }
    bool SupportsSamples(uint32_t count, bool depthStencil) const override
    {
        return count != 0 && ((depthStencil ? depthStencilSamples : colourSamples) & count) == count;
    }
    bool IsSoftwareRenderer() const override { return true; }

private:
    struct Object {
        std::string kind;
        std::vector<uint8_t> bytes; // buffer contents or texture pixels
        uint32_t width = 0, height = 0;
        GpuBlendDesc blend;
        GpuDepthStencilDesc depthStencil;
        GpuRasterizerDesc rasterizer;
        GpuSamplerDesc sampler;
        TextureLevels levels{};
    };
    static Object Named(const char* kind);
    GpuHandle Add(Object object);
    // A state object holding its description, recorded as the call that made it.
    template <typename Desc> GpuHandle AddState(const char* call, Desc Object::*field, const Desc& desc);
    Object* Find(GpuHandle handle, const char* kind);
    const Object* Find(GpuHandle handle, const char* kind) const;

    uint32_t m_width, m_height;
    GpuHandle m_lastHandle = 0;
    std::map<GpuHandle, Object> m_objects;
    GpuHandle m_vertexProgram = 0, m_pixelProgram = 0, m_layout = 0, m_vertexBuffer = 0;
    uint32_t m_stride = 0, m_offset = 0;
    std::array<GpuHandle, 8> m_textures{};
    std::array<GpuHandle, 4> m_vertexConstants{}, m_pixelConstants{};
    GpuBlendDesc m_blend;
    GpuDepthStencilDesc m_depthStencil;
    uint32_t m_stencilRef = 0;
    GpuRasterizerDesc m_rasterizer;
    std::array<GpuSamplerDesc, 8> m_samplers{};
};

} // namespace host
