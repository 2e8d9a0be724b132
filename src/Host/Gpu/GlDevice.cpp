#include "Host/Gpu/GlDevice.h"

#include "Host/Gpu/GlBackBufferPlacement.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlModule.h"
#include "Host/Gpu/GlStreamBuffer.h"
#include "Host/Gpu/GlTranslate.h"
#include "Host/Gpu/GlVBlankOutput.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {
namespace {

// A buffer object; a dynamic vertex buffer is a stream buffer, whose object changes as it is renamed.
struct GlBuffer {
    GLuint name = 0;
    uint32_t size = 0;
    std::unique_ptr<GlStreamBuffer> stream;
    GLuint Name() const { return stream != nullptr ? stream->Name() : name; }
};

struct GlTexture {
    GLuint name;
    uint32_t width, height;
    GLuint framebuffer; // render targets only
    GLuint depthStencil;
    GpuTextureFormat format = GpuTextureFormat::RGBA8;
    uint32_t levels = 1;
};

// Storage, upload format and type, and bytes per texel of the formats a sampled texture can have.
struct GlTexelFormat {
    GLenum storage, format, type;
    uint32_t bytes;
};

bool GlTexelFormatOf(GpuTextureFormat format, GlTexelFormat& out)
{
    switch (format) {
    case GpuTextureFormat::RGBA8:
        out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
        return true;
    case GpuTextureFormat::B5G6R5:
        out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
        return true;
    case GpuTextureFormat::R16F:
        out = {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
        return true;
    case GpuTextureFormat::R32F:
        out = {GL_R32F, GL_RED, GL_FLOAT, 4};
        return true;
    default:
        return false;
    }
}

struct GlVertexProgram {
    GLuint program;
    std::vector<std::string> semantics; // input i: semantic name with its index appended
};

struct GlState {
    enum Kind { Blend, DepthStencil, Rasterizer, Sampler } kind;
    GpuBlendDesc blend;
    GpuDepthStencilDesc depthStencil;
    GpuRasterizerDesc rasterizer;
    GLuint sampler;
};

// One OpenGL sampler object serves every sampler state of its description: the engine makes a state
// object again each time a stage's sampling changes, most often back to what it was, and a sampler
// object made and deleted each time costs the driver more than binding a kept one.
struct GlSamplerObject {
    GpuSamplerDesc desc;
    GLuint name;
    uint32_t users;
};

// No program's name: a stage set to this is set again whatever it is asked to hold.
constexpr GLuint kNoProgram = ~0u;
// The window's depth buffer, where renderbuffers have names.
constexpr GLuint kWindowDepth = ~0u;

std::string SemanticKey(const char* name, uint32_t index)
{
    return std::string(name) + std::to_string(index);
}

class GlDevice final : public GpuDevice {
public:
    explicit GlDevice(std::unique_ptr<GlContext> context) : m_context(std::move(context)) {}
    ~GlDevice() override;
    bool Init(uint32_t width, uint32_t height, std::string& error);

    GpuHandle CreateBuffer(GpuBufferKind kind, uint32_t size, bool dynamic) override;
    void ReleaseBuffer(GpuHandle buffer) override;
    void* MapBuffer(GpuHandle buffer, uint32_t offset, uint32_t size, bool discard) override;
    void UnmapBuffer(GpuHandle buffer) override;
    void UpdateBuffer(GpuHandle buffer, uint32_t offset, const void* bytes, uint32_t size) override;
    void SetConstantBuffer(GpuStage stage, uint32_t slot, GpuHandle buffer) override;
    void SetVertexBuffer(GpuHandle buffer, uint32_t stride, uint32_t offset) override;

    GpuHandle CreateTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget) override;
    GpuHandle CreateRenderTarget(uint32_t width, uint32_t height, bool depthStencil) override;
    void ReleaseTexture(GpuHandle texture) override;
    void WriteTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels,
                      uint32_t pitch) override;
    bool ReadTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, void* out) override;
    void SetTexture(uint32_t slot, GpuHandle texture) override;
    GpuHandle CreateTextureLevels(uint32_t width, uint32_t height, GpuTextureFormat format, uint32_t levels) override;
    void WriteTextureLevel(GpuHandle texture, uint32_t level, const void* pixels, uint32_t pitch) override;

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
    void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void ClearColour(const float rgba[4]) override;
    void ClearDepthStencil(float depth, uint8_t stencil) override;
    void Draw(GpuTopology topology, uint32_t count, uint32_t first) override;

    uint32_t BackBufferWidth() const override { return m_backBuffer.width; }
    uint32_t BackBufferHeight() const override { return m_backBuffer.height; }
    void ResizeBackBuffer(uint32_t width, uint32_t height) override;
    bool ReadBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h, void* out) override;
    bool CopyRenderTarget(GpuHandle source, GpuHandle destination, int32_t x, int32_t y, int32_t w, int32_t h,
                          bool filtered) override;
    bool Present(uint32_t syncInterval) override;
    GpuOutput* ContainingOutput() override;
    void SetFramesKept(bool kept) override { m_framesKept = kept; }
    bool SupportsSamples(uint32_t count, bool depthStencil) const override;
    bool IsSoftwareRenderer() const override;

