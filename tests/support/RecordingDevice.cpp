/*
 * Stands in for a graphics device by keeping buffers, textures, programs, layouts and states as
 * plain objects in one map, keyed by handle. Create calls add objects, and the Set calls only
 * store what is bound. Draw then joins the bindings with the bytes of the bound buffers into a
 * self-contained record, so bindings and buffer contents must be in place before it. The calls log
 * takes a name before arguments are checked, so it also holds requests that were refused or had no
 * effect.
 */
#include "support/RecordingDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host {

RecordingDevice::Object RecordingDevice::Named(const char* kind)
{
    Object object;
    object.kind = kind;
    return object;
}

// Handles count up from 1 and are not handed out again after a release, so 0 can mean "none" and a
// stale handle finds nothing.
GpuHandle RecordingDevice::Add(Object object)
{
    GpuHandle handle = ++m_lastHandle;
    m_objects[handle] = std::move(object);
    return handle;
}

// A handle of another kind counts as not found. ReleaseBuffer given a texture's handle therefore
// leaves the texture alive, and LiveObjects still counts it.
RecordingDevice::Object* RecordingDevice::Find(GpuHandle handle, const char* kind)
{
    auto it = m_objects.find(handle);
    return it != m_objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

const RecordingDevice::Object* RecordingDevice::Find(GpuHandle handle, const char* kind) const
{
    auto it = m_objects.find(handle);
    return it != m_objects.end() && it->second.kind == kind ? &it->second : nullptr;
}

// The dynamic flag shows only in the logged name, and a constant buffer ignores it. The contents
// start as zeros.
GpuHandle RecordingDevice::CreateBuffer(GpuBufferKind kind, uint32_t size, bool dynamic)
{
    calls.push_back(kind == GpuBufferKind::Constant ? "CreateConstantBuffer"
                                                    : (dynamic ? "CreateDynamicVertexBuffer" : "CreateVertexBuffer"));
    Object object = Named("buffer");
    object.bytes.assign(size, 0);
    return Add(std::move(object));
}

void RecordingDevice::ReleaseBuffer(GpuHandle buffer)
{
    calls.push_back("ReleaseBuffer");
    if (Find(buffer, "buffer") != nullptr)
        m_objects.erase(buffer);
}

// Hands out a pointer straight into the stored bytes, valid until the buffer is released. Discard
// changes only the logged name: the old contents stay.
void* RecordingDevice::MapBuffer(GpuHandle buffer, uint32_t offset, uint32_t size, bool discard)
{
    calls.push_back(discard ? "MapDiscard" : "MapNoOverwrite");
    Object* object = Find(buffer, "buffer");
    // Testing the offset first keeps the subtraction from wrapping. In a 64-byte buffer, offset 48
    // leaves 16 bytes, so a size of 32 gives null.
    if (object == nullptr || offset > object->bytes.size() || size > object->bytes.size() - offset)
        return nullptr;
    return object->bytes.data() + offset;
}

// Nothing to copy back, as the caller wrote into the buffer's own bytes.
void RecordingDevice::UnmapBuffer(GpuHandle)
{
    calls.push_back("Unmap");
}

void RecordingDevice::UpdateBuffer(GpuHandle buffer, uint32_t offset, const void* bytes, uint32_t size)
{
    calls.push_back("UpdateBuffer");
    // Noted before the range check, so updates that write nothing are listed too.
    bufferUpdates.push_back(buffer);
    Object* object = Find(buffer, "buffer");
    if (object != nullptr && offset <= object->bytes.size() && size <= object->bytes.size() - offset)
        std::memcpy(object->bytes.data() + offset, bytes, size);
}

// The mask keeps the slot inside the four-entry arrays: slot 5 lands in slot 1.
void RecordingDevice::SetConstantBuffer(GpuStage stage, uint32_t slot, GpuHandle buffer)
{
    calls.push_back(stage == GpuStage::Vertex ? "SetVertexConstants" : "SetPixelConstants");
    (stage == GpuStage::Vertex ? m_vertexConstants : m_pixelConstants)[slot & 3] = buffer;
}

// Keeps the handle and layout numbers unchecked; Draw looks the buffer up and reads its bytes at
// that time.
void RecordingDevice::SetVertexBuffer(GpuHandle buffer, uint32_t stride, uint32_t offset)
{
    calls.push_back("SetVertexBuffer");
    m_vertexBuffer = buffer;
    m_stride = stride;
    m_offset = offset;
}

// Pixels are four bytes each with no padding between rows, as there is no pitch here; null leaves
// the texture zeroed.
GpuHandle RecordingDevice::CreateTexture(uint32_t width, uint32_t height, const void* pixels, bool renderTarget)
{
    calls.push_back(renderTarget ? "CreateRenderTarget" : "CreateTexture");
    Object object = Named("texture");
    object.width = width;
    object.height = height;
    object.bytes.assign(static_cast<size_t>(width) * height * 4, 0);
    if (pixels != nullptr)
        std::memcpy(object.bytes.data(), pixels, object.bytes.size());
    return Add(std::move(object));
}

// Goes through CreateTexture, which logs the call as "CreateRenderTarget", so nothing is logged
// here.
GpuHandle RecordingDevice::CreateRenderTarget(uint32_t width, uint32_t height, bool depthStencil)
{
    const GpuHandle handle = CreateTexture(width, height, nullptr, true);
    if (depthStencil)
        depthTargets.push_back(handle);
    return handle;
}

void RecordingDevice::ReleaseTexture(GpuHandle texture)
{
    calls.push_back("ReleaseTexture");
    if (Find(texture, "texture") != nullptr)
        m_objects.erase(texture);
}

void RecordingDevice::WriteTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, const void* pixels,
                                   uint32_t pitch)
{
    calls.push_back("WriteTexture");
    Object* object = Find(texture, "texture");
    // A rectangle that is empty or reaches past an edge is dropped whole, not clipped.
    if (object == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || static_cast<uint32_t>(x + w) > object->width ||
        static_cast<uint32_t>(y + h) > object->height)
        return;
    // Source rows lie pitch bytes apart, destination rows a full texture width. In a texture 4
    // wide, a rectangle at (1, 2) starts at byte (2 * 4 + 1) * 4 = 36 and its next row at 52.
    for (int32_t row = 0; row < h; row++)
        std::memcpy(&object->bytes[(static_cast<size_t>(y + row) * object->width + x) * 4],
                    static_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * pitch, static_cast<size_t>(w) * 4);
}

