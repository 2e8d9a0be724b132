/*
 * Gathers vertices in one block of system memory and draws them in as few calls as the state
 * allows. GR_D3D_AllocVerts hands out room in the pending batch or, when the request cannot join
 * it, calls GR_D3D_Flush and opens another. Flush copies the batch into a ring of dynamic device
 * buffers and passes it to GR_D3D_DrawPrimitives, which picks the game's current shader or a
 * built-in program with a matching input layout. The batch, the ring and the lazily made programs
 * and layouts share g_Builder, and GR_D3D_BatchNewFrame advances the frame number that decides
 * when a ring record may be overwritten.
 */
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include "Files/Base/Console.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Host/Gpu/GpuDevice.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

// frameVertices counts vertices after a fan has been expanded, whereas largestBatch takes the
// count before that, so the two are not directly comparable.
BatchStatistics g_BatchStatistics;

namespace {

// Equals 16384 vertices of 36 bytes. It is the least size asked for a ring record, not a ceiling
// on a batch: a larger batch gets a record of its own size.
constexpr uint32_t MAX_BATCH_BYTES = 589824;

// The first count entries of both arrays describe the inputs pairwise; the rest are unused.
struct ProgramInputs {
    const char* semantics[4];
    uint32_t indices[4];
    uint32_t count;
};

// Inputs of each built-in program, in input order.
const ProgramInputs PROGRAM_INPUTS[BP_COUNT] = {
    {{"POSITION", "COLOR"}, {0, 0}, 2},
    {{"POSITION", "COLOR", "TEXCOORD"}, {0, 0, 0}, 3},
    {{"POSITION", "NORMAL", "COLOR", "TEXCOORD"}, {0, 0, 0, 0}, 4},
    {{"POSITION", "NORMAL", "COLOR", "TEXCOORD"}, {0, 0, 0, 0}, 4},
};

// The pending batch. type, texture and format form the key a request must match to join; type -1
// means nothing is pending. The staging block outlives the batch and is reused by the next one, so
// capacity must be recomputed as stagingSize / stride whenever either of them changes.
struct Batch {
    int32_t type = -1;
    TexturePage* texture = nullptr;
    uint32_t format = 0;
    uint32_t stride = 0;
    int32_t count = 0;
    // A sealed batch takes no further requests.
    bool sealed = true;
    uint8_t* staging = nullptr;
    uint32_t stagingSize = 0;
    uint32_t capacity = 0; // in vertices of the stride
};

// Input layouts made for custom formats, per program.
struct InputLayoutCache {
    // A layout of 0 records an attempt that failed.
    std::vector<std::pair<uint32_t, uint32_t>> layouts; // format id, layout
};

struct VertexBuilder {
    Batch batch;
    // Singly linked list owned by the builder: new records go in at the tail, and a search that
    // runs off the end goes on from the head.
    DeviceVertexBuffer* ringHead = nullptr;
    DeviceVertexBuffer* ringTail = nullptr;
    DeviceVertexBuffer* ringCurrent = nullptr;
    // Compared with each record's lastFrame: a record stamped with the present number may still
    // hold vertices of this frame's draws.
    uint64_t frame = 1;
    // Programs and layouts are made at their first draw: a software rasteriser compiles each one
    // when it is made, and most games use a few of them.
    uint32_t vertexPrograms[BP_COUNT] = {};
    // The second index is the sum of the PIXEL_VARIANT bits, 0 to 3.
    uint32_t pixelPrograms[BP_COUNT][PIXEL_VARIANT_COUNT] = {};
    uint32_t layout16 = 0, layout24 = 0, layout36 = 0;
    InputLayoutCache layoutCaches[BP_COUNT];
};

VertexBuilder g_Builder;

// A fan has no topology here and would fall to the point list, so GR_D3D_Flush turns it into a
// triangle list first. Code that calls GR_D3D_DrawPrimitives directly gets no such conversion.
host::GpuTopology Topology(int32_t type)
{
    switch (type) {
    case PR_LINELIST:
        return host::GpuTopology::LineList;
    case PR_LINESTRIP:
        return host::GpuTopology::LineStrip;
    case PR_TRIANGLELIST:
        return host::GpuTopology::TriangleList;
    case PR_TRIANGLESTRIP:
        return host::GpuTopology::TriangleStrip;
    default:
        return host::GpuTopology::PointList;
    }
}

uint32_t VertexProgram(host::GpuDevice* device, BuiltInProgram program)
{
    // A reference into the table, so the assignment below is what caches the program. A failed
    // creation leaves 0 and is tried again at the next call.
    uint32_t& made = g_Builder.vertexPrograms[program];
    if (made == 0) {
        const ProgramInputs& inputs = PROGRAM_INPUTS[program];
        const host::GpuVertexProgramSource source{GR_D3D_BuiltInVertexText(program), inputs.semantics, inputs.indices,
                                                  inputs.count};
        made = device->CreateVertexProgram(source);
        if (made == 0)
            GR_D3D_ReportFailure("GpuDevice::CreateVertexProgram", __LINE__, __FILE__);
    }
    return made;
}

// The layout is created against the program's vertex stage, so asking for a layout may compile
// that program first.
uint32_t MakeLayout(host::GpuDevice* device, std::span<const host::GpuInputElement> elements, BuiltInProgram program)
{
    uint32_t layout = device->CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()),
                                                VertexProgram(device, program));
    if (layout == 0)
        GR_D3D_ReportFailure("GpuDevice::CreateInputLayout", __LINE__, __FILE__);
    return layout;
}