private:
    GpuHandle NextHandle() { return ++m_lastHandle; }
    GlTexture MakeTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget,
                          bool depthStencil = true);
    void FreeTexture(GlTexture& texture);
    bool ReadFramebuffer(const GlTexture& texture, int32_t x, int32_t y, int32_t w, int32_t h, void* out);
    void ApplyBlend(const GpuBlendDesc& desc);
    void ApplyColourMask(uint32_t writeMask);
    void ApplyDepthStencil(const GpuDepthStencilDesc& desc, uint32_t stencilRef);
    void ApplyRasterizer(const GpuRasterizerDesc& desc);
    GLuint BackBufferFramebuffer() const { return m_intoWindow ? 0 : m_backBuffer.framebuffer; }
    void BindFramebuffer(GLuint framebuffer, GLuint depthBuffer);
    GLuint BackBufferDepth() const { return m_intoWindow ? kWindowDepth : m_backBuffer.depthStencil; }
    void ApplyViewport();
    bool WindowFormatMatches() const;
    struct Shade {
        float colour[4];
        uint8_t bytes[4];
    };
    bool WindowShowsShades(std::span<const Shade> shades, bool swapEach);
    bool WindowHoldsPixels();
    bool SwapKeepsPixels();
    void EnterWindow();
    void LeaveWindow(bool keepPicture);
    void MakeOffScreenBackBuffer();
    void PayDepthStencilClear();
    void UseScissor(bool on);

    std::unique_ptr<GlContext> m_context;
    // The window's vertical-blank wait, looked for on the first ask.
    std::unique_ptr<GpuOutput> m_output;
    bool m_outputLookedFor = false;
    GpuHandle m_lastHandle = 0;
    std::unordered_map<GpuHandle, GlBuffer> m_buffers;
    std::unordered_map<GpuHandle, GlTexture> m_textures;
    std::unordered_map<GpuHandle, GlVertexProgram> m_vertexPrograms;
    std::unordered_map<GpuHandle, GLuint> m_pixelPrograms;
    std::unordered_map<GpuHandle, GLuint> m_layouts;
    std::unordered_map<GpuHandle, GlState> m_states;
    std::vector<GlSamplerObject> m_samplerObjects;
    // What is bound now, so that binding the same again costs no call: the sampler object of each
    // texture unit, the buffer of each uniform block binding, and the program of each stage.
    GLuint m_boundSamplers[16] = {};
    GLuint m_boundUniformBuffers[16] = {}; // the bindings GpuUniformBlockBinding gives
    GLuint m_boundLayout = 0;
    GLuint m_vertexStage = 0, m_pixelStage = 0;
    // The off-screen back buffer; its texture and framebuffer are made only while frames are drawn
    // off-screen (never, for a game whose frames all go straight into the window), its size always.
    GlTexture m_backBuffer{};
    GLuint m_pipeline = 0;
    GLuint m_multipleTargets = 0; // the framebuffer of several colour targets at once
    GLint m_drawBuffers = 1;      // colour buffers of the bound framebuffer
    GLuint m_emptyLayout = 0;
    GLuint m_currentLayout = 0;
    GlBuffer* m_vertexBuffer = nullptr;
    uint32_t m_vertexStride = 0, m_vertexOffset = 0;
    GpuBlendDesc m_blend;
    GpuDepthStencilDesc m_depthStencil;
    uint32_t m_stencilRef = 0;
    GpuRasterizerDesc m_rasterizer;
    int32_t m_viewport[4] = {};
    // The rectangle last given to glViewport and glScissor (in the bound framebuffer's rows): a frame
    // sets the same viewport several times, and each call would have the driver look at it again.
    int32_t m_appliedViewport[4] = {-1, -1, -1, -1};
    // The back buffer is the window's own framebuffer, whose rows run bottom-up: drawing into it
    // turns clip space over (the clip origin) and the viewport and scissor with it.
    bool m_intoWindow = false;
    bool m_windowFormatMatches = false;
    bool m_swapKeepsPixels = false;
    bool m_framesKept = true;
    bool m_orientationSensitive = false;
    bool m_targetIsBackBuffer = true;
    GLuint m_boundFramebuffer = 0;
    GLenum m_clipOrigin = GL_UPPER_LEFT;
    // Draws are cut to the viewport; clears and copies, which cover their whole target, switch the
    // scissor off, and only the next draw switches it on again.
    bool m_scissorOn = false;
    // Depth-stencil clears that wait, each for the first draw into its depth buffer that tests depth
    // or stencil (or for that depth to be copied): most 2D frames never use it, and filling it every
    // frame costs a software rasteriser as much as clearing the picture. By depth buffer: the
    // renderbuffer's name, or the window's.
    struct OwedClear {
        float depth;
        uint8_t stencil;
    };
    std::unordered_map<GLuint, OwedClear> m_owedClears;
    GLuint m_boundDepth = 0; // the depth buffer of the bound framebuffer; 0: none
};

GlDevice::~GlDevice()
{
    for (auto& [handle, buffer] : m_buffers)
        glDeleteBuffers(1, &buffer.name);
    m_buffers.clear();
    for (auto& [handle, texture] : m_textures)
        FreeTexture(texture);
    for (auto& [handle, program] : m_vertexPrograms)
        glDeleteProgram(program.program);
    for (auto& [handle, program] : m_pixelPrograms)
        glDeleteProgram(program);
    for (auto& [handle, layout] : m_layouts)
        glDeleteVertexArrays(1, &layout);
    for (GlSamplerObject& sampler : m_samplerObjects)
        glDeleteSamplers(1, &sampler.name);
    FreeTexture(m_backBuffer);
    glDeleteFramebuffers(1, &m_multipleTargets);
    glDeleteVertexArrays(1, &m_emptyLayout);
    glDeleteProgramPipelines(1, &m_pipeline);
}

