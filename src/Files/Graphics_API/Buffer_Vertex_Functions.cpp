/*
 * Carries a vertex buffer through its life for scripts: creation, vertex_begin, the writers,
 * vertex_end, an optional freeze, submission and deletion. The state lives in the Buffer_Vertex
 * record, which each call looks up again by id. m_BuildingFormat is set while vertices are being
 * written, and vertex_end moves it to m_Format, which submission requires. An unfrozen buffer is
 * copied into the batcher on each submit, while a frozen one is drawn from its device copy. The
 * two from-buffer built-ins skip the builder and fill in a record that is finished at once.
 */
#include "Files/Graphics_API/Buffer_Vertex_Functions.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Buffer_Vertex.h"
#include "Files/Graphics_API/Buffer_Vertex_Writers.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {
// Floor for sizes that come from a script or from source data, so a request for 0 or 100 bytes
// still gets a block of 256.
constexpr uint32_t MIN_CREATED_BYTES = 256;

// The texture of vertex_submit's third argument: a texture id draws with its page; -1 draws
// untextured, and so does any other value, since an address from a script is never trusted as a
// texture-page entry.
TexturePage* SubmitTexture(const RValue* args)
{
    // The id is read as 64 bits and range-checked before the cast. Cast first, 4294967297 would
    // become 1 and draw with an unrelated texture.
    const int64_t id = KKGetPtrOrInt(args, 2);
    if (id < 0 || id > INT32_MAX || !GR_Texture_Exists(static_cast<int32_t>(id)))
        return nullptr;
    return GR_Texture_GetTexture(static_cast<int32_t>(id));
}

