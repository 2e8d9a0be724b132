#pragma once
// The vertex-buffer record and its table (an id is the slot index), and the buffer built-ins that
// copy vertex data into buffers.

#include <cstdint>

struct Buffer_Vertex {
    Buffer_Vertex() = default;
    Buffer_Vertex(const Buffer_Vertex&) = delete;
    Buffer_Vertex& operator=(const Buffer_Vertex&) = delete;
    // Frees the vertex bytes and the device copy.
    ~Buffer_Vertex();

    uint8_t* m_pData = nullptr; // tracked block, zero-filled at creation
    uint32_t m_Capacity = 0;    // bytes of the block
    int32_t m_VertexCount = 0;  // vertices written so far
    bool m_Frozen = false;      // frozen into a device copy
    int32_t m_Format = -1;      // vertex format id, -1 for none
    int32_t m_PendingFormat = -1;
    void* m_pDeviceCopy = nullptr;
};

// A new record with a zero-filled block of size bytes in the lowest empty slot of the table (32
// slots, then doubling); returns its id.
int32_t CreateBufferVertex(uint32_t size);
// The record of the id, or null for an id outside the table or an empty slot.
Buffer_Vertex* VertexBuffer_Get(int32_t id);
// Destroys the record of the id and empties its slot.
void VertexBuffer_Delete(int32_t id);
// Destroys every record (game end).
void VertexBuffer_FreeAll();
// Bytes per vertex of a vertex format, -1 for an unknown format.
int32_t VertexFormat_ByteSize(int32_t format);

// Registers buffer_create_from_vertex_buffer(_ext) and buffer_copy_from_vertex_buffer.
void Buffer_AddVertexFunctions();
// The vertex_* family of the graphics device.
void InitVertexBufferFunctions();
