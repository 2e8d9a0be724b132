#include "Files/Buffer/Buffer_Manager.h"

#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>

namespace {
IBuffer** g_ppBuffers = nullptr;
int32_t g_BufferCount = 0;
Mutex g_BufferAlloc("Buffer_Alloc");

// Takes the lowest empty slot for the buffer, growing the table (32 slots, then doubling).
int32_t AddToTable(IBuffer* buffer)
{
    MutexGuard guard(g_BufferAlloc);
    for (int32_t i = 0; i < g_BufferCount; ++i) {
        if (g_ppBuffers[i] == nullptr) {
            g_ppBuffers[i] = buffer;
            return i;
        }
    }
    const int32_t oldCount = g_BufferCount;
    const int32_t newCount = oldCount == 0 ? 32 : oldCount * 2;
    auto** table = static_cast<IBuffer**>(
        MemoryManager::ReAlloc(g_ppBuffers, sizeof(IBuffer*) * static_cast<uint64_t>(newCount), __FILE__, __LINE__));
    if (table == nullptr)
        return -1;
    std::memset(table + oldCount, 0, sizeof(IBuffer*) * static_cast<size_t>(newCount - oldCount));
    g_ppBuffers = table;
    g_BufferCount = newCount;
    g_ppBuffers[oldCount] = buffer;
    return oldCount;
}

int32_t Store(IBuffer* buffer)
{
    const int32_t id = AddToTable(buffer);
    if (id < 0)
        delete buffer;
    return id;
}
} // namespace

int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment)
{
    return Store(new Buffer_Standard(size, kind, alignment));
}

int32_t CreateBufferFromMemory(void* data, int32_t size, bool owns, int32_t kind, int32_t alignment)
{
    return Store(new Buffer_Standard(data, size, kind, alignment, owns));
}

IBuffer* GetIBuffer(int32_t id)
{
    if (id < 0 || id >= g_BufferCount)
        return nullptr;
    return g_ppBuffers[id];
}

void DeleteIBuffer(int32_t id)
{
    if (id < 0 || id >= g_BufferCount)
        return;
    delete g_ppBuffers[id];
    g_ppBuffers[id] = nullptr;
}

void Buffer_FreeAll()
{
    for (int32_t i = 0; i < g_BufferCount; ++i)
        DeleteIBuffer(i);
}

int32_t Buffer_TableLength()
{
    return g_BufferCount;
}
