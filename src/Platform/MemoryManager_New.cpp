// Global operator new and delete through the tracked allocator. operator new never returns null.
#include "Platform/MemoryManager.h"

#include <new>

namespace {
void* NewBlock(std::size_t size, int line)
{
    // A zero-byte request still needs a unique address.
    void* p = MemoryManager::Alloc(size == 0 ? 1 : size, "Platform\\MemoryManager", line, true);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size)
{
    return NewBlock(size, 1721);
}

void* operator new[](std::size_t size)
{
    return NewBlock(size, 1734);
}

void operator delete(void* p) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p) noexcept
{
    MemoryManager::Free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    MemoryManager::Free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    MemoryManager::Free(p);
}
