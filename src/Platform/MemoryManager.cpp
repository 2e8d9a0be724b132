#include "Platform/MemoryManager.h"

#include "Platform/Mutex.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kGuard0 = 0xDEADC0DE;
constexpr uint32_t kGuard1 = 0xBAADB00B;
constexpr uint64_t kHeaderBytes = 32;

// Layout of the 32 bytes in front of every heap block.
struct MemBlockHeader
{
    uint64_t zero;
    uint32_t size;
    uint32_t guard0;
    uint32_t guard1;
    uint8_t unused[12];
};
static_assert(sizeof(MemBlockHeader) == kHeaderBytes);

// All of this state is constant-initialised: operator new can run before any constructor.
Mutex* g_lock = nullptr;
alignas(Mutex) unsigned char g_lockStorage[sizeof(Mutex)];
int64_t g_totalBytes = 0;
uint32_t g_blockCount = 0;

Mutex& Lock()
{
    if (g_lock == nullptr)
    {
        g_lock = new (g_lockStorage) Mutex();
        g_lock->Init("MemoryManagerMutex");
    }
    return *g_lock;
}

MemBlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(const_cast<void*>(p)) - kHeaderBytes);
}

bool IsHeapBlock(const void* p)
{
    const MemBlockHeader* h = HeaderOf(p);
    return h->guard0 == kGuard0 && h->guard1 == kGuard1;
}

void* HeapAlloc(uint64_t size)
{
    if (size > UINT64_MAX - kHeaderBytes)
        return nullptr;
    auto* h = static_cast<MemBlockHeader*>(std::malloc(size + kHeaderBytes));
    if (h == nullptr)
        return nullptr;
    h->zero = 0;
    h->size = static_cast<uint32_t>(size);
    h->guard0 = kGuard0;
    h->guard1 = kGuard1;
    g_totalBytes += static_cast<int64_t>(size);
    ++g_blockCount;
    return reinterpret_cast<uint8_t*>(h) + kHeaderBytes;
}

void HeapFree(void* p)
{
    MemBlockHeader* h = HeaderOf(p);
    g_totalBytes -= static_cast<int32_t>(h->size);
    --g_blockCount;
    h->guard0 = 0;
    h->guard1 = 0;
    std::free(h);
}
} // namespace

void* MemoryManager::Alloc(uint64_t size, const char* /*file*/, int /*line*/, bool clear)
{
    if (size == 0)
        return nullptr;
    void* p;
    {
        MutexGuard guard(Lock());
        p = HeapAlloc(size);
    }
    if (p != nullptr && clear)
        std::memset(p, 0, size);
    return p;
}

void MemoryManager::Free(void* p)
{
    if (p == nullptr)
        return;
    MutexGuard guard(Lock());
    if (IsHeapBlock(p))
        HeapFree(p);
    else
        std::free(p);
}

void* MemoryManager::ReAlloc(void* p, uint64_t size, const char* file, int line)
{
    if (p == nullptr)
        return Alloc(size, file, line, true);
    uint64_t oldSize = GetSize(p);
    if (size == oldSize)
        return p;
    if (size == 0)
    {
        Free(p);
        return nullptr;
    }
    auto* q = static_cast<uint8_t*>(Alloc(size, file, line, true));
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, size < oldSize ? size : oldSize);
    Free(p);
    return q;
}

uint64_t MemoryManager::GetSize(const void* p)
{
    if (p == nullptr)
        return 0;
    return HeaderOf(p)->size & 0x7FFFFFFF;
}

bool MemoryManager::IsAllocated(const void* p)
{
    return p != nullptr && IsHeapBlock(p);
}

int64_t MemoryManager::TotalHeapBytes()
{
    MutexGuard guard(Lock());
    return g_totalBytes;
}

uint32_t MemoryManager::HeapBlockCount()
{
    MutexGuard guard(Lock());
    return g_blockCount;
}

char* KKStrDup(const char* text)
{
    if (text == nullptr)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

extern "C" {
void* kk_malloc(size_t size)
{
    return MemoryManager::Alloc(size, "Platform\\MemoryManager", 905, false);
}

void* kk_calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return MemoryManager::Alloc(count * size, "Platform\\MemoryManager.h", 70, true);
}

void* kk_realloc(void* p, size_t size)
{
    return MemoryManager::ReAlloc(p, size, "Platform\\MemoryManager.h", 74);
}

char* kk_strdup(const char* text)
{
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, "Platform\\MemoryManager.h", 70, true));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

void kk_free(void* p)
{
    MemoryManager::Free(p);
}
}