bool GlDevice::Init(uint32_t width, uint32_t height, std::string& error)
{
    if (epoxy_gl_version() < 45) {
        error = "OpenGL 4.5 is not available";
        return false;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    UseScissor(true);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glCreateProgramPipelines(1, &m_pipeline);
    glBindProgramPipeline(m_pipeline);
    glCreateVertexArrays(1, &m_emptyLayout);
    glBindVertexArray(m_emptyLayout);
    m_boundLayout = m_emptyLayout;
    glCreateFramebuffers(1, &m_multipleTargets);
    m_backBuffer = GlTexture{0, width, height, 0, 0};
    m_windowFormatMatches = m_context->HasWindow() && WindowFormatMatches();
    // The first frames go into the window when it can hold them: a frame the next one must see is
    // copied off-screen before its swap, as at any present.
    uint32_t windowWidth = 0, windowHeight = 0;
    m_context->DrawableSize(&windowWidth, &windowHeight);
    m_intoWindow = m_windowFormatMatches && windowWidth == width && windowHeight == height && WindowHoldsPixels();
    m_swapKeepsPixels = m_intoWindow && SwapKeepsPixels();
    if (!m_intoWindow)
        MakeOffScreenBackBuffer();
    SetRenderTarget(0);
    SetViewport(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
    ApplyBlend(m_blend);
    ApplyDepthStencil(m_depthStencil, 0);
    ApplyRasterizer(GpuRasterizerDesc{});
    if (glGetError() != GL_NO_ERROR) {
        error = "OpenGL set-up failed";
        return false;
    }
    return true;
}

GpuHandle GlDevice::CreateBuffer(GpuBufferKind kind, uint32_t size, bool dynamic)
{
    GlBuffer buffer;
    buffer.size = size;
    if (dynamic && kind == GpuBufferKind::Vertex && size > 0) {
        buffer.stream = std::make_unique<GlStreamBuffer>(size);
        if (!buffer.stream->Valid())
            return 0;
    } else {
        glCreateBuffers(1, &buffer.name);
        glNamedBufferData(buffer.name, size, nullptr, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    }
    GpuHandle handle = NextHandle();
    m_buffers[handle] = std::move(buffer);
    return handle;
}

void GlDevice::ReleaseBuffer(GpuHandle buffer)
{
    auto it = m_buffers.find(buffer);
    if (it == m_buffers.end())
        return;
    if (m_vertexBuffer == &it->second)
        m_vertexBuffer = nullptr;
    // Deleting a buffer unbinds it, and its name may come back for another.
    for (GLuint& bound : m_boundUniformBuffers)
        if (bound == it->second.name)
            bound = 0;
    glDeleteBuffers(1, &it->second.name);
    m_buffers.erase(it);
}

void* GlDevice::MapBuffer(GpuHandle buffer, uint32_t offset, uint32_t size, bool discard)
{
    auto it = m_buffers.find(buffer);
    if (it == m_buffers.end() || offset > it->second.size || size > it->second.size - offset)
        return nullptr;
    if (it->second.stream != nullptr)
        return it->second.stream->Write(offset, discard);
    GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
    return glMapNamedBufferRange(it->second.name, offset, size, access);
}

void GlDevice::UnmapBuffer(GpuHandle buffer)
{
    // Stream buffers stay mapped, their writes seen by every later draw.
    auto it = m_buffers.find(buffer);
    if (it != m_buffers.end() && it->second.stream == nullptr)
        glUnmapNamedBuffer(it->second.name);
}

void GlDevice::UpdateBuffer(GpuHandle buffer, uint32_t offset, const void* bytes, uint32_t size)
{
    auto it = m_buffers.find(buffer);
    if (it == m_buffers.end() || offset > it->second.size || size > it->second.size - offset)
        return;
    if (it->second.stream != nullptr)
        std::memcpy(it->second.stream->Write(offset, false), bytes, size);
    else
        glNamedBufferSubData(it->second.name, offset, size, bytes);
}

void GlDevice::SetConstantBuffer(GpuStage stage, uint32_t slot, GpuHandle buffer)
{
    auto it = m_buffers.find(buffer);
    const GLuint binding = GlUniformBinding(stage, slot), name = it == m_buffers.end() ? 0 : it->second.Name();
    if (m_boundUniformBuffers[binding] == name)
        return;
    m_boundUniformBuffers[binding] = name;
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, name);
}

void GlDevice::SetVertexBuffer(GpuHandle buffer, uint32_t stride, uint32_t offset)
{
    auto it = m_buffers.find(buffer);
    m_vertexBuffer = it == m_buffers.end() ? nullptr : &it->second;
    m_vertexStride = stride;
    m_vertexOffset = offset;
}

GlTexture GlDevice::MakeTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget,
                                bool depthStencil)
{
    GlTexture texture{0, width, height, 0, 0};
    glCreateTextures(GL_TEXTURE_2D, 1, &texture.name);
    glTextureStorage2D(texture.name, 1, GL_RGBA8, width, height);
    if (pixels != nullptr) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(texture.name, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    if (renderTarget) {
        glCreateFramebuffers(1, &texture.framebuffer);
        glNamedFramebufferTexture(texture.framebuffer, GL_COLOR_ATTACHMENT0, texture.name, 0);
        if (depthStencil) {
            glCreateRenderbuffers(1, &texture.depthStencil);
            glNamedRenderbufferStorage(texture.depthStencil, GL_DEPTH24_STENCIL8, width, height);
            glNamedFramebufferRenderbuffer(texture.framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           texture.depthStencil);
        }
        // A new target starts transparent black rather than with whatever the memory held.
        if (pixels == nullptr)
            glClearTexImage(texture.name, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    return texture;
}

void GlDevice::FreeTexture(GlTexture& texture)
{
    if (texture.depthStencil != 0)
        m_owedClears.erase(texture.depthStencil);
    // Deleting the bound framebuffer binds the window's, as the driver does.
    if (texture.framebuffer != 0 && texture.framebuffer == m_boundFramebuffer)
        m_boundFramebuffer = 0;
    glDeleteFramebuffers(1, &texture.framebuffer);
    glDeleteRenderbuffers(1, &texture.depthStencil);
    glDeleteTextures(1, &texture.name);
    texture = {};
}

GpuHandle GlDevice::CreateTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget)
{
    if (width == 0 || height == 0)
        return 0;
    GpuHandle handle = NextHandle();
    m_textures[handle] = MakeTexture(width, height, pixels, renderTarget);
    return handle;
}

GpuHandle GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, bool depthStencil)
{
    if (width == 0 || height == 0)
        return 0;
    GpuHandle handle = NextHandle();
    m_textures[handle] = MakeTexture(width, height, nullptr, true, depthStencil);
    return handle;
}

void GlDevice::ReleaseTexture(GpuHandle texture)
{
    auto it = m_textures.find(texture);
    if (it == m_textures.end())
        return;
    // A target let go while drawn to leaves the back buffer to draw to.
    const bool bound = it->second.framebuffer != 0 && it->second.framebuffer == m_boundFramebuffer;
    if (bound)
        m_boundDepth = 0;
    FreeTexture(it->second);
    m_textures.erase(it);
    if (bound)
        SetRenderTarget(0);
}

void GlDevice::WriteTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels,
                            uint32_t pitch)
{
    auto it = m_textures.find(texture);
    if (it == m_textures.end() || !GlRectInside(x, y, w, h, it->second.width, it->second.height))
        return;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / 4));
    glTextureSubImage2D(it->second.name, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool GlDevice::ReadTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, void* out)
{
    auto it = m_textures.find(texture);
    if (it == m_textures.end() || !GlRectInside(x, y, w, h, it->second.width, it->second.height))
        return false;
    // Mesa's threaded software rasteriser can hand out a render target's texels before the drawing
    // into it has finished; a read-back waits for the device anyway.
    glFinish();
    glGetTextureSubImage(it->second.name, 0, x, y, 0, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(w) * h * 4, out);
    return true;
}

