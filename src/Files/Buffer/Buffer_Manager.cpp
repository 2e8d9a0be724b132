/*
 * Hands out numeric ids for buffers and resolves them back to objects. Creation runs in two steps:
 * AllocBufferSlot marks a slot as taken under a lock, then the buffer is constructed outside that
 * lock and Buffer_FillSlot publishes it. Lookup, deletion and counting go through Live, which
 * makes a slot still being built look the same as an empty one. Slots are reused after deletion,
 * so an id means something only while its buffer lives.
 */
#include "Files/Buffer/Buffer_Manager.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>

namespace {
IBuffer** g_ppBuffers = nullptr;
int32_t g_BufferCount = 0;
Mutex g_BufferAlloc("Buffer_Alloc");
Mutex g_bufferMutex("g_pBufferMutex");

// Held by a slot while its buffer is built, so that no second creator takes it.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(alignof(IBuffer));

IBuffer* Live(int32_t id)
{
    // The marker is not null but points at no buffer, so it is filtered out here before a caller
    // could dereference it.
    if (id < 0 || id >= g_BufferCount || g_ppBuffers[id] == kReserved)
        return nullptr;
    return g_ppBuffers[id];
}
} // namespace

Mutex* g_pBufferMutex = &g_bufferMutex;

int32_t AllocBufferSlot()
{
    MutexGuard guard(g_BufferAlloc);
    for (int32_t i = 0; i < g_BufferCount; ++i) {
        if (g_ppBuffers[i] == nullptr) {
            g_ppBuffers[i] = kReserved;
            return i;
        }
    }
    // No gap was found, so the first added slot is the lowest empty one: a full table of 32 grows
    // to 64 and returns id 32.
    const int32_t oldCount = g_BufferCount;
    const int32_t newCount = oldCount == 0 ? 32 : oldCount * 2;
    auto** table = static_cast<IBuffer**>(
        MemoryManager::ReAlloc(g_ppBuffers, sizeof(IBuffer*) * static_cast<uint64_t>(newCount), __FILE__, __LINE__));
    // Null is what marks a slot free, so the added tail must be cleared before a later scan reads
    // it.
    std::memset(table + oldCount, 0, sizeof(IBuffer*) * static_cast<size_t>(newCount - oldCount));
    g_ppBuffers = table;
    g_BufferCount = newCount;
    g_ppBuffers[oldCount] = kReserved;
    return oldCount;
}

void Buffer_FillSlot(int32_t id, IBuffer* buffer)
{
    if (id >= 0 && id < g_BufferCount)
        g_ppBuffers[id] = buffer;
}

int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment)
{
    const int32_t id = AllocBufferSlot();
    switch (kind) {
    case BUFFER_FIXED:
    case BUFFER_GROW:
    case BUFFER_WRAP:
    case BUFFER_VBUFFER:
        Buffer_FillSlot(id, new Buffer_Standard(size, kind, alignment));
        break;
    case BUFFER_FAST:
        Buffer_FillSlot(id, new Buffer_Fast(size, kind, alignment));
        break;
    default:
        // Gives the reservation back before the error is raised; a slot left reserved would not be
        // handed out again.
        Buffer_FillSlot(id, nullptr);
        KKError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
        break;
    }
    return id;
}

int32_t CreateBufferFromMemory(void* data, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    const int32_t id = AllocBufferSlot();
    IBuffer* buffer;
    if (kind == BUFFER_FAST) {
        buffer = new Buffer_Fast(size, kind, alignment);
        buffer->IBuffer::WriteArray(BUFFER_U8, static_cast<const uint8_t*>(data), size);
    } else {
        buffer = new Buffer_Standard(data, size, kind, alignment, owns);
    }
    buffer->m_UsedSize = buffer->m_Size;
    Buffer_FillSlot(id, buffer);
    return id;
}

IBuffer* GetIBuffer(int32_t id)
{
    return Live(id);
}

void DeleteIBuffer(int32_t id)
{
    IBuffer* buffer = Live(id);
    if (buffer == nullptr)
        return;
    // Emptied before the destructor runs, so a lookup of this id during destruction finds nothing.
    g_ppBuffers[id] = nullptr;
    delete buffer;
}

void FreeAllBuffers()
{
    for (int32_t i = 0; i < g_BufferCount; ++i)
        DeleteIBuffer(i);
}

int32_t CountBuffers(int32_t* highestId, int32_t* tableLength)
{
    int32_t count = 0;
    *highestId = -1;
    *tableLength = g_BufferCount;
    for (int32_t i = 0; i < g_BufferCount; ++i) {
        if (Live(i) != nullptr) {
            ++count;
            *highestId = i;
        }
    }
    return count;
}

int32_t Buffer_TableLength()
{
    return g_BufferCount;
}
