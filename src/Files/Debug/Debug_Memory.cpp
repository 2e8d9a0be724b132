/*
 * Works out current memory use on demand from the allocator's own counters.
 */
#include "Files/Debug/Debug_Memory.h"

#include "Platform/MemoryManager.h"

int64_t Debug_GetMemoryUsage()
{
    return MemoryManager::TotalHeapBytes() - static_cast<int64_t>(MemoryManager::BucketBytesFree());
}