bool RecordingDevice::ReadTexture(GpuHandle texture, int32_t x, int32_t y, int32_t w, int32_t h, void* out)
{
    calls.push_back("ReadTexture");
    Object* object = Find(texture, "texture");
    if (object == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || static_cast<uint32_t>(x + w) > object->width ||
        static_cast<uint32_t>(y + h) > object->height)
        return false;
    // Rows are packed in out, w * 4 bytes apart, so out needs w * h * 4 bytes. On a refusal it is
    // left untouched.
    for (int32_t row = 0; row < h; row++)
        std::memcpy(static_cast<uint8_t*>(out) + static_cast<size_t>(row) * w * 4,
                    &object->bytes[(static_cast<size_t>(y + row) * object->width + x) * 4], static_cast<size_t>(w) * 4);
    return true;
}

// The slot wraps at eight, so slot 9 sets slot 1.
void RecordingDevice::SetTexture(uint32_t slot, GpuHandle texture)
{
    calls.push_back("SetTexture");
    m_textures[slot & 7] = texture;
}

GpuHandle RecordingDevice::CreateTextureLevels(uint32_t width, uint32_t height, GpuTextureFormat format,
                                               uint32_t levels)
{
    calls.push_back("CreateTextureLevels");
    // Only these four formats can be made with levels; others get handle 0, with the call still
    // logged.
    const bool sampled = format == GpuTextureFormat::RGBA8 || format == GpuTextureFormat::B5G6R5 ||
                         format == GpuTextureFormat::R16F || format == GpuTextureFormat::R32F;
    if (width == 0 || height == 0 || levels == 0 || !sampled)
        return 0;
    Object object = Named("texture");
    object.width = width;
    object.height = height;
    // Sized at four bytes a pixel whatever the format, because ReadTexture and CopyRenderTarget
    // work on this picture. The levels themselves stay empty until written.
    object.bytes.assign(static_cast<size_t>(width) * height * 4, 0);
    object.levels = {format, width, height, std::vector<std::vector<uint8_t>>(levels)};
    return Add(std::move(object));
}