uint32_t CustomLayout(host::GpuDevice* device, BuiltInProgram program, const VertexFormat* format)
{
    // The cache is kept per program because a layout is tied to the inputs of the program it was
    // made against; one format can need several, for instance when lighting switches between the
    // two full programs.
    InputLayoutCache& cache = g_Builder.layoutCaches[program];
    for (const auto& [id, layout] : cache.layouts)
        if (id == format->id)
            return layout;
    std::vector<host::GpuInputElement> elements;
    for (const VertexInputElement& input : format->inputElements)
        elements.push_back(
            {VertexFormat_UsageName(input.usage), input.semanticIndex, GR_D3D_ElementFormat(input.type), input.offset});
    uint32_t layout = MakeLayout(device, elements, program);
    // A layout of 0 is stored too, so a format that failed once is not attempted and reported
    // again at each draw.
    cache.layouts.emplace_back(format->id, layout);
    return layout;
}

// The layout of a built-in format (kept in made), made for the program whose inputs it matches.
uint32_t BuiltInLayout(host::GpuDevice* device, uint32_t& made, uint32_t format, BuiltInProgram program)
{
    if (made == 0)
        made = MakeLayout(device, GR_D3D_BuiltInElements(format), program);
    return made;
}

BuiltInProgram FullProgram()
{
    return g_DeviceState.lightingEnable ? BP_FULL_LIT : BP_FULL_UNLIT;
}

// The program and layout that draw a format with the built-in programs: a custom format with
// position and colour but no program of its own set of elements takes the colour program, and any
// other stride the format-36 layout with the colour program.
std::pair<BuiltInProgram, uint32_t> ChooseProgram(host::GpuDevice* device, uint32_t format)
{
    if ((format & VERTEX_FORMAT_CUSTOM_BIT) != 0) {
        // An id that is not found leaves the usage mask at 0, which matches none of the exact
        // combinations below.
        const VertexFormat* custom = VertexFormat_Find(static_cast<int32_t>(format));
        uint32_t usages = custom != nullptr ? custom->usageMask : 0;
        const uint32_t position = 1u << VU_POSITION, colour = 1u << VU_COLOR, normal = 1u << VU_NORMAL,
                       texcoord = 1u << VU_TEXCOORD;
        // BP_COUNT stands for no match yet.
        BuiltInProgram program = BP_COUNT;
        // The first three tests need the exact set of usages, and the last one catches the
        // remainder. Position, colour and normal without texcoord, for example, equals none of the
        // three sets and goes on to the position-and-colour test.
        if (usages == (position | colour))
            program = BP_COLOUR;
        else if (usages == (position | colour | texcoord))
            program = BP_TEXTURED;
        else if (usages == (position | colour | normal | texcoord))
            program = FullProgram();
        else if (VertexFormat_HasPositionColour(usages))
            program = BP_COLOUR;
        if (program != BP_COUNT)
            return {program, CustomLayout(device, program, custom)};
        // No layout of another stride may read this format's vertices: nothing is drawn.
        return {BP_COLOUR, 0};
    }
    switch (format) {
    case 16:
        return {BP_COLOUR, BuiltInLayout(device, g_Builder.layout16, 16, BP_COLOUR)};
    case 24:
        return {BP_TEXTURED, BuiltInLayout(device, g_Builder.layout24, 24, BP_TEXTURED)};
    case 36:
        // One layout serves both full programs, since their rows in PROGRAM_INPUTS are identical;
        // toggling lighting changes the program but not the layout.
        return {FullProgram(), BuiltInLayout(device, g_Builder.layout36, 36, BP_FULL_UNLIT)};
    default:
        return {BP_COLOUR, BuiltInLayout(device, g_Builder.layout36, 36, BP_FULL_UNLIT)};
    }
}

