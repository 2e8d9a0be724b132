/*
 * Forwards allocations to MemoryManager, passing this file's name and line as the origin, not the
 * caller's.
 */
#include "Files/Code/Code_Alloc.h"

#include "Platform/MemoryManager.h"

void* KKAlloc(size_t size)
{
    return MemoryManager::Alloc(size, __FILE__, __LINE__, false);
}

void* KKRealloc(void* block, size_t size)
{
    return MemoryManager::ReAlloc(block, size, __FILE__, __LINE__);
}

void KKFree(void* block)
{
    MemoryManager::Free(block);
}