void RecordingDevice::WriteTextureLevel(GpuHandle texture, uint32_t level, const void* pixels, uint32_t pitch)
{
    calls.push_back("WriteTextureLevel");
    Object* object = Find(texture, "texture");
    if (object == nullptr || level >= object->levels.levels.size())
        return;
    const GpuTextureFormat format = object->levels.format;
    // Bytes per pixel: two for the 16-bit formats, four for RGBA8 and R32F.
    const uint32_t bytes = format == GpuTextureFormat::B5G6R5 || format == GpuTextureFormat::R16F ? 2 : 4;
    // Each level halves both sides, down to 1: an 8 x 2 texture is 2 x 1 at level 2.
    const uint32_t w = std::max(1u, object->width >> level), h = std::max(1u, object->height >> level);
    std::vector<uint8_t>& out = object->levels.levels[level];
    out.resize(static_cast<size_t>(w) * h * bytes);
    for (uint32_t row = 0; row < h; row++)
        std::memcpy(&out[static_cast<size_t>(row) * w * bytes],
                    static_cast<const uint8_t*>(pixels) + size_t{row} * pitch, size_t{w} * bytes);
    // Only this level and format match the four-byte picture, so only they are mirrored there. For
    // other formats ReadTexture does not see what was written to the levels.
    if (level == 0 && format == GpuTextureFormat::RGBA8)
        object->bytes = out;
}

// Null also for a texture from CreateTexture or CreateRenderTarget, which has no level list.
const RecordingDevice::TextureLevels* RecordingDevice::FindTextureLevels(GpuHandle texture) const
{
    const Object* object = Find(texture, "texture");
    return object != nullptr && !object->levels.levels.empty() ? &object->levels : nullptr;
}

// The source is neither read nor compiled, so the handle returned says nothing about whether it is
// valid.
GpuHandle RecordingDevice::CreateVertexProgram(const GpuVertexProgramSource&)
{
    calls.push_back("CreateVertexProgram");
    return Add(Named("program"));
}

GpuHandle RecordingDevice::CreatePixelProgram(const char*)
{
    calls.push_back("CreatePixelProgram");
    return Add(Named("program"));
}

void RecordingDevice::ReleaseProgram(GpuHandle program)
{
    calls.push_back("ReleaseProgram");
    if (Find(program, "program") != nullptr)
        m_objects.erase(program);
}

// Needs a live program, else returns 0. Vertex and pixel programs share one kind, so either
// passes; the elements are not kept.
GpuHandle RecordingDevice::CreateInputLayout(const GpuInputElement*, uint32_t, GpuHandle vertexProgram)
{
    calls.push_back("CreateInputLayout");
    return Find(vertexProgram, "program") != nullptr ? Add(Named("layout")) : 0;
}

void RecordingDevice::ReleaseInputLayout(GpuHandle layout)
{
    calls.push_back("ReleaseInputLayout");
    if (Find(layout, "layout") != nullptr)
        m_objects.erase(layout);
}

void RecordingDevice::SetPrograms(GpuHandle vertexProgram, GpuHandle pixelProgram)
{
    calls.push_back("SetPrograms");
    m_vertexProgram = vertexProgram;
    m_pixelProgram = pixelProgram;
}

void RecordingDevice::SetInputLayout(GpuHandle layout)
{
    calls.push_back("SetInputLayout");
    m_layout = layout;
}

// The member pointer picks which description of the new object is filled; the others keep their
// defaults. All four state kinds share the kind "state", so ReleaseState serves them all.
template <typename Desc> GpuHandle RecordingDevice::AddState(const char* call, Desc Object::*field, const Desc& desc)
{
    calls.push_back(call);
    Object object = Named("state");
    object.*field = desc;
    return Add(std::move(object));
}