void GlDevice::SetTexture(uint32_t slot, GpuHandle texture)
{
    auto it = m_textures.find(texture);
    glBindTextureUnit(slot, it == m_textures.end() ? 0 : it->second.name);
}

GpuHandle GlDevice::CreateTextureLevels(uint32_t width, uint32_t height, GpuTextureFormat format, uint32_t levels)
{
    GlTexelFormat texel;
    if (width == 0 || height == 0 || levels == 0 || !GlTexelFormatOf(format, texel))
        return 0;
    GlTexture texture{0, width, height, 0, 0, format, levels};
    glCreateTextures(GL_TEXTURE_2D, 1, &texture.name);
    glTextureStorage2D(texture.name, static_cast<GLsizei>(levels), texel.storage, width, height);
    GpuHandle handle = NextHandle();
    m_textures[handle] = texture;
    return handle;
}

void GlDevice::WriteTextureLevel(GpuHandle texture, uint32_t level, const void* pixels, uint32_t pitch)
{
    auto it = m_textures.find(texture);
    GlTexelFormat texel;
    if (it == m_textures.end() || level >= it->second.levels || !GlTexelFormatOf(it->second.format, texel))
        return;
    const GLsizei w = std::max<GLsizei>(1, static_cast<GLsizei>(it->second.width >> level));
    const GLsizei h = std::max<GLsizei>(1, static_cast<GLsizei>(it->second.height >> level));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / texel.bytes));
    glTextureSubImage2D(it->second.name, static_cast<GLint>(level), 0, 0, w, h, texel.format, texel.type, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

GpuHandle GlDevice::CreateVertexProgram(const GpuVertexProgramSource& source)
{
    GLuint program = GlCompileSeparable(GL_VERTEX_SHADER, source.text);
    if (program == 0)
        return 0;
    GlVertexProgram record{program, {}};
    for (uint32_t i = 0; i < source.inputCount; i++)
        record.semantics.push_back(SemanticKey(source.semantics[i], source.semanticIndices[i]));
    GpuHandle handle = NextHandle();
    m_vertexPrograms[handle] = std::move(record);
    return handle;
}

GpuHandle GlDevice::CreatePixelProgram(const char* text)
{
    GLuint program = GlCompileSeparable(GL_FRAGMENT_SHADER, text);
    if (program == 0)
        return 0;
    if (GlProgramSeesOrientation(text)) {
        // From now on the frame is drawn off-screen, where such programs see what they expect; a
        // frame half drawn into the window goes on there.
        m_orientationSensitive = true;
        LeaveWindow(true);
    }
    GpuHandle handle = NextHandle();
    m_pixelPrograms[handle] = program;
    return handle;
}

void GlDevice::ReleaseProgram(GpuHandle program)
{
    // A program let go while its stage holds it: the stage is set again at the next SetPrograms,
    // whatever name the driver gives the programs made meanwhile.
    if (auto it = m_vertexPrograms.find(program); it != m_vertexPrograms.end()) {
        if (m_vertexStage == it->second.program)
            m_vertexStage = kNoProgram;
        glDeleteProgram(it->second.program);
        m_vertexPrograms.erase(it);
    } else if (auto pit = m_pixelPrograms.find(program); pit != m_pixelPrograms.end()) {
        if (m_pixelStage == pit->second)
            m_pixelStage = kNoProgram;
        glDeleteProgram(pit->second);
        m_pixelPrograms.erase(pit);
    }
}

GpuHandle GlDevice::CreateInputLayout(const GpuInputElement* elements, uint32_t count, GpuHandle vertexProgram)
{
    auto it = m_vertexPrograms.find(vertexProgram);
    if (it == m_vertexPrograms.end())
        return 0;
    const std::vector<std::string>& inputs = it->second.semantics;
    std::vector<const GpuInputElement*> fed(inputs.size(), nullptr);
    for (uint32_t e = 0; e < count; e++) {
        std::string key = SemanticKey(elements[e].semantic, elements[e].semanticIndex);
        for (size_t i = 0; i < inputs.size(); i++)
            if (inputs[i] == key)
                fed[i] = &elements[e];
    }
    for (const GpuInputElement* element : fed)
        if (element == nullptr)
            return 0; // every program input needs an element, as with any input layout
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    for (size_t i = 0; i < fed.size(); i++) {
        GLuint location = static_cast<GLuint>(i);
        GlSetAttributeFormat(vao, location, fed[i]->format, fed[i]->offset);
        glVertexArrayAttribBinding(vao, location, 0);
        glEnableVertexArrayAttrib(vao, location);
    }
    GpuHandle handle = NextHandle();
    m_layouts[handle] = vao;
    return handle;
}

void GlDevice::ReleaseInputLayout(GpuHandle layout)
{
    auto it = m_layouts.find(layout);
    if (it == m_layouts.end())
        return;
    if (m_currentLayout == it->second)
        m_currentLayout = 0;
    // Deleting the bound vertex array binds none, and its name may come back for another.
    if (m_boundLayout == it->second)
        m_boundLayout = 0;
    glDeleteVertexArrays(1, &it->second);
    m_layouts.erase(it);
}

void GlDevice::SetPrograms(GpuHandle vertexProgram, GpuHandle pixelProgram)
{
    auto vit = m_vertexPrograms.find(vertexProgram);
    auto pit = m_pixelPrograms.find(pixelProgram);
    const GLuint vertex = vit == m_vertexPrograms.end() ? 0 : vit->second.program;
    const GLuint pixel = pit == m_pixelPrograms.end() ? 0 : pit->second;
    if (vertex != m_vertexStage)
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, vertex);
    if (pixel != m_pixelStage)
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, pixel);
    m_vertexStage = vertex;
    m_pixelStage = pixel;
}