// The pixel stage of a built-in program for the alpha-test and fog states now set.
uint32_t PixelProgram(host::GpuDevice* device, BuiltInProgram program)
{
    // The states are read at draw time and combined as bits: alpha test alone gives 1, fog alone
    // 2, both 3.
    const uint32_t variant = (g_DeviceState.alphaTestEnable ? PIXEL_VARIANT_ALPHA_TEST : 0) |
                             (g_DeviceState.fogEnable ? PIXEL_VARIANT_FOG : 0);
    uint32_t& made = g_Builder.pixelPrograms[program][variant];
    if (made == 0) {
        made = device->CreatePixelProgram(GR_D3D_BuiltInPixelText(program, variant).c_str());
        if (made == 0)
            GR_D3D_ReportFailure("GpuDevice::CreatePixelProgram", __LINE__, __FILE__);
    }
    return made;
}

// Rounds the size up to a power of two, so 2240 bytes become 4096, or 256 vertices of stride 16.
// The block may move, which makes pointers handed out earlier invalid; GR_D3D_AllocVerts therefore
// grows it only when a batch starts, never while one is being extended.
void GrowStaging(uint32_t bytes, uint32_t stride)
{
    Batch& b = g_Builder.batch;
    uint32_t size = 1;
    while (size < bytes)
        size <<= 1;
    b.staging = static_cast<uint8_t*>(std::realloc(b.staging, size));
    b.stagingSize = size;
    b.capacity = size / stride;
}

// Finds room for a batch in three steps: the rest of the current record, then a record not used in
// this frame, then a new one. The chosen record's fillOffset is where the batch must be written.
DeviceVertexBuffer* ChooseRingRecord(uint32_t bytes)
{
    Batch& b = g_Builder.batch;
    if (DeviceVertexBuffer* current = g_Builder.ringCurrent) {
        // Rounds the offset up to a whole number of vertices of the new stride: after 48 bytes of
        // stride 16, a stride of 36 starts at 72.
        uint32_t offset = (current->fillOffset + b.stride - 1) / b.stride * b.stride;
        // The offset is compared first because rounding can push it past the end, and the unsigned
        // subtraction would then wrap to a huge value.
        if (offset <= current->size && bytes <= current->size - offset) {
            current->fillOffset = offset;
            return current;
        }
        uint32_t examined = 0;
        DeviceVertexBuffer* record = current;
        // Starts at the record after the current one and ends with the current one itself, so each
        // record is looked at once. Only a record last used in an earlier frame is restarted at 0;
        // restarting one of this frame would overwrite vertices already handed to a draw.
        do {
            record = record->next != nullptr ? record->next : g_Builder.ringHead;
            examined++;
            if (record->size >= bytes && record->lastFrame < g_Builder.frame) {
                record->fillOffset = 0;
                if (examined > g_BatchStatistics.longestRingSearch)
                    g_BatchStatistics.longestRingSearch = examined;
                return record;
            }
        } while (record != current);
        if (examined > g_BatchStatistics.longestRingSearch)
            g_BatchStatistics.longestRingSearch = examined;
    }
    auto* record = new DeviceVertexBuffer();
    // The division gives whole vertices: at stride 24, 589824 bytes make 24576. A batch is itself
    // a multiple of the stride, so rounding down never leaves the record too small for it.
    uint32_t vertices = (bytes > MAX_BATCH_BYTES ? bytes : MAX_BATCH_BYTES) / b.stride;
    GR_D3D_CreateVertexBuffer(record, b.format, vertices, 2);
    if (g_Builder.ringTail != nullptr)
        g_Builder.ringTail->next = record;
    else
        g_Builder.ringHead = record;
    g_Builder.ringTail = record;
    g_BatchStatistics.ringRecords++;
    return record;
}