// Copies the vertices into the batcher, in chunks that fit one batch when there are too many.
void SubmitThroughBatcher(const Buffer_Vertex& record, const VertexFormat& format, int32_t type, TexturePage* texture)
{
    // Used as a divisor below. Submit has already refused formats without position and colour, so
    // a format with no elements does not get here.
    const uint32_t stride = format.stride;
    // Only vertices that lie wholly inside the block are drawn.
    const uint64_t count =
        std::min<uint64_t>(static_cast<uint32_t>(std::max(record.m_VertexCount, 0)), record.m_Capacity / stride);
    // With a stride of 24, a block of 256 bytes holds 10 whole vertices, so a larger m_VertexCount
    // is cut to 10. A negative count was raised to 0 and ends here too.
    if (count == 0)
        return;
    const uint8_t* bytes = record.m_pData;
    // Both limits are exclusive: a draw that reaches either one takes the chunked path below. The
    // byte product is formed in 64 bits, so it cannot wrap and pass as small.
    if (count * stride < static_cast<uint64_t>(GR_D3D_GetMaxBatchBytes()) &&
        count < static_cast<uint64_t>(GR_D3D_GetMaxBatchVerts())) {
        std::memcpy(GR_D3D_AllocVerts(type, texture, format.id, static_cast<int32_t>(count)), bytes, count * stride);
        return;
    }
    // Vertices per primitive for the list types. Strips and fans keep 0, because their primitives
    // share vertices and a plain cut between two batches would lose the ones that span it.
    uint32_t unit = 0;
    if (type == PR_POINTLIST)
        unit = 1;
    else if (type == PR_LINELIST)
        unit = 2;
    else if (type == PR_TRIANGLELIST)
        unit = 3;
    if (unit == 0) {
        // An oversized strip or fan is left undrawn with a console line; the script goes on
        // without a run-time error.
        DebugConsole.Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    // The chunk is the largest vertex count that meets both batch limits, rounded down to whole
    // primitives so that no line or triangle is torn across two batches. A limit of 1000 vertices
    // gives 999 for triangles.
    uint64_t chunk = std::min<uint64_t>(GR_D3D_GetMaxBatchBytes() / stride, GR_D3D_GetMaxBatchVerts());
    chunk -= chunk % unit;
    // A chunk of 0 would leave the loop below without progress, so it would not end.
    if (chunk == 0)
        return;
    for (uint64_t first = 0; first < count; first += chunk) {
        // The last chunk takes whatever is left: 2500 vertices in chunks of 999 go out as 999, 999
        // and 502.
        const uint64_t n = std::min(chunk, count - first);
        std::memcpy(GR_D3D_AllocVerts(type, texture, format.id, static_cast<int32_t>(n)), bytes + first * stride,
                    n * stride);
    }
}

// The common part of both forms of vertex_submit, after their checks.
// A frozen buffer is checked like any other, so that the device never reads its copy through a
// layout that does not fit it.
void Submit(Buffer_Vertex* record, int32_t type, TexturePage* texture)
{
    // The record holds just the format's id, so the format is looked up at each submit; it may be
    // gone since vertex_end.
    const VertexFormat* format = VertexFormat_Find(record->m_Format);
    if (format == nullptr) {
        KKError("vertex_submit: vertex format invalid");
        return;
    }
    if (!VertexFormat_HasPositionColour(format->usageMask)) {
        KKError("vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
                "position and colour)");
        return;
    }
    if (!record->m_Frozen) {
        SubmitThroughBatcher(*record, *format, type, texture);
        return;
    }
    // The device copy is missing after VertexBuffer_ReleaseDeviceCopies, and freezing again
    // rebuilds it from the bytes the record kept. If that fails, this draw is skipped without an
    // error and the next submit tries again.
    if (record->m_pDeviceCopy == nullptr && VertexBuffer_Freeze(record) != 0)
        return;
    GR_D3D_DrawVertexBuffer(type, record->m_VertexCount, 0, format->id, texture, record->m_pDeviceCopy);
}

// The checks of vertex_submit; the fast form skips only the argument count, so that no call of it
// draws from a buffer that is not there or not finished.
Buffer_Vertex* SubmitRecord(const RValue* args, int32_t* type)
{
    Buffer_Vertex* record = VertexBuffer_Get(KKGetInt32(args, 0));
    if (record == nullptr) {
        KKError("vertex_submit: Illegal vertex buffer specified.");
        return nullptr;
    }
    // m_Format gets its value from vertex_end or from FinishedFromBytes; a new record starts with
    // none.
    if (record->m_Format == VERTEX_FORMAT_NONE) {
        KKError("vertex_submit: Must finish with vertex_end() before submitting.");
        return nullptr;
    }
    *type = KKGetInt32(args, 1);
    // The range test leans on the order of the PR_ constants. The upper bound is lower for a
    // frozen buffer, so a triangle fan is accepted from an unfrozen buffer and refused from a
    // frozen one.
    if (*type < PR_POINTLIST || *type > (record->m_Frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN)) {
        KKError("vertex_submit: Primitive type error.");
        return nullptr;
    }
    return record;
}

// The checks of vertex_freeze, which the fast form shares: a frozen or unfinished buffer cannot be
// frozen (again).
void Freeze(RValue* result, const RValue* args)
{
    Buffer_Vertex* record = VertexBuffer_Get(KKGetInt32(args, 0));
    if (record == nullptr || record->m_Frozen) {
        KKError("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // The building format stays set from vertex_begin to vertex_end, so it tells that the contents
    // may still change and must not be copied to the device yet.
    if (record->m_BuildingFormat != VERTEX_FORMAT_NONE) {
        KKError("vertex_freeze: must end the vertex builder first");
        return;
    }
    // Replaces the -1 that both callers store beforehand; on the error paths above that -1 is what
    // the script gets.
    RValue_SetNumber(result, VertexBuffer_Freeze(record));
}

// A finished vertex buffer of the format holding count vertices of bytes; -1 when none can be made.
int32_t FinishedFromBytes(const char* function, const VertexFormat& format, uint32_t byteCount, int32_t vertexCount,
                          const std::function<void(uint8_t*)>& fill)
{
    // The block can be larger than the contents: 40 bytes of vertices get a 256-byte block whose
    // tail stays zero, and m_WritePosition keeps the true length.
    const int32_t id = CreateBufferVertex(std::max(byteCount, MIN_CREATED_BYTES));
    Buffer_Vertex* record = VertexBuffer_Get(id);
    if (record == nullptr || record->m_pData == nullptr) {
        KKError("%s: could not create vertex buffer", function);
        // Gives back the slot when a record exists but has no block. For an id that names no
        // record the call just returns false.
        VertexBuffer_Delete(id);
        return -1;
    }
    // The callback gets the bare block without its size, so it must write no more than byteCount
    // bytes.
    fill(record->m_pData);
    // From here the record is put into the state that a completed build leaves: a finished format
    // and no build in progress. It can be submitted or frozen straight away.
    record->m_Reserved = 0;
    record->m_VertexCount = vertexCount;
    record->m_WritePosition = byteCount;
    record->m_Format = static_cast<int32_t>(format.id);
    record->m_BuildingFormat = VERTEX_FORMAT_NONE;
    record->m_ElementsPerVertex = static_cast<uint32_t>(format.elementCount);
    return id;
}

// The data buffer and the format of the two from-buffer built-ins, after the count of their
// arguments; false when an error was raised.
bool FromBufferSources(const char* function, int32_t argc, int32_t wanted, const RValue* args, IBuffer** buffer,
                       const VertexFormat** format)
{
    // The count comes first because the reads below index into args.
    if (argc != wanted) {
        KKError("%s: Illegal argument count", function);
        return false;
    }
    *buffer = GetIBuffer(KKGetInt32(args, 0));
    if (*buffer == nullptr) {
        KKError("%s: specified buffer doesn't exists", function);
        return false;
    }
    *format = VertexFormat_Find(KKGetInt32(args, 1));
    if (*format == nullptr) {
        KKError("%s: specified vertex format doesn't exist", function);
        return false;
    }
    return true;
}
} // namespace

void F_VertexCreateBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    if (argc != 0) {
        KKError("vertex_create_buffer: Illegal argument count");
        return;
    }
    // A starting size; the writers enlarge the block through VertexBuffer_Reserve when a vertex no
    // longer fits.
    RValue_SetNumber(result, CreateBufferVertex(32768));
}

void F_VertexCreateBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, CreateBufferVertex(std::max(KKGetUint32(args, 0), MIN_CREATED_BYTES)));
}