void GlDevice::SetInputLayout(GpuHandle layout)
{
    auto it = m_layouts.find(layout);
    m_currentLayout = it == m_layouts.end() ? 0 : it->second;
}

GpuHandle GlDevice::CreateBlendState(const GpuBlendDesc& desc)
{
    GpuHandle handle = NextHandle();
    m_states[handle] = GlState{GlState::Blend, desc, {}, {}, 0};
    return handle;
}

GpuHandle GlDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc)
{
    GpuHandle handle = NextHandle();
    m_states[handle] = GlState{GlState::DepthStencil, {}, desc, {}, 0};
    return handle;
}

GpuHandle GlDevice::CreateRasterizerState(const GpuRasterizerDesc& desc)
{
    GpuHandle handle = NextHandle();
    m_states[handle] = GlState{GlState::Rasterizer, {}, {}, desc, 0};
    return handle;
}

GpuHandle GlDevice::CreateSamplerState(const GpuSamplerDesc& desc)
{
    auto shared = std::find_if(m_samplerObjects.begin(), m_samplerObjects.end(),
                               [&](const GlSamplerObject& object) { return object.desc == desc; });
    if (shared == m_samplerObjects.end()) {
        GLuint sampler = 0;
        glCreateSamplers(1, &sampler);
        GlSetSamplerParameters(sampler, desc);
        shared = m_samplerObjects.insert(m_samplerObjects.end(), GlSamplerObject{desc, sampler, 0});
    }
    shared->users++;
    GpuHandle handle = NextHandle();
    m_states[handle] = GlState{GlState::Sampler, {}, {}, {}, shared->name};
    return handle;
}

void GlDevice::ReleaseState(GpuHandle state)
{
    auto it = m_states.find(state);
    if (it == m_states.end())
        return;
    if (it->second.kind == GlState::Sampler) {
        auto shared = std::find_if(m_samplerObjects.begin(), m_samplerObjects.end(),
                                   [&](const GlSamplerObject& object) { return object.name == it->second.sampler; });
        if (shared != m_samplerObjects.end() && --shared->users == 0) {
            // A unit that still holds the object samples with the texture's own parameters once
            // it is gone, as after binding none.
            for (GLuint& bound : m_boundSamplers)
                if (bound == shared->name)
                    bound = 0;
            glDeleteSamplers(1, &shared->name);
            m_samplerObjects.erase(shared);
        }
    }
    m_states.erase(it);
}

// A null or unknown state object gives the device's default for that group; the states in force
// already cost no calls.
void GlDevice::SetBlendState(GpuHandle state)
{
    auto it = m_states.find(state);
    const GpuBlendDesc desc =
        it != m_states.end() && it->second.kind == GlState::Blend ? it->second.blend : GpuBlendDesc{};
    if (desc != m_blend)
        ApplyBlend(desc);
}

void GlDevice::SetDepthStencilState(GpuHandle state, uint32_t stencilRef)
{
    auto it = m_states.find(state);
    const GpuDepthStencilDesc desc = it != m_states.end() && it->second.kind == GlState::DepthStencil
                                         ? it->second.depthStencil
                                         : GpuDepthStencilDesc{};
    if (desc != m_depthStencil || stencilRef != m_stencilRef)
        ApplyDepthStencil(desc, stencilRef);
}

void GlDevice::SetRasterizerState(GpuHandle state)
{
    auto it = m_states.find(state);
    const GpuRasterizerDesc desc =
        it != m_states.end() && it->second.kind == GlState::Rasterizer ? it->second.rasterizer : GpuRasterizerDesc{};
    if (desc != m_rasterizer)
        ApplyRasterizer(desc);
}

void GlDevice::SetSamplers(uint32_t count, const GpuHandle* samplers)
{
    for (uint32_t unit = 0; unit < count && unit < std::size(m_boundSamplers); unit++) {
        auto it = m_states.find(samplers[unit]);
        const GLuint sampler = it != m_states.end() && it->second.kind == GlState::Sampler ? it->second.sampler : 0;
        if (sampler != m_boundSamplers[unit]) {
            m_boundSamplers[unit] = sampler;
            glBindSampler(unit, sampler);
        }
    }
}

void GlDevice::ApplyBlend(const GpuBlendDesc& desc)
{
    m_blend = desc;
    if (desc.enable)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    glBlendFuncSeparate(GlBlendFactor(desc.srcColour), GlBlendFactor(desc.dstColour), GlBlendFactor(desc.srcAlpha),
                        GlBlendFactor(desc.dstAlpha));
    glBlendEquation(GL_FUNC_ADD);
    glBlendColor(0, 0, 0, 0);
    ApplyColourMask(desc.writeMask);
}

void GlDevice::ApplyColourMask(uint32_t writeMask)
{
    glColorMask((writeMask & 1) != 0, (writeMask & 2) != 0, (writeMask & 4) != 0, (writeMask & 8) != 0);
}

