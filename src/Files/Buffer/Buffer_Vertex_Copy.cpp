// The buffer built-ins that copy the vertices of a vertex buffer into a buffer.
#include "Files/Buffer/Buffer_Vertex.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"

#include <algorithm>
#include <cstring>

namespace {
struct VertexSource {
    Buffer_Vertex* record;
    int32_t vertexSize;
};

// Checks shared by the three built-ins; a null record means an error was raised.
VertexSource CheckedSource(int32_t id, const char* missing, const char* frozen, const char* empty)
{
    Buffer_Vertex* record = VertexBuffer_Get(id);
    if (record == nullptr) {
        KKErrorText(missing);
        return {};
    }
    if (record->m_Frozen) {
        KKErrorText(frozen);
        return {};
    }
    if (record->m_VertexCount == 0 || record->m_Format == -1) {
        KKErrorText(empty);
        return {};
    }
    return {record, VertexFormat_ByteSize(record->m_Format)};
}

bool AlignmentOk(int32_t alignment, const char* message)
{
    if (alignment >= 1 && alignment <= 1024)
        return true;
    KKErrorText(message);
    return false;
}

// A new buffer holding count vertices from first; -1 (with the error raised) when it cannot be made.
int32_t BufferFromVertices(const VertexSource& source, int32_t kind, int32_t alignment, int32_t first, int32_t count)
{
    const int64_t n = static_cast<int64_t>(count) * source.vertexSize;
    const int64_t start = static_cast<int64_t>(first) * source.vertexSize;
    if (n > INT32_MAX || start + n > source.record->m_Capacity) {
        KKError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    const int32_t id = CreateBuffer(static_cast<int32_t>(n), kind, alignment);
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        KKError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return id;
    }
    if (n > 0)
        CopyMemoryToBuffer(buffer, source.record->m_pData + start, static_cast<int32_t>(n), 0, -1, 0, false, false,
                           false);
    return id;
}

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const VertexSource source =
        CheckedSource(KKGetInt32(args, 0), "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
                      "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
                      "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    const int32_t alignment = KKGetInt32(args, 2);
    if (source.record == nullptr || !AlignmentOk(alignment, "buffer_create_from_vertex_buffer: Illegal alignment size"))
        return;
    if (source.vertexSize < 1) {
        KKError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    RValue_SetNumber(result,
                     BufferFromVertices(source, KKGetInt32(args, 1), alignment, 0, source.record->m_VertexCount));
}

void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    const VertexSource source = CheckedSource(
        KKGetInt32(args, 0), "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.");
    const int32_t alignment = KKGetInt32(args, 2);
    if (source.record == nullptr ||
        !AlignmentOk(alignment, "buffer_create_from_vertex_buffer_ext: Illegal alignment size"))
        return;
    const int32_t first = KKGetInt32(args, 3);
    int32_t count = KKGetInt32(args, 4);
    if (count <= 0) {
        KKError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
        return;
    }
    if (first < 0 || first >= source.record->m_VertexCount) {
        KKError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
        return;
    }
    count = std::min(count, source.record->m_VertexCount - first);
    if (source.vertexSize < 1) {
        KKError("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
        return;
    }
    RValue_SetNumber(result, BufferFromVertices(source, KKGetInt32(args, 1), alignment, first, count));
}

void F_BufferCopyFromVertexBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const VertexSource source =
        CheckedSource(KKGetInt32(args, 0), "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                      "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                      "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.");
    if (source.record == nullptr)
        return;
    const int32_t first = KKGetInt32(args, 1);
    int32_t count = KKGetInt32(args, 2);
    if (count <= 0) {
        KKError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
        return;
    }
    if (first < 0 || first >= source.record->m_VertexCount) {
        KKError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
        return;
    }
    count = std::min(count, source.record->m_VertexCount - first);
    if (source.vertexSize < 1) {
        KKError("buffer_copy_from_vertex_buffer: vertex format is invalid.");
        return;
    }
    IBuffer* dest = GetIBuffer(KKGetInt32(args, 3));
    if (dest == nullptr) {
        KKError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    // The vertices must lie inside the record's block.
    const int64_t s = source.vertexSize;
    const int64_t total = std::min<int64_t>(s * source.record->m_VertexCount, source.record->m_Capacity);
    if (total > INT32_MAX || s * first >= total)
        return;
    CopyMemoryToBuffer(dest, source.record->m_pData, static_cast<int32_t>(total), static_cast<int32_t>(s * first),
                       static_cast<int32_t>(std::min<int64_t>(s * count, INT32_MAX)), KKGetInt32(args, 4),
                       dest->m_Kind == BUFFER_GROW || dest->m_Size == 0, dest->m_Kind == BUFFER_WRAP, false);
}
} // namespace

void Buffer_AddVertexFunctions()
{
    Function_Add("buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5);
    Function_Add("buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5);
}