// Binds a batch's texture at the stage the current shader samples it from (none: not bound).
void BindBatchTexture(TexturePage* texture)
{
    const int32_t stage = Shader_BaseTextureStage();
    if (stage >= 0)
        GR_D3D_SetTexture(stage, texture);
}

// Draws with the current game shader's program and its input layout for the format.
void DrawWithProgram(host::GpuDevice* device, ShaderProgram* program, int32_t type, int32_t count, uint32_t offset,
                     uint32_t format, uint32_t buffer, uint32_t stride)
{
    // The layout is looked up before anything is bound, so a format the shader cannot take leaves
    // the device's bindings as they were.
    const uint32_t layout = GR_D3D_GetProgramInputLayout(program, format);
    if (layout == 0) {
        DebugConsole.Output("Draw failed due to invalid input layout\n");
        return;
    }
    device->SetVertexBuffer(buffer, stride, offset);
    device->SetInputLayout(layout);
    device->SetPrograms(program->vertexShader, program->pixelShader);
    GR_D3D_ApplyState(g_StateObjectCache, false);
    GR_D3D_BindConstantBuffers(program);
    device->Draw(Topology(type), static_cast<uint32_t>(count), 0);
    // The program's buffers took the built-in programs' places: those are bound again before they draw.
    g_StateObjectCache.dirty |=
        STATE_DIRTY_MATRICES | STATE_DIRTY_PIXEL_CONSTANTS | STATE_DIRTY_VERTEX_CONSTANTS | STATE_DIRTY_LIGHTS;
}

// Drops the pending vertices without drawing them. Type -1 and the seal force the next request to
// open a new batch; the staging block, its stride and its capacity stay for reuse.
void EmptyBatch()
{
    Batch& b = g_Builder.batch;
    b.count = 0;
    b.type = -1;
    b.sealed = true;
}

} // namespace

// Returns where the caller writes its count vertices. The pointer is good only until the next
// request, which may draw the batch and reuse or move the block. A negative count is treated as 0.
uint8_t* GR_D3D_AllocVerts(int32_t type, TexturePage* texture, uint32_t format, int32_t count)
{
    g_BatchStatistics.requests++;
    Batch& b = g_Builder.batch;
    if (count < 0)
        count = 0;
    uint32_t extra = 0;
    // Dirty render states end the batch even when the key is the same, because the vertices
    // already gathered belong to the states before the change.
    if (texture == b.texture && type == b.type && format == b.format && !g_RenderStateManager.AnyDirty() && !b.sealed &&
        static_cast<uint32_t>(b.count + count) <= b.capacity) {
        // extends the pending batch; it always fits
    } else {
        // The first vertices make a device that was put off: its start empties the batch.
        GR_D3D_GetDevice();
        // Both values are taken before the flush, which sets the count to 0, and before the stride
        // changes, which alters the capacity.
        uint32_t old = static_cast<uint32_t>(b.count);
        uint32_t oldCapacity = b.capacity;
        GR_D3D_Flush();
        uint32_t stride = VertexFormat_Stride(format);
        if (stride == 0) {
            // A format without elements has nothing to draw: no batch starts, and the request writes no bytes.
            if (b.staging == nullptr)
                GrowStaging(1, 1);
            return b.staging;
        }
        b.type = type;
        b.texture = texture;
        b.format = format;
        // Strips and fans depend on their neighbouring vertices or on the first one, so two of
        // them joined would draw extra primitives between the shapes. Each request of these types
        // is a batch of its own.
        b.sealed = type == PR_LINESTRIP || type == PR_TRIANGLESTRIP || type == PR_TRIANGLEFAN;
        if (b.stride != stride) {
            b.stride = stride;
            b.capacity = b.stagingSize / stride;
        }
        // When the old batch ended for lack of room, the new one is given space for both together.
        // With capacity 128, 100 vertices pending and a request for 40, 140 exceeds 128, so extra
        // is 100 and the block is sized for 140. The extra is dropped if the sum would pass 16384;
        // the request itself is not cut.
        extra = old + static_cast<uint32_t>(count) > oldCapacity ? old : 0;
        if (extra + static_cast<uint32_t>(count) > static_cast<uint32_t>(GR_D3D_GetMaxBatchVerts()))
            extra = 0;
    }
    uint64_t needed = (static_cast<uint64_t>(b.count) + extra + static_cast<uint32_t>(count)) * b.stride;
    if (needed > b.stagingSize)
        GrowStaging(static_cast<uint32_t>(needed), b.stride);
    // The offset uses the count before this request is added. extra only affects the size of the
    // block and is never counted as vertices.
    uint8_t* out = b.staging + static_cast<size_t>(b.stride) * static_cast<uint32_t>(b.count);
    b.count += count;
    return out;
}