void F_VertexDeleteBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The result is -1 on every path, success included; a failed delete shows itself through the
    // error.
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    // The batcher may still hold the buffer's format in its pending batch; the bytes were copied.
    if (!VertexBuffer_Delete(KKGetInt32(args, 0)))
        KKError("vertex_delete_buffer: Invalid vertex buffer specified");
}

void F_VertexBegin(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    VertexBuffer_Begin(KKGetInt32(args, 0), KKGetInt32(args, 1));
}

void F_VertexEnd(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Buffer_Vertex* record = VertexBuffer_Get(KKGetInt32(args, 0));
    if (record == nullptr || record->m_Frozen) {
        KKError("Illegal vertex buffer specified.");
        return;
    }
    // A non-zero mask means that a validating writer has begun a vertex and not filled all its
    // elements. Such a vertex is not in m_VertexCount yet.
    if (record->m_WrittenMask != 0) {
        KKError("Must finish writing vertex before end.");
        return;
    }
    // Handing the format over is what lets vertex_submit accept the buffer. Clearing the building
    // format makes the writers refuse further elements until the next vertex_begin.
    record->m_Format = record->m_BuildingFormat;
    record->m_BuildingFormat = VERTEX_FORMAT_NONE;
}

void F_VertexSubmit(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Submit reports nothing back, so a buffer that was drawn returns -1 as well.
    RValue_SetNumber(result, -1.0);
    if (argc != 3) {
        KKError("vertex_submit: Illegal argument count");
        return;
    }
    int32_t type = 0;
    if (Buffer_Vertex* record = SubmitRecord(args, &type))
        Submit(record, type, SubmitTexture(args));
}

void F_VertexFreeze(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKError("vertex_freeze: Illegal argument count");
        return;
    }
    Freeze(result, args);
}

void F_VertexGetNumber(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, 0.0);
    if (argc != 1) {
        KKError("vertex_get_number: Illegal argument count");
        return;
    }
    const Buffer_Vertex* record = VertexBuffer_Get(KKGetInt32(args, 0));
    if (record == nullptr) {
        KKError("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    // During a build this is the number of vertices completed so far, since vertex_begin sets it
    // back to 0.
    RValue_SetNumber(result, record->m_VertexCount);
}

void F_VertexGetBufferSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const Buffer_Vertex* record = VertexBuffer_Get(KKGetInt32(args, 0));
    if (record == nullptr) {
        KKError("Vertex Buffer index is out of range");
        return;
    }
    // This is the size of the allocated block, not of the vertices in it, so an empty buffer
    // reports its whole allocation.
    RValue_SetNumber(result, record->m_Capacity);
}

