#pragma once
// The graphics device the engine draws through: buffers, textures, programs, input layouts, state
// objects, targets, draws, clears, read-back and presentation. Back ends: OpenGL (GlDevice) and a
// recording device for tests (tests/support/RecordingDevice).

#include "Host/Gpu/GpuOutput.h"
#include "Host/Gpu/GpuTypes.h"

namespace host {

class GpuDevice {
public:
    virtual ~GpuDevice() = default;

    // Buffers. A dynamic vertex buffer is mapped for writing; others are filled by updates.
    virtual GpuHandle CreateBuffer(GpuBufferKind kind, uint32_t size, bool dynamic) = 0;
    virtual void ReleaseBuffer(GpuHandle buffer) = 0;
    // Write access to [offset, offset + size); discard drops the whole old content.
    virtual void* MapBuffer(GpuHandle buffer, uint32_t offset, uint32_t size, bool discard) = 0;
    virtual void UnmapBuffer(GpuHandle buffer) = 0;
    virtual void UpdateBuffer(GpuHandle buffer, uint32_t offset, const void* bytes, uint32_t size) = 0;
    virtual void SetConstantBuffer(GpuStage stage, uint32_t slot, GpuHandle buffer) = 0;
    virtual void SetVertexBuffer(GpuHandle buffer, uint32_t stride, uint32_t offset) = 0;

    // RGBA8 textures; pixels (optional) hold width x height x 4 bytes, rows top to bottom. A
    // render-target texture also gets a depth-stencil buffer of its size.
    virtual GpuHandle CreateTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget) = 0;
    // A render-target texture, transparent black, with a depth-stencil buffer only when asked.
    virtual GpuHandle CreateRenderTarget(uint32_t width, uint32_t height, bool depthStencil) = 0;
    virtual void ReleaseTexture(GpuHandle texture) = 0;
    virtual void WriteTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels,
                              uint32_t pitch) = 0;
    // Copies the rectangle (inside the texture) into out, rows top to bottom, w x 4 bytes each.
    virtual bool ReadTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, void* out) = 0;
    virtual void SetTexture(uint32_t slot, GpuHandle texture) = 0;
    // A sampled texture of a format with mip levels (each half the size of the one before, at least
    // 1 x 1), empty until its levels are written; 0 for a format the device cannot sample.
    virtual GpuHandle CreateTextureLevels(uint32_t width, uint32_t height, GpuTextureFormat format,
                                          uint32_t levels) = 0;
    // Writes a whole mip level of such a texture, rows top to bottom, pitch bytes apart.
    virtual void WriteTextureLevel(GpuHandle texture, uint32_t level, const void* pixels, uint32_t pitch) = 0;

    // Programs and input layouts; 0 when the text does not compile or the layout does not fit.
    virtual GpuHandle CreateVertexProgram(const GpuVertexProgramSource& source) = 0;
    virtual GpuHandle CreatePixelProgram(const char* text) = 0;
    virtual void ReleaseProgram(GpuHandle program) = 0;
    virtual GpuHandle CreateInputLayout(const GpuInputElement* elements, uint32_t count, GpuHandle vertexProgram) = 0;
    virtual void ReleaseInputLayout(GpuHandle layout) = 0;
    virtual void SetPrograms(GpuHandle vertexProgram, GpuHandle pixelProgram) = 0;
    virtual void SetInputLayout(GpuHandle layout) = 0;

    // Immutable state objects.
    virtual GpuHandle CreateBlendState(const GpuBlendDesc& desc) = 0;
    virtual GpuHandle CreateDepthStencilState(const GpuDepthStencilDesc& desc) = 0;
    virtual GpuHandle CreateRasterizerState(const GpuRasterizerDesc& desc) = 0;
    virtual GpuHandle CreateSamplerState(const GpuSamplerDesc& desc) = 0;
    virtual void ReleaseState(GpuHandle state) = 0;
    virtual void SetBlendState(GpuHandle state) = 0;
    virtual void SetDepthStencilState(GpuHandle state, uint32_t stencilRef) = 0;
    virtual void SetRasterizerState(GpuHandle state) = 0;
    virtual void SetSamplers(uint32_t count, const GpuHandle* samplers) = 0;

    // Targets: a render-target texture, or 0 for the back buffer.
    virtual void SetRenderTarget(GpuHandle texture) = 0;
    // Up to four render-target textures drawn to at once (0 = an empty slot), with the depth-stencil
    // buffer of the first; all empty: the back buffer.
    virtual void SetRenderTargets(const GpuHandle* textures, uint32_t count) = 0;
    virtual void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void ClearColour(const float rgba[4]) = 0;
    virtual void ClearDepthStencil(float depth, uint8_t stencil) = 0;
    virtual void Draw(GpuTopology topology, uint32_t count, uint32_t first) = 0;
    // Copies every pixel of a render-target texture onto the rectangle (x, y, w, h) of a target (0: the
    // back buffer), scaled to fit it (filtered: each pixel mixed from the four nearest, else the
    // nearest one) and as they are, whatever the drawing states; false, copying nothing, when the
    // rectangle is empty or leaves the target.
    virtual bool CopyRenderTarget(GpuHandle source, GpuHandle destination, int32_t x, int32_t y, int32_t w, int32_t h,
                                  bool filtered) = 0;

    // The back buffer: its size, a new size, its pixels, and presentation.
    virtual uint32_t BackBufferWidth() const = 0;
    virtual uint32_t BackBufferHeight() const = 0;
    virtual void ResizeBackBuffer(uint32_t width, uint32_t height) = 0;
    virtual bool ReadBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h, void* out) = 0;
    // False when the device was lost: everything made on it is gone and it draws no more.
    virtual bool Present(uint32_t syncInterval) = 0;
    // The screen showing the frames, whose vertical blank can be waited on; null when the display
    // offers no such wait (no window, or a window system without one). Owned by the device.
    virtual GpuOutput* ContainingOutput() = 0;
    // Whether the back buffer must keep its pixels from one frame to the next (a frame draws over
    // the last, or something reads it between frames); until told otherwise it does. A device that
    // could draw straight into the window does so only while it need not, from the next frame on.
    virtual void SetFramesKept(bool kept) = 0;
    // True when targets of this many samples per pixel can be made: colour, or depth-stencil.
    virtual bool SupportsSamples(uint32_t count, bool depthStencil) const = 0;
    // True when the device draws on the processor rather than a graphics adapter.
    virtual bool IsSoftwareRenderer() const = 0;
};

} // namespace host