// Gives back the last count vertices of a request that was larger than needed. The count stops at
// 0 and the batch keeps its key, so GR_D3D_Flush has to cope with an open batch that is empty.
void GR_D3D_UnallocVerts(int32_t count)
{
    Batch& b = g_Builder.batch;
    b.count = count >= b.count ? 0 : b.count - count;
}

// Draws the pending batch, then lets the state manager push its pending changes. That order keeps
// the batch under the states it was gathered with. The paths that draw nothing flush the states as
// well, so the changes still take effect for what follows.
void GR_D3D_Flush()
{
    Batch& b = g_Builder.batch;
    host::GpuDevice* device = b.type == -1 ? nullptr : GR_D3D_GetDevice();
    if (device == nullptr) {
        EmptyBatch();
        g_RenderStateManager.FlushStates();
        return;
    }
    if (static_cast<uint32_t>(b.count) > g_BatchStatistics.largestBatch)
        g_BatchStatistics.largestBatch = static_cast<uint32_t>(b.count);
    int32_t type = b.type;
    uint32_t n = static_cast<uint32_t>(b.count);
    if (type == PR_TRIANGLEFAN) {
        // A fan of fewer than three vertices has no triangle to draw.
        type = PR_TRIANGLELIST;
        // A fan of n vertices has n - 2 triangles: 5 vertices become 9.
        n = n < 3 ? 0 : (n - 2) * 3;
    }
    if (n == 0) {
        EmptyBatch();
        g_RenderStateManager.FlushStates();
        return;
    }
    // Uses the expanded count, so the ring record has room for the triangle list and not just for
    // the fan.
    uint32_t bytes = n * b.stride;
    DeviceVertexBuffer* record = ChooseRingRecord(bytes);
    g_Builder.ringCurrent = record;
    // The last argument is true only for a record just created or restarted from an earlier frame.
    // At any other offset, the bytes before it belong to this frame's draws and must be kept.
    auto* mapped =
        static_cast<uint8_t*>(device->MapBuffer(record->buffer, record->fillOffset, bytes, record->fillOffset == 0));
    // This stamp keeps ChooseRingRecord from restarting the record before the next frame.
    record->lastFrame = g_Builder.frame;
    if (mapped != nullptr) {
        if (b.type == PR_TRIANGLEFAN) {
            uint8_t* out = mapped;
            // Writes vertex 0 and then the pair i, i + 1 for each triangle. Five vertices give 0 1
            // 2, 0 2 3 and 0 3 4.
            for (int32_t i = 1; i + 1 < b.count; i++) {
                std::memcpy(out, b.staging, b.stride);
                std::memcpy(out + b.stride, b.staging + static_cast<size_t>(i) * b.stride, 2 * b.stride);
                out += 3 * b.stride;
            }
        } else {
            std::memcpy(mapped, b.staging, bytes);
        }
        device->UnmapBuffer(record->buffer);
    }
    BindBatchTexture(b.texture);
    GR_D3D_DrawPrimitives(type, static_cast<int32_t>(n), record->fillOffset, b.format, record->buffer);
    // Advanced only after the draw, which reads fillOffset as the start of its vertices.
    record->fillOffset += bytes;
    g_BatchStatistics.frameVertices += n;
    g_BatchStatistics.drawCalls++;
    EmptyBatch();
    g_RenderStateManager.FlushStates();
}