void GlDevice::ApplyDepthStencil(const GpuDepthStencilDesc& desc, uint32_t stencilRef)
{
    m_depthStencil = desc;
    m_stencilRef = stencilRef;
    if (desc.depthEnable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // Depth writes need the depth test enabled, as on the engine's device.
    glDepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
    glDepthFunc(GlComparison(desc.depthFunc));
    if (desc.stencilEnable)
        glEnable(GL_STENCIL_TEST);
    else
        glDisable(GL_STENCIL_TEST);
    // Clockwise faces are the front ones on screen.
    const GpuStencilFace* faces[2] = {&desc.front, &desc.back};
    const GLenum sides[2] = {GL_FRONT, GL_BACK};
    for (int i = 0; i < 2; i++) {
        glStencilFuncSeparate(sides[i], GlComparison(faces[i]->func), static_cast<GLint>(stencilRef & 0xFF),
                              desc.stencilReadMask);
        glStencilOpSeparate(sides[i], GlStencilOp(faces[i]->failOp), GlStencilOp(faces[i]->depthFailOp),
                            GlStencilOp(faces[i]->passOp));
    }
    glStencilMask(desc.stencilWriteMask);
}

void GlDevice::ApplyRasterizer(const GpuRasterizerDesc& desc)
{
    m_rasterizer = desc;
    glPolygonMode(GL_FRONT_AND_BACK, desc.fill == GPU_FILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (desc.cull == GPU_CULL_FRONT || desc.cull == GPU_CULL_BACK) {
        glEnable(GL_CULL_FACE);
        glCullFace(desc.cull == GPU_CULL_FRONT ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void GlDevice::SetRenderTarget(GpuHandle texture)
{
    auto it = m_textures.find(texture);
    m_targetIsBackBuffer = it == m_textures.end();
    if (m_targetIsBackBuffer)
        BindFramebuffer(BackBufferFramebuffer(), BackBufferDepth());
    else
        BindFramebuffer(it->second.framebuffer, it->second.depthStencil);
    m_drawBuffers = 1;
}

void GlDevice::BindFramebuffer(GLuint framebuffer, GLuint depthBuffer)
{
    m_boundDepth = depthBuffer;
    if (framebuffer != m_boundFramebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_boundFramebuffer = framebuffer;
    }
    // Row 0 of a texture target is the picture's top row; the window's bottom row is its row 0.
    const GLenum origin = framebuffer == 0 ? GL_LOWER_LEFT : GL_UPPER_LEFT;
    if (origin != m_clipOrigin) {
        m_clipOrigin = origin;
        glClipControl(origin, GL_ZERO_TO_ONE);
        ApplyViewport();
    }
}

void GlDevice::ApplyViewport()
{
    const auto [x, y, w, h] = m_viewport;
    const int32_t row = m_boundFramebuffer == 0 ? static_cast<int32_t>(m_backBuffer.height) - y - h : y;
    const int32_t rect[4] = {x, row, w, h};
    if (std::equal(std::begin(rect), std::end(rect), std::begin(m_appliedViewport)))
        return;
    std::copy(std::begin(rect), std::end(rect), std::begin(m_appliedViewport));
    glViewport(x, row, w, h);
    glScissor(x, row, w, h);
}

void GlDevice::SetRenderTargets(const GpuHandle* textures, uint32_t count)
{
    constexpr uint32_t kSlots = 4;
    count = std::min(count, kSlots);
    uint32_t used = 0;
    for (uint32_t slot = 1; slot < count; slot++)
        if (m_textures.count(textures[slot]) != 0)
            used++;
    if (used == 0) {
        SetRenderTarget(count > 0 ? textures[0] : 0);
        return;
    }
    // The attachments of the shared framebuffer follow the slots; a slot without a target draws nowhere.
    GLenum buffers[kSlots];
    for (uint32_t slot = 0; slot < kSlots; slot++) {
        auto it = slot < count ? m_textures.find(textures[slot]) : m_textures.end();
        const bool bound = it != m_textures.end() && it->second.framebuffer != 0;
        glNamedFramebufferTexture(m_multipleTargets, GL_COLOR_ATTACHMENT0 + slot, bound ? it->second.name : 0, 0);
        buffers[slot] = bound ? GL_COLOR_ATTACHMENT0 + slot : GL_NONE;
    }
    auto first = m_textures.find(textures[0]);
    const GLuint depth = first != m_textures.end() ? first->second.depthStencil : 0;
    glNamedFramebufferRenderbuffer(m_multipleTargets, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glNamedFramebufferDrawBuffers(m_multipleTargets, kSlots, buffers);
    m_targetIsBackBuffer = false;
    BindFramebuffer(m_multipleTargets, depth);
    m_drawBuffers = kSlots;
}

void GlDevice::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h)
{
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = w;
    m_viewport[3] = h;
    ApplyViewport();
}

// Clears ignore the write masks and the scissor, as the engine's device clears whole views.
void GlDevice::ClearColour(const float rgba[4])
{
    // Every colour buffer writes what the blend state's mask lets through (ApplyBlend sets them all).
    const bool masked = (m_blend.writeMask & 0xF) != 0xF;
    UseScissor(false);
    // Every colour target bound takes the clear.
    for (GLint buffer = 0; buffer < m_drawBuffers; buffer++) {
        if (masked)
            glColorMaski(static_cast<GLuint>(buffer), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearBufferfv(GL_COLOR, buffer, rgba);
    }
    if (masked)
        ApplyColourMask(m_blend.writeMask);
}

void GlDevice::ClearDepthStencil(float depth, uint8_t stencil)
{
    if (m_boundDepth != 0)
        m_owedClears[m_boundDepth] = OwedClear{depth, stencil};
}

void GlDevice::PayDepthStencilClear()
{
    if (m_owedClears.empty())
        return;
    const auto owed = m_owedClears.find(m_boundDepth);
    if (owed == m_owedClears.end())
        return;
    const OwedClear clear = owed->second;
    m_owedClears.erase(owed);
    UseScissor(false);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearBufferfi(GL_DEPTH_STENCIL, 0, clear.depth, clear.stencil);
    ApplyDepthStencil(m_depthStencil, m_stencilRef);
}

void GlDevice::UseScissor(bool on)
{
    if (on == m_scissorOn)
        return;
    m_scissorOn = on;
    if (on)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

void GlDevice::Draw(GpuTopology topology, uint32_t count, uint32_t first)
{
    if (m_currentLayout == 0 || count == 0)
        return;
    // Depth writes happen only with the depth test on, and stencil writes only with the stencil test.
    if (m_depthStencil.depthEnable || m_depthStencil.stencilEnable)
        PayDepthStencilClear();
    if (m_boundLayout != m_currentLayout) {
        m_boundLayout = m_currentLayout;
        glBindVertexArray(m_currentLayout);
    }
    const GLuint buffer = m_vertexBuffer != nullptr ? m_vertexBuffer->Name() : 0;
    glVertexArrayVertexBuffer(m_currentLayout, 0, buffer, m_vertexOffset, static_cast<GLsizei>(m_vertexStride));
    UseScissor(true);
    glDrawArrays(GlTopology(topology), static_cast<GLint>(first), static_cast<GLsizei>(count));
    if (m_vertexBuffer != nullptr && m_vertexBuffer->stream != nullptr)
        m_vertexBuffer->stream->MarkDrawn();
}

void GlDevice::ResizeBackBuffer(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || (width == m_backBuffer.width && height == m_backBuffer.height))
        return;
    // The window keeps its size until the display reset shows it at the new one: until then frames
    // are drawn off-screen and stretched over it.
    m_intoWindow = false;
    FreeTexture(m_backBuffer);
    m_backBuffer = GlTexture{0, width, height, 0, 0};
    MakeOffScreenBackBuffer();
    SetRenderTarget(0);
}

bool GlDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h, void* out)
{
    if (!GlRectInside(x, y, w, h, m_backBuffer.width, m_backBuffer.height))
        return false;
    if (m_intoWindow) {
        // The window's rows run bottom-up: read them, then turn them over.
        glNamedFramebufferReadBuffer(0, GL_BACK);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x, static_cast<GLint>(m_backBuffer.height) - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_boundFramebuffer);
        const size_t pitch = static_cast<size_t>(w) * 4;
        std::vector<uint8_t> row(pitch);
        auto* rows = static_cast<uint8_t*>(out);
        for (int32_t top = 0, bottom = h - 1; top < bottom; top++, bottom--) {
            std::memcpy(row.data(), rows + pitch * top, pitch);
            std::memcpy(rows + pitch * top, rows + pitch * bottom, pitch);
            std::memcpy(rows + pitch * bottom, row.data(), pitch);
        }
        return true;
    }
    glGetTextureSubImage(m_backBuffer.name, 0, x, y, 0, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(w) * h * 4, out);
    return true;
}

bool GlDevice::CopyRenderTarget(GpuHandle source, GpuHandle destination, int32_t x, int32_t y, int32_t w, int32_t h,
                                bool filtered)
{
    const auto from = m_textures.find(source);
    const auto to = destination == 0 ? m_textures.end() : m_textures.find(destination);
    if (from == m_textures.end() || (destination != 0 && to == m_textures.end()))
        return false;
    const GlTexture& target = destination == 0 ? m_backBuffer : to->second;
    const GlTexture& picture = from->second;
    const bool intoWindow = destination == 0 && m_intoWindow;
    if (picture.framebuffer == 0 || (target.framebuffer == 0 && !intoWindow) ||
        !GlRectInside(x, y, w, h, target.width, target.height))
        return false;
    // A blit is a plain copy where the sizes match, and a scaled one otherwise, which software
    // rasterisers make with less work than a draw over every pixel; the scissor is the one state it
    // would obey.
    UseScissor(false);
    const auto pw = static_cast<GLint>(picture.width), ph = static_cast<GLint>(picture.height);
    const GLenum filter = filtered && (w != pw || h != ph) ? GL_LINEAR : GL_NEAREST;
    if (intoWindow) {
        // The window's rows run bottom-up: the rectangle's top edge is its higher row.
        const GLint top = static_cast<GLint>(target.height) - y;
        glBlitNamedFramebuffer(picture.framebuffer, 0, 0, 0, pw, ph, x, top, x + w, top - h, GL_COLOR_BUFFER_BIT,
                               filter);
    } else {
        glBlitNamedFramebuffer(picture.framebuffer, target.framebuffer, 0, 0, pw, ph, x, y, x + w, y + h,
                               GL_COLOR_BUFFER_BIT, filter);
    }
    return true;
}

bool GlDevice::WindowFormatMatches() const
{
    const struct {
        GLenum attachment, property;
        GLint bits;
    } wanted[] = {{GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, 8},
                  {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, 8},
                  {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, 8},
                  {GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, 8},
                  {GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, 24},
                  {GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, 8}};
    for (const auto& [attachment, property, bits] : wanted) {
        GLint value = 0;
        glGetNamedFramebufferAttachmentParameteriv(0, attachment, property, &value);
        if (value != bits) {
            glGetError(); // a framebuffer without that attachment answers with an error
            return false;
        }
    }
    return true;
}

// Clears the window's back buffer to each shade in turn, swapping after each when asked, and reads
// its first pixel back; whether every read gave that shade's bytes. The buffer is left transparent
// black, as a new target is.
bool GlDevice::WindowShowsShades(std::span<const Shade> shades, bool swapEach)
{
    bool shown = true;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    UseScissor(false);
    glNamedFramebufferReadBuffer(0, GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (size_t i = 0; i < shades.size() && shown; i++) {
        glClearBufferfv(GL_COLOR, 0, shades[i].colour);
        if (swapEach)
            m_context->SwapBuffersHidden();
        uint8_t pixel[4] = {};
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        shown = std::equal(std::begin(pixel), std::end(pixel), std::begin(shades[i].bytes));
    }
    const float blank[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, blank);
    while (glGetError() != GL_NO_ERROR) {
    }
    return shown;
}

// Whether the window's framebuffer keeps what is drawn into it before the window is first shown
// (some platforms give a hidden window no pixels).
bool GlDevice::WindowHoldsPixels()
{
    constexpr Shade kGreen[] = {{{0.0f, 1.0f, 0.0f, 1.0f}, {0, 255, 0, 255}}};
    return WindowShowsShades(kGreen, false);
}

// Whether the window's framebuffer still holds each frame after its swap, tried with three frames
// of nearly black shades before the window is shown: a driver that shows frames from a ring of
// buffers hands back another buffer at once, so one frame kept over three swaps is no chance.
bool GlDevice::SwapKeepsPixels()
{
    constexpr Shade kShades[] = {{{0.0f, 0.0f, 0.0f, 1.0f}, {0, 0, 0, 255}},
                                 {{0.0f, 0.0f, 4 / 255.0f, 1.0f}, {0, 0, 4, 255}},
                                 {{0.0f, 4 / 255.0f, 0.0f, 1.0f}, {0, 4, 0, 255}}};
    return WindowShowsShades(kShades, true);
}

void GlDevice::EnterWindow()
{
    m_intoWindow = true;
    if (m_targetIsBackBuffer)
        BindFramebuffer(0, kWindowDepth);
}

void GlDevice::LeaveWindow(bool keepPicture)
{
    if (!m_intoWindow)
        return;
    m_intoWindow = false;
    MakeOffScreenBackBuffer();
    // The off-screen depth takes the window's, and with it a clear the window's still waits for.
    m_owedClears.erase(m_backBuffer.depthStencil);
    if (auto owed = m_owedClears.extract(kWindowDepth)) {
        owed.key() = m_backBuffer.depthStencil;
        m_owedClears.insert(std::move(owed));
    }
    if (keepPicture) {
        const auto w = static_cast<GLint>(m_backBuffer.width), h = static_cast<GLint>(m_backBuffer.height);
        UseScissor(false);
        while (glGetError() != GL_NO_ERROR) {
        }
        glBlitNamedFramebuffer(0, m_backBuffer.framebuffer, 0, 0, w, h, 0, h, w, 0,
                               GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        // Depth and stencil are copied only between buffers of one layout, which the window's need
        // not have: the picture then goes alone.
        if (glGetError() == GL_INVALID_OPERATION)
            glBlitNamedFramebuffer(0, m_backBuffer.framebuffer, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                                   GL_NEAREST);
    }
    if (m_targetIsBackBuffer)
        BindFramebuffer(m_backBuffer.framebuffer, m_backBuffer.depthStencil);
}

void GlDevice::MakeOffScreenBackBuffer()
{
    if (m_backBuffer.framebuffer == 0)
        m_backBuffer = MakeTexture(m_backBuffer.width, m_backBuffer.height, nullptr, true);
}

GpuOutput* GlDevice::ContainingOutput()
{
    if (!m_outputLookedFor && m_context->HasWindow()) {
        m_outputLookedFor = true;
        m_output = MakeGlxVideoSyncOutput();
        if (m_output == nullptr)
            m_output = MakeDrmVBlankOutput();
    }
    return m_output.get();
}

bool GlDevice::Present(uint32_t syncInterval)
{
    if (!m_context->HasWindow())
        return glGetGraphicsResetStatus() == GL_NO_ERROR;
    uint32_t width = 0, height = 0;
    m_context->DrawableSize(&width, &height);
    if (width == 0 || height == 0)
        return glGetGraphicsResetStatus() == GL_NO_ERROR; // minimised: nothing to show
    GlBackBufferFacts facts;
    facts.hasWindow = true;
    facts.windowWidth = width;
    facts.windowHeight = height;
    facts.width = m_backBuffer.width;
    facts.height = m_backBuffer.height;
    facts.windowFormatMatches = m_windowFormatMatches;
    facts.framesKept = m_framesKept;
    facts.swapKeepsPixels = m_swapKeepsPixels;
    facts.orientationSensitivePrograms = m_orientationSensitive;
    const bool intoWindowNext = GlDrawsIntoWindow(facts);
    const bool sameSize = width == m_backBuffer.width && height == m_backBuffer.height;
    if (m_intoWindow) {
        // The frame is in the window already; one that the next frame needs is kept off-screen
        // before the swap takes it, unless the swap keeps it in the window.
        if (!intoWindowNext)
            LeaveWindow(sameSize && m_framesKept);
        m_context->SwapBuffers(syncInterval);
        return glGetGraphicsResetStatus() == GL_NO_ERROR;
    }
    // The frame covers the whole window, stretched while the window's size and the back buffer's
    // differ (a resize waiting for its display reset). The window's rows run bottom-up, so the copy
    // turns the back buffer over.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Setting the window's viewport is what tells some drivers (Mesa's software rasterisers among
    // them) that the window changed size; without it a grown window keeps its old buffers.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    UseScissor(false);
    glBlitNamedFramebuffer(m_backBuffer.framebuffer, 0, 0, 0, m_backBuffer.width, m_backBuffer.height, 0,
                           static_cast<GLint>(height), static_cast<GLint>(width), 0, GL_COLOR_BUFFER_BIT,
                           sameSize ? GL_NEAREST : GL_LINEAR);
    m_context->SwapBuffers(syncInterval);
    glBindFramebuffer(GL_FRAMEBUFFER, m_boundFramebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // The next frame goes straight into the window, drawn whole or over this one kept there.
    if (intoWindowNext)
        EnterWindow();
    return glGetGraphicsResetStatus() == GL_NO_ERROR;
}

bool GlDevice::SupportsSamples(uint32_t count, bool depthStencil) const
{
    const GLenum format = depthStencil ? GL_DEPTH24_STENCIL8 : GL_RGBA8;
    GLint number = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, format, GL_NUM_SAMPLE_COUNTS, 1, &number);
    if (number <= 0)
        return false;
    std::vector<GLint> counts(static_cast<size_t>(number));
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, format, GL_SAMPLES, number, counts.data());
    for (GLint supported : counts)
        if (static_cast<uint32_t>(supported) == count)
            return true;
    return false;
}

bool GlDevice::IsSoftwareRenderer() const
{
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return renderer != nullptr &&
           (std::strstr(renderer, "llvmpipe") != nullptr || std::strstr(renderer, "softpipe") != nullptr ||
            std::strstr(renderer, "Software") != nullptr);
}

} // namespace

std::unique_ptr<GpuDevice> MakeGlDevice(std::unique_ptr<GlContext> context, uint32_t width, uint32_t height,
                                        std::string& error)
{
    if (context == nullptr || width == 0 || height == 0) {
        error = "no context or an empty back buffer";
        return nullptr;
    }
    auto device = std::make_unique<GlDevice>(std::move(context));
    if (!device->Init(width, height, error))
        return nullptr;
    return device;
}

} // namespace host
