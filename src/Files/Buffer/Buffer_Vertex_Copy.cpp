/*
 * Copies a range of vertices out of a vertex buffer, into a new buffer or into an existing one.
 * The entry points first fill a BufferVertexSource through the graphics hook and refuse a source
 * that is missing, frozen or empty. They then turn vertex numbers into byte ranges in 64-bit
 * arithmetic and check them against the source's capacity. Both create functions end in
 * BufferFromVertices, while the copy function passes its range straight to CopyMemoryToBuffer with
 * flags taken from the destination's kind.
 */
#include "Files/Buffer/Buffer_Vertex_Copy.h"

#include "Files/Buffer/Buffer_GraphicsHooks.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"

#include <algorithm>
#include <cstring>

namespace {
// Checks shared by the three built-ins; false when an error was raised.
bool CheckedSource(int32_t id, BufferVertexSource* source, const char* missing, const char* frozen, const char* empty)
{
    const BufferGraphicsHooks& graphics = g_BufferGraphicsHooks;
    // An unset hook counts as a missing vertex buffer. The source fields may be read only after
    // this call has succeeded.
    if (graphics.vertexBuffer == nullptr || !graphics.vertexBuffer(id, source)) {
        KKErrorText(missing);
        return false;
    }
    // Frozen is tested before empty, so a source that is both reports the frozen message.
    if (source->frozen) {
        KKErrorText(frozen);
        return false;
    }
    if (source->vertexCount == 0 || source->format == -1) {
        KKErrorText(empty);
        return false;
    }
    return true;
}

// Passes 1 to 1024 inclusive without asking for a power of two; the IBuffer constructor rounds up.
bool AlignmentOk(int32_t alignment, const char* message)
{
    if (alignment >= 1 && alignment <= 1024)
        return true;
    KKErrorText(message);
    return false;
}

// A new buffer holding count vertices from first; -1 (with the error raised) when it cannot be made.
int32_t BufferFromVertices(const BufferVertexSource& source, int32_t kind, int32_t alignment, int32_t first,
                           int32_t count)
{
    const int64_t n = static_cast<int64_t>(count) * source.vertexSize;
    const int64_t start = static_cast<int64_t>(first) * source.vertexSize;
    // The range must end inside the vertex block: with 12-byte vertices, first 2 and count 3 give
    // start 24 and n 36, so the capacity must be at least 60.
    if (n > INT32_MAX || start + n > source.capacity) {
        KKError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    const int32_t id = CreateBuffer(static_cast<int32_t>(n), kind, alignment);
    IBuffer* buffer = GetIBuffer(id);
    if (buffer == nullptr) {
        KKError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return id;
    }
    // The copy runs from offset 0 with length -1, the whole source slice. Growth and wrapping are
    // off because the buffer was requested with exactly n bytes.
    if (n > 0)
        CopyMemoryToBuffer(buffer, source.bytes + start, static_cast<int32_t>(n), 0, -1, 0, false, false, false);
    return id;
}
} // namespace

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set before any check, so every early return leaves -1 as the result.
    RValue_SetNumber(result, -1.0);
    BufferVertexSource source;
    const bool found = CheckedSource(KKGetInt32(args, 0), &source,
                                     "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
                                     "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
                                     "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    const int32_t alignment = KKGetInt32(args, 2);
    // The short circuit skips the alignment check after a source error, so one call does not raise
    // both.
    if (!found || !AlignmentOk(alignment, "buffer_create_from_vertex_buffer: Illegal alignment size"))
        return;
    if (source.vertexSize < 1) {
        KKError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    RValue_SetNumber(result, BufferFromVertices(source, KKGetInt32(args, 1), alignment, 0, source.vertexCount));
}

void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    BufferVertexSource source;
    const bool found = CheckedSource(
        KKGetInt32(args, 0), &source, "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
        "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.");
    const int32_t alignment = KKGetInt32(args, 2);
    if (!found || !AlignmentOk(alignment, "buffer_create_from_vertex_buffer_ext: Illegal alignment size"))
        return;
    const int32_t first = KKGetInt32(args, 3);
    int32_t count = KKGetInt32(args, 4);
    if (count <= 0) {
        KKError("buffer_create_from_vertex_buffer_ext: Specified number of verts invalid.");
        return;
    }
    // Once this passes, vertexCount - first is at least 1, so the clamp below cannot give an empty
    // range.
    if (first < 0 || first >= source.vertexCount) {
        KKError("buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
        return;
    }
    // A count that runs past the last vertex is shortened, not refused: with 10 vertices, first 8
    // and count 5 copy 2.
    count = std::min(count, source.vertexCount - first);
    if (source.vertexSize < 1) {
        KKError("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
        return;
    }
    RValue_SetNumber(result, BufferFromVertices(source, KKGetInt32(args, 1), alignment, first, count));
}

void F_BufferCopyFromVertexBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    BufferVertexSource source;
    if (!CheckedSource(KKGetInt32(args, 0), &source, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                       "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                       "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."))
        return;
    const int32_t first = KKGetInt32(args, 1);
    int32_t count = KKGetInt32(args, 2);
    if (count <= 0) {
        KKError("buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
        return;
    }
    if (first < 0 || first >= source.vertexCount) {
        KKError("buffer_copy_from_vertex_buffer: Specified start vertex out of range.");
        return;
    }
    // Same shortening as in the create function with a range; the count and start checks above
    // must come first.
    count = std::min(count, source.vertexCount - first);
    if (source.vertexSize < 1) {
        KKError("buffer_copy_from_vertex_buffer: vertex format is invalid.");
        return;
    }
    IBuffer* dest = GetIBuffer(KKGetInt32(args, 3));
    if (dest == nullptr) {
        KKError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    // The vertices must lie inside the vertex block.
    const int64_t s = source.vertexSize;
    // The readable source is the smaller of the written vertices and the block: 10 vertices of 12
    // bytes in a 100-byte block give 100, not 120.
    const int64_t total = std::min<int64_t>(s * source.vertexCount, source.capacity);
    // A total beyond 32 bits, or a start at or past the readable end, copies nothing and raises no
    // error.
    if (total > INT32_MAX || s * first >= total)
        return;
    // Growth is allowed for a grow buffer and also for a destination of any kind whose size is 0.
    // Only a wrap destination wraps, and the source never does.
    CopyMemoryToBuffer(dest, source.bytes, static_cast<int32_t>(total), static_cast<int32_t>(s * first),
                       static_cast<int32_t>(std::min<int64_t>(s * count, INT32_MAX)), KKGetInt32(args, 4),
                       dest->m_Kind == BUFFER_GROW || dest->m_Size == 0, dest->m_Kind == BUFFER_WRAP, false);
}