void GR_D3D_DrawPrimitives(int32_t type, int32_t count, uint32_t offset, uint32_t format, uint32_t buffer)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    uint32_t stride = VertexFormat_Stride(format);
    if (device == nullptr || count <= 0 || stride == 0)
        return;
    // A current game shader takes precedence; the built-in programs draw only when there is none.
    if (ShaderProgram* custom = Shader_CurrentProgram()) {
        DrawWithProgram(device, custom, type, count, offset, format, buffer, stride);
        return;
    }
    auto [program, layout] = ChooseProgram(device, format);
    if (layout == 0) {
        DebugConsole.Output("Draw failed due to invalid input layout\n");
        return;
    }
    device->SetVertexBuffer(buffer, stride, offset);
    device->SetInputLayout(layout);
    device->SetPrograms(VertexProgram(device, program), PixelProgram(device, program));
    GR_D3D_ApplyState(g_StateObjectCache, true);
    device->Draw(Topology(type), static_cast<uint32_t>(count), 0);
}

void GR_D3D_DrawVertexBuffer(int32_t type, int32_t count, uint32_t offset, uint32_t format, TexturePage* texture,
                             DeviceVertexBuffer* record)
{
    if (record == nullptr)
        return;
    // Vertices requested earlier must reach the device first to keep the drawing order. The
    // texture is bound afterwards because the flush binds the batch's own.
    GR_D3D_Flush();
    BindBatchTexture(texture);
    GR_D3D_DrawPrimitives(type, count, offset, format, record->buffer);
    g_BatchStatistics.drawCalls++;
}

// A failed creation shows as buffer 0, which GR_D3D_UpdateVertexBuffer and
// GR_D3D_ReleaseVertexBuffer test for. Bit 1 of flags asks for a dynamic buffer.
bool GR_D3D_CreateVertexBuffer(DeviceVertexBuffer* record, uint32_t format, uint32_t vertexCount, uint32_t flags)
{
    record->format = format;
    record->stride = VertexFormat_Stride(format);
    record->flags = flags;
    record->size = record->stride * vertexCount;
    host::GpuDevice* device = GR_D3D_GetDevice();
    record->buffer =
        device != nullptr ? device->CreateBuffer(host::GpuBufferKind::Vertex, record->size, (flags & 2) != 0) : 0;
    if (record->buffer == 0)
        GR_D3D_ReportFailure("GpuDevice::CreateBuffer", __LINE__, __FILE__);
    return true;
}

void GR_D3D_UpdateVertexBuffer(DeviceVertexBuffer* record, const void* bytes, uint32_t byteCount)
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    // Writes from the start of the buffer and cuts the data at the record's size.
    if (record->buffer != 0 && device != nullptr)
        device->UpdateBuffer(record->buffer, 0, bytes, byteCount < record->size ? byteCount : record->size);
}

void GR_D3D_ReleaseVertexBuffer(DeviceVertexBuffer* record)
{
    if (host::GpuDevice* device = GR_D3D_GetDevice(); device != nullptr && record->buffer != 0)
        device->ReleaseBuffer(record->buffer);
    // Clearing the handle makes a second release do nothing. The record itself still belongs to
    // the caller.
    record->buffer = 0;
}

bool GR_D3D_IsNativePrimitive(int32_t type)
{
    return type != PR_TRIANGLEFAN;
}

bool GR_D3D_IsVertexBufferValid(const DeviceVertexBuffer*)
{
    return true;
}

void GR_D3D_DrawCurrentDynamicBuffer(int32_t type, int32_t count, uint32_t format)
{
    if (const DeviceVertexBuffer* current = g_Builder.ringCurrent)
        GR_D3D_DrawPrimitives(type, count, current->fillOffset, format, current->buffer);
}

uint32_t DeviceVertexBuffer_ClearPendingFlag(DeviceVertexBuffer* record)
{
    if ((record->flags & 1) != 0) {
        record->flags &= ~1u;
        record->reserved = 0;
    }
    return record->flags;
}

