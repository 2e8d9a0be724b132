/*
 * Keeps vertex buffers in a growing table whose index is the id given out. Each record owns a
 * block of vertex bytes and, once frozen, a device copy made from it. Writers call
 * VertexBuffer_Reserve before adding bytes, and VertexBuffer_Freeze uploads what was written.
 * Deletion is either immediate or counted down by repeated sweeps, and a freed id is used again
 * for a later buffer.
 */
#include "Files/Graphics_API/Buffer_Vertex.h"

#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
Buffer_Vertex** g_ppVertexBuffers = nullptr;
int32_t g_VertexBufferCount = 0;

// The largest block a vertex buffer may grow to: its byte positions stay within int32.
constexpr uint64_t MAX_VERTEX_BUFFER_BYTES = 0x7FFFFFFF;

void ReleaseDeviceCopy(Buffer_Vertex* record)
{
    // Clearing the pointer at the end makes a second call do nothing; the destructor, refreezing
    // and the release of all copies share this path.
    if (record->m_pDeviceCopy == nullptr)
        return;
    GR_D3D_ReleaseVertexBuffer(record->m_pDeviceCopy);
    delete record->m_pDeviceCopy;
    record->m_pDeviceCopy = nullptr;
}
} // namespace

Buffer_Vertex::~Buffer_Vertex()
{
    MemoryManager::Free(m_pData);
    m_pData = nullptr;
    ReleaseDeviceCopy(this);
}

int32_t CreateBufferVertex(uint32_t size)
{
    int32_t slot = -1;
    for (int32_t i = 0; i < g_VertexBufferCount && slot < 0; ++i) {
        if (g_ppVertexBuffers[i] == nullptr)
            slot = i;
    }
    if (slot < 0) {
        const int32_t oldCount = g_VertexBufferCount;
        // The table starts at 32 entries and doubles from there, and the first new entry becomes
        // the slot.
        const int32_t newCount = oldCount == 0 ? 32 : oldCount * 2;
        auto** table = static_cast<Buffer_Vertex**>(MemoryManager::ReAlloc(
            g_ppVertexBuffers, sizeof(Buffer_Vertex*) * static_cast<uint64_t>(newCount), __FILE__, __LINE__));
        // The new half must read as null, since null is what marks a free slot. Only the table
        // moves, so record pointers stay valid.
        std::memset(table + oldCount, 0, sizeof(Buffer_Vertex*) * static_cast<size_t>(newCount - oldCount));
        g_ppVertexBuffers = table;
        g_VertexBufferCount = newCount;
        slot = oldCount;
    }
    auto* record = new Buffer_Vertex();
    // A block that cannot be had (or is past the largest size) leaves the record empty: it grows
    // when written.
    if (size <= MAX_VERTEX_BUFFER_BYTES)
        record->m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(size, "Buffer_Vertex", __LINE__, true));
    record->m_Capacity = record->m_pData != nullptr ? size : 0;
    g_ppVertexBuffers[slot] = record;
    return slot;
}

Buffer_Vertex* VertexBuffer_Get(int32_t id)
{
    if (id < 0 || id >= g_VertexBufferCount)
        return nullptr;
    return g_ppVertexBuffers[id];
}

bool VertexBuffer_Delete(int32_t id)
{
    Buffer_Vertex* record = VertexBuffer_Get(id);
    if (record == nullptr)
        return false;
    // The slot is emptied first, so the id no longer finds the record while it is being destroyed.
    g_ppVertexBuffers[id] = nullptr;
    delete record;
    return true;
}

void VertexBuffer_FreeAll()
{
    for (int32_t i = 0; i < g_VertexBufferCount; ++i)
        VertexBuffer_Delete(i);
}

void VertexBuffer_SweepPendingDeletes()
{
    for (int32_t i = 0; i < g_VertexBufferCount; ++i) {
        Buffer_Vertex* record = g_ppVertexBuffers[i];
        // 0 means no deletion was asked for. A value of 2 survives one sweep and is deleted by the
        // next.
        if (record != nullptr && record->m_PendingDelete != 0 && --record->m_PendingDelete == 0)
            VertexBuffer_Delete(i);
    }
}

int32_t VertexBuffer_Freeze(Buffer_Vertex* record)
{
    ReleaseDeviceCopy(record);
    auto* copy = new DeviceVertexBuffer();
    GR_D3D_CreateVertexBuffer(copy, static_cast<uint32_t>(record->m_Format),
                              static_cast<uint32_t>(record->m_VertexCount), 0);
    // On failure the record is left without a device copy, as the old one is already released, and
    // m_Frozen keeps its value.
    if (copy->buffer == 0) {
        delete copy;
        return -1;
    }
    GR_D3D_UpdateVertexBuffer(copy, record->m_pData, record->m_WritePosition);
    record->m_pDeviceCopy = copy;
    record->m_Frozen = true;
    return 0;
}

void VertexBuffer_ReleaseDeviceCopies()
{
    for (int32_t i = 0; i < g_VertexBufferCount; ++i)
        if (g_ppVertexBuffers[i] != nullptr)
            ReleaseDeviceCopy(g_ppVertexBuffers[i]);
}

bool VertexBuffer_Reserve(Buffer_Vertex* record, uint32_t need)
{
    // Summed in 64 bits so that it cannot wrap. With capacity 100, write position 90 and need 20,
    // the end is 110 and the block grows to 100 + 50 + 20 = 170.
    const uint64_t end = uint64_t{record->m_WritePosition} + need;
    if (end <= record->m_Capacity)
        return true;
    const uint64_t grown = uint64_t{record->m_Capacity} + record->m_Capacity / 2 + need;
    const uint64_t capacity = grown > end ? grown : end;
    if (capacity > MAX_VERTEX_BUFFER_BYTES)
        return false;
    auto* block = static_cast<uint8_t*>(MemoryManager::ReAlloc(record->m_pData, capacity, __FILE__, __LINE__));
    // The record is changed only after the block is obtained, so on false its pointer and capacity
    // are as before.
    if (block == nullptr)
        return false;
    record->m_pData = block;
    record->m_Capacity = static_cast<uint32_t>(capacity);
    return true;
}

int32_t VertexFormat_ByteSize(int32_t format)
{
    return VertexFormat_Exists(format) ? static_cast<int32_t>(VertexFormat_Stride(static_cast<uint32_t>(format))) : -1;
}