GpuHandle RecordingDevice::CreateBlendState(const GpuBlendDesc& desc)
{
    return AddState("CreateBlendState", &Object::blend, desc);
}

GpuHandle RecordingDevice::CreateDepthStencilState(const GpuDepthStencilDesc& desc)
{
    return AddState("CreateDepthStencilState", &Object::depthStencil, desc);
}

GpuHandle RecordingDevice::CreateRasterizerState(const GpuRasterizerDesc& desc)
{
    return AddState("CreateRasterizerState", &Object::rasterizer, desc);
}

GpuHandle RecordingDevice::CreateSamplerState(const GpuSamplerDesc& desc)
{
    return AddState("CreateSamplerState", &Object::sampler, desc);
}

void RecordingDevice::ReleaseState(GpuHandle state)
{
    calls.push_back("ReleaseState");
    if (Find(state, "state") != nullptr)
        m_objects.erase(state);
}

// Copies the description instead of keeping the handle, so releasing the state later does not
// change what draws record. Handle 0 or an unknown one brings back the default description.
void RecordingDevice::SetBlendState(GpuHandle state)
{
    calls.push_back("SetBlendState");
    Object* object = Find(state, "state");
    m_blend = object != nullptr ? object->blend : GpuBlendDesc{};
}

void RecordingDevice::SetDepthStencilState(GpuHandle state, uint32_t stencilRef)
{
    calls.push_back("SetDepthStencilState");
    Object* object = Find(state, "state");
    m_depthStencil = object != nullptr ? object->depthStencil : GpuDepthStencilDesc{};
    m_stencilRef = stencilRef;
}

void RecordingDevice::SetRasterizerState(GpuHandle state)
{
    calls.push_back("SetRasterizerState");
    Object* object = Find(state, "state");
    m_rasterizer = object != nullptr ? object->rasterizer : GpuRasterizerDesc{};
}

void RecordingDevice::SetSamplers(uint32_t count, const GpuHandle* samplers)
{
    calls.push_back("SetSamplers");
    // Slots from count upward keep their earlier samplers, and entries past the eighth are
    // ignored.
    for (uint32_t i = 0; i < count && i < 8; i++) {
        Object* object = Find(samplers[i], "state");
        m_samplers[i] = object != nullptr ? object->sampler : GpuSamplerDesc{};
    }
}

// Binding a single target also empties the other three slots.
void RecordingDevice::SetRenderTarget(GpuHandle texture)
{
    calls.push_back("SetRenderTarget");
    renderTargets = {texture, 0, 0, 0};
}

void RecordingDevice::SetRenderTargets(const GpuHandle* textures, uint32_t count)
{
    calls.push_back("SetRenderTargets");
    // Cleared first, so slots beyond count do not keep targets from an earlier call.
    renderTargets = {};
    for (uint32_t slot = 0; slot < count && slot < renderTargets.size(); slot++)
        renderTargets[slot] = textures[slot];
}

void RecordingDevice::SetViewport(int32_t, int32_t, int32_t, int32_t)
{
    calls.push_back("SetViewport");
}

void RecordingDevice::ClearColour(const float rgba[4])
{
    calls.push_back("ClearColour");
    clearColours.push_back({rgba[0], rgba[1], rgba[2], rgba[3]});
}

void RecordingDevice::ClearDepthStencil(float, uint8_t)
{
    calls.push_back("ClearDepthStencil");
}