// The elements fill each format without gaps, so its number is also its size in bytes: in format
// 36 the uv starts at 28 and takes 8. The arrays are static, so the returned span stays valid.
std::span<const host::GpuInputElement> GR_D3D_BuiltInElements(uint32_t format)
{
    using host::GpuElementFormat;
    static const host::GpuInputElement FORMAT16[] = {{"POSITION", 0, GpuElementFormat::Float3, 0},
                                                     {"COLOR", 0, GpuElementFormat::UNorm8x4, 12}};
    static const host::GpuInputElement FORMAT24[] = {{"TEXCOORD", 0, GpuElementFormat::Float2, 0},
                                                     {"COLOR", 0, GpuElementFormat::UNorm8x4, 8},
                                                     {"POSITION", 0, GpuElementFormat::Float3, 12}};
    static const host::GpuInputElement FORMAT36[] = {{"POSITION", 0, GpuElementFormat::Float3, 0},
                                                     {"NORMAL", 0, GpuElementFormat::Float3, 12},
                                                     {"COLOR", 0, GpuElementFormat::UNorm8x4, 24},
                                                     {"TEXCOORD", 0, GpuElementFormat::Float2, 28}};
    switch (format) {
    case 16:
        return FORMAT16;
    case 24:
        return FORMAT24;
    case 36:
        return FORMAT36;
    default:
        return {};
    }
}

// Starting needs only the empty state, since programs, layouts and ring records are made at first
// use.
void GR_D3D_InitVertexBuilder()
{
    GR_D3D_ShutdownVertexBuilder();
}

void GR_D3D_ShutdownVertexBuilder()
{
    host::GpuDevice* device = GR_D3D_GetDevice();
    for (DeviceVertexBuffer* record = g_Builder.ringHead; record != nullptr;) {
        // Read before the record is deleted.
        DeviceVertexBuffer* next = record->next;
        GR_D3D_ReleaseVertexBuffer(record);
        delete record;
        record = next;
    }
    g_Builder.ringHead = g_Builder.ringTail = g_Builder.ringCurrent = nullptr;
    g_BatchStatistics.ringRecords = 0;
    g_BatchStatistics.longestRingSearch = 0;
    if (device != nullptr) {
        for (uint32_t layout : {g_Builder.layout16, g_Builder.layout24, g_Builder.layout36})
            if (layout != 0)
                device->ReleaseInputLayout(layout);
        for (int32_t p = 0; p < BP_COUNT; p++) {
            if (g_Builder.vertexPrograms[p] != 0)
                device->ReleaseProgram(g_Builder.vertexPrograms[p]);
            for (uint32_t pixelProgram : g_Builder.pixelPrograms[p])
                if (pixelProgram != 0)
                    device->ReleaseProgram(pixelProgram);
            for (const auto& [id, layout] : g_Builder.layoutCaches[p].layouts)
                if (layout != 0)
                    device->ReleaseInputLayout(layout);
        }
    }
    // The handles are forgotten even without a device to release them on; a nonzero one left here
    // would be taken for a finished program or layout at the next draw.
    for (int32_t p = 0; p < BP_COUNT; p++) {
        g_Builder.vertexPrograms[p] = 0;
        for (uint32_t& pixelProgram : g_Builder.pixelPrograms[p])
            pixelProgram = 0;
        g_Builder.layoutCaches[p].layouts.clear();
    }
    g_Builder.layout16 = g_Builder.layout24 = g_Builder.layout36 = 0;
    EmptyBatch();
    Batch& b = g_Builder.batch;
    std::free(b.staging);
    b.staging = nullptr;
    // A stride of 0 makes the next request recompute the capacity for its own stride.
    b.stagingSize = b.capacity = b.stride = 0;
    b.texture = nullptr;
}

// Vertices still pending are discarded here, so the last batch of the frame has to be flushed
// before this call.
void GR_D3D_BatchNewFrame()
{
    g_Builder.frame++;
    EmptyBatch();
    if (g_BatchStatistics.frameVertices > g_BatchStatistics.peakFrameVertices)
        g_BatchStatistics.peakFrameVertices = g_BatchStatistics.frameVertices;
    g_BatchStatistics.frameVertices = 0;
}

uint64_t GR_D3D_BatchFrameNumber()
{
    return g_Builder.frame;
}

// Clears only the pointer: a pending batch keeps its vertices and is drawn with no texture. It
// also keeps a new page allocated at the same address from matching the old batch's key.
void GR_D3D_ForgetTexture(TexturePage* texture)
{
    if (g_Builder.batch.texture == texture)
        g_Builder.batch.texture = nullptr;
}