void F_VertexCreateBufferFromBuffer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const char* name = "vertex_create_buffer_from_buffer";
    RValue_SetNumber(result, -1.0);
    IBuffer* buffer = nullptr;
    const VertexFormat* format = nullptr;
    if (!FromBufferSources(name, argc, 2, args, &buffer, &format))
        return;
    const auto used = static_cast<uint32_t>(std::clamp(buffer->m_UsedSize, 0, buffer->m_Size));
    // A partial vertex at the end is copied but not counted: 100 bytes at a stride of 24 make 4
    // vertices with 4 bytes left over. The test for 0 keeps an empty format from dividing by zero.
    const int32_t count = format->stride == 0 ? 0 : static_cast<int32_t>(used / format->stride);
    // The callback runs before FinishedFromBytes returns, so the captured buffer pointer is not
    // kept beyond this call.
    RValue_SetNumber(result, FinishedFromBytes(name, *format, used, count, [buffer, used](uint8_t* out) {
                         if (used > 0)
                             std::memcpy(out, buffer->m_pData, used);
                     }));
}

void F_VertexCreateBufferFromBufferExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    constexpr const char* name = "vertex_create_buffer_from_buffer_ext";
    RValue_SetNumber(result, -1.0);
    IBuffer* buffer = nullptr;
    const VertexFormat* format = nullptr;
    if (!FromBufferSources(name, argc, 4, args, &buffer, &format))
        return;
    // The offset is in bytes, while the count is in vertices.
    const int32_t offset = KKGetInt32(args, 2);
    const int32_t count = KKGetInt32(args, 3);
    // Widened before multiplying: 200,000,000 vertices of 24 bytes are 4,800,000,000 bytes, which
    // would wrap in 32 bits and slip past the checks below.
    const int64_t bytes = static_cast<int64_t>(count) * format->stride;
    // With 100 bytes of data, reading 24 bytes from offset 80 ends at 104 and is refused, but a
    // wrap buffer may do it. Wrapping still needs at least one byte to read from.
    const bool wraps = buffer->m_Kind == BUFFER_WRAP;
    // The range must lie in the data buffer; only a wrap buffer is read round its end.
    if (count < 0 || bytes > INT32_MAX || (bytes > 0 && buffer->m_Size < 1) ||
        (!wraps && (offset < 0 || offset + bytes > buffer->m_Size))) {
        KKError("%s: specified range is outside the buffer", name);
        return;
    }
    const auto n = static_cast<uint32_t>(bytes);
    RValue_SetNumber(result, FinishedFromBytes(name, *format, n, count, [buffer, offset, n, wraps](uint8_t* out) {
                         if (n > 0)
                             CopyMemoryToMemory(out, static_cast<int32_t>(n), buffer->m_pData, buffer->m_Size, offset,
                                                static_cast<int32_t>(n), 0, false, wraps);
                     }));
}

// Reads three arguments without counting them, so the caller must supply them all.
void F_VertexSubmitFast(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    int32_t type = 0;
    if (Buffer_Vertex* record = SubmitRecord(args, &type))
        Submit(record, type, SubmitTexture(args));
}

void F_VertexFreezeFast(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    Freeze(result, args);
}

void VertexBuffer_Begin(int32_t index, int32_t formatId)
{
    Buffer_Vertex* record = VertexBuffer_Get(index);
    if (record == nullptr || record->m_Frozen) {
        KKError("Illegal vertex buffer specified");
        return;
    }
    // The format is checked before the record is touched, so a failed begin leaves the earlier
    // contents and counts as they were.
    const VertexFormat* format = VertexFormat_Find(formatId);
    if (format == nullptr) {
        KKError("Illegal vertex format specified");
        return;
    }
    // Clears the progress of both writer families: the mask of the validating writers and the
    // element index of the fast ones. The block keeps its size, so a buffer rebuilt each frame
    // reuses the room it has grown to.
    record->m_WrittenMask = 0;
    record->m_BuildingFormat = formatId;
    record->m_Reserved = 0;
    record->m_WritePosition = 0;
    record->m_VertexCount = 0;
    record->m_ElementIndex = 0;
    record->m_ElementsPerVertex = static_cast<uint32_t>(format->elementCount);
}