// Takes a snapshot: vertices and constants are copied, so later updates or releases leave earlier
// records as they were.
void RecordingDevice::Draw(GpuTopology topology, uint32_t count, uint32_t first)
{
    calls.push_back("Draw");
    // The values follow the field order of RecordedDraw; the three empty ones are the vertices and
    // the two constant arrays, filled below.
    RecordedDraw draw{
        topology,     count,        m_vertexProgram, m_pixelProgram, m_layout, m_textures, m_blend, m_depthStencil,
        m_stencilRef, m_rasterizer, m_samplers,      m_stride,       {},       {},         {}};
    if (Object* buffer = Find(m_vertexBuffer, "buffer")) {
        // With offset 16, stride 8, first 2 and count 3 the range is bytes 32 to 56. If the buffer
        // is shorter, the draw is still recorded, with no vertices.
        size_t begin = m_offset + static_cast<size_t>(first) * m_stride;
        size_t end = begin + static_cast<size_t>(count) * m_stride;
        if (end <= buffer->bytes.size())
            draw.vertices.assign(buffer->bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                 buffer->bytes.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // Each bound buffer is copied whole; a slot with no live buffer stays empty.
    for (size_t slot = 0; slot < 4; slot++) {
        if (Object* buffer = Find(m_vertexConstants[slot], "buffer"))
            draw.vertexConstants[slot] = buffer->bytes;
        if (Object* buffer = Find(m_pixelConstants[slot], "buffer"))
            draw.pixelConstants[slot] = buffer->bytes;
    }
    draws.push_back(std::move(draw));
}

void RecordingDevice::ResizeBackBuffer(uint32_t width, uint32_t height)
{
    calls.push_back("ResizeBackBuffer");
    // A zero size is logged but the old size stays.
    if (width != 0 && height != 0) {
        m_width = width;
        m_height = height;
    }
}

// Scales the whole source onto the rectangle of the destination, where 0 means the back buffer.
// That one has no stored pixels, so such a copy is only recorded.
bool RecordingDevice::CopyRenderTarget(GpuHandle source, GpuHandle destination, int32_t x, int32_t y, int32_t w,
                                       int32_t h, bool filtered)
{
    calls.push_back("CopyRenderTarget");
    const Object* from = Find(source, "texture");
    Object* to = destination == 0 ? nullptr : Find(destination, "texture");
    // The sums below are made in 64 bits, so a large x plus w cannot overflow before it is
    // compared.
    const int64_t width = to != nullptr ? to->width : m_width, height = to != nullptr ? to->height : m_height;
    if (from == nullptr || (destination != 0 && to == nullptr) || x < 0 || y < 0 || w <= 0 || h <= 0 ||
        x + int64_t{w} > width || y + int64_t{h} > height)
        return false;
    // Only accepted copies reach this list. The filtered flag is recorded but does not alter the
    // pixels.
    copies.push_back({source, destination, x, y, w, h, filtered});
    // A texture takes the picture as the nearest pixels give it.
    if (to != nullptr && from->bytes.size() == size_t{from->width} * from->height * 4 &&
        to->bytes.size() == size_t{to->width} * to->height * 4)
        for (int32_t row = 0; row < h; row++)
            for (int32_t column = 0; column < w; column++) {
                // Takes the source pixel under the centre of each destination pixel, in whole
                // numbers. From 4 pixels to 2, columns 0 and 1 read 4 / 4 = 1 and 12 / 4 = 3; from
                // 2 to 4, the columns read 0, 0, 1, 1.
                const size_t sx = (size_t(column) * 2 + 1) * from->width / (size_t(w) * 2);
                const size_t sy = (size_t(row) * 2 + 1) * from->height / (size_t(h) * 2);
                std::memcpy(&to->bytes[((size_t(y) + row) * to->width + x + column) * 4],
                            &from->bytes[(sy * from->width + sx) * 4], 4);
            }
    return true;
}

bool RecordingDevice::ReadBackBuffer(int32_t x, int32_t y, int32_t w, int32_t h, void* out)
{
    calls.push_back("ReadBackBuffer");
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || static_cast<uint32_t>(x + w) > m_width ||
        static_cast<uint32_t>(y + h) > m_height)
        return false;
    // The back buffer reads as zeros whatever was cleared, drawn or copied to it.
    std::memset(out, 0, static_cast<size_t>(w) * h * 4);
    return true;
}

// Presents are counted even while lost is set, and keep failing until the test clears it.
bool RecordingDevice::Present(uint32_t)
{
    calls.push_back("Present");
    presents++;
    return !lost;
}

} // namespace host
