#pragma once
// The vertex-buffer record and its table (an id is the slot index): the bytes that scripts build
// with the vertex builder, the builder's running state, and the device copy made by freezing.

#include <cstdint>

struct DeviceVertexBuffer;

constexpr int32_t VERTEX_FORMAT_NONE = -1;

struct Buffer_Vertex {
    Buffer_Vertex() = default;
    Buffer_Vertex(const Buffer_Vertex&) = delete;
    Buffer_Vertex& operator=(const Buffer_Vertex&) = delete;
    // Frees the vertex bytes and the device copy.
    ~Buffer_Vertex();

    // The vertex bytes (tracked block, zero-filled at creation). A frozen buffer keeps them so that
    // its device copy can be made again after the device was lost.
    uint8_t* m_pData = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Reserved = 0;
    // Bytes written: whole vertices for the validating writers, every element for the fast ones.
    uint32_t m_WritePosition = 0;
    uint32_t m_ElementIndex = 0; // fast writers: elements written of the current vertex
    uint32_t m_ElementsPerVertex = 0;
    uint32_t m_WrittenMask = 0;   // validating writers: element bits of the current vertex
    int32_t m_VertexCount = 0;    // complete vertices
    uint32_t m_PendingDelete = 0; // sweeps left before the record goes; 0: not pending
    bool m_Frozen = false;
    int32_t m_BuildingFormat = VERTEX_FORMAT_NONE; // between vertex_begin and vertex_end
    int32_t m_Format = VERTEX_FORMAT_NONE;         // of the finished contents
    DeviceVertexBuffer* m_pDeviceCopy = nullptr;
};

// A new record with a zero-filled block of size bytes in the lowest empty slot of the table (32
// slots, then doubling); returns its id.
int32_t CreateBufferVertex(uint32_t size);
// The record of the id, or null for an id outside the table or an empty slot.
Buffer_Vertex* VertexBuffer_Get(int32_t id);
// Destroys the record of the id and empties its slot; false when the id names no record.
bool VertexBuffer_Delete(int32_t id);
// Destroys every record (game end).
void VertexBuffer_FreeAll();
// Counts down every pending delete; a record whose count reaches 0 is destroyed and its slot emptied.
void VertexBuffer_SweepPendingDeletes();
// Makes the device copy of the finished contents: 0, or -1 when no device buffer can be made
// (the buffer then stays unfrozen).
int32_t VertexBuffer_Freeze(Buffer_Vertex* record);
// Releases every device copy (the device stops); frozen buffers make theirs again when drawn.
void VertexBuffer_ReleaseDeviceCopies();
// Grows the block by the growth rule when fewer than need bytes are left after the write
// position; false when the block would pass the largest size a buffer may have.
bool VertexBuffer_Reserve(Buffer_Vertex* record, uint32_t need);
// Bytes per vertex of a vertex format, -1 for an unknown format.
int32_t VertexFormat_ByteSize(int32_t format);

// Engine-side writers for native code: vertex_begin's checks, then the fast writers' appending
// without their checks beyond the block's bounds and the format's next element; an index outside
// the table is ignored.
void VertexBuffer_Begin(int32_t index, int32_t format);
void VertexBuffer_WriteArgb(int32_t index, uint32_t argb);
void VertexBuffer_WriteColour(int32_t index, uint32_t colour, double alpha);
void VertexBuffer_WriteFloat1(int32_t index, float a);
void VertexBuffer_WriteFloat2(int32_t index, float a, float b);
void VertexBuffer_WriteFloat3(int32_t index, float a, float b, float c);
void VertexBuffer_WriteFloat4(int32_t index, float a, float b, float c, float d);
void VertexBuffer_WriteNormal(int32_t index, float x, float y, float z);
void VertexBuffer_WritePosition(int32_t index, float x, float y);
void VertexBuffer_WritePosition3D(int32_t index, float x, float y, float z);
void VertexBuffer_WriteTexcoord(int32_t index, float u, float v);
void VertexBuffer_WriteUbyte4(int32_t index, const uint8_t bytes[4]);
