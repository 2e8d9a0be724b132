#include "Platform/MemoryManager.h"

#include "Platform/Bucket.h"
#include "Platform/MemoryManager_Lock.h"
#include "Platform/MemoryManager_LargeBlock.h"
#include "Platform/MemoryManager_Pages.h"
#include "Platform/MemoryManager_Report.h"
#include "Platform/Sanitizer.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t kGuard0 = 0xDEADC0DE;
constexpr uint32_t kGuard1 = 0xBAADB00B;
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr uint32_t kOffsetBit = 0x80000000;
constexpr uint64_t kHeaderBytes = 32;
// No object can be larger; refusing here keeps size + header from wrapping.
constexpr uint64_t kLargestRequest = uint64_t(PTRDIFF_MAX) - kHeaderBytes;

// From this size on a heap block lies in a mapping of its own, on huge pages where the system gives
// them, and grows by moving its pages (LargeBlock_Map). The address sanitizer's build keeps
// every block on the system heap, where its leak check sees it.
constexpr uint64_t kLargeBlock = kSanitizedBuild ? UINT64_MAX : uint64_t(8) << 20;

// The 32 bytes in front of every heap block. The size is kept whole: its low 32 bits in the size
// word, its high bits in the first of the spare bytes.
struct MemBlockHeader {
    uint64_t zero;
    uint32_t size;
    uint32_t guard0;
    uint32_t guard1;
    uint32_t sizeHigh;
    uint8_t mapped; // 1 for a large block, 0 for one of the system heap
    uint8_t unused[7];
};
static_assert(sizeof(MemBlockHeader) == kHeaderBytes);
static_assert(offsetof(MemBlockHeader, size) == 8 && offsetof(MemBlockHeader, guard0) == 12 &&
              offsetof(MemBlockHeader, guard1) == 16 && offsetof(MemBlockHeader, sizeHigh) == 20);
// Heap blocks keep the system heap's 16-byte alignment, so an aligned address differs from its raw
// block by at least 16 bytes and the two words written below it stay inside the block.
static_assert(alignof(std::max_align_t) >= 16);

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Every live heap block and aligned block of ours, keyed by the address handed out. Pointers are
// recognised without reading the memory in front of them, which may not be ours to read, and bytes
// that merely look like our guards (inside a loaded game file, say) are never taken for a block.
class BlockRegistry {
public:
    // Keyed by the address handed out; raw: null for a heap block, the raw block of an aligned one.
    bool Insert(uintptr_t key, const uint8_t* raw)
    {
        if (!Reserve())
            return false;
        Place(key, raw);
        ++m_count;
        return true;
    }

    // Makes room for one more entry; false when the table cannot grow.
    bool Reserve() { return (m_count + 1) * 2 <= m_mask + 1 || Grow(); }

    bool Find(uintptr_t key, const uint8_t** raw) const
    {
        if (m_slots == nullptr)
            return false;
        for (size_t i = Home(key); m_slots[i].key != 0; i = (i + 1) & m_mask) {
            if (m_slots[i].key == key) {
                *raw = m_slots[i].raw;
                return true;
            }
        }
        return false;
    }

    void Remove(uintptr_t key)
    {
        if (m_slots == nullptr)
            return;
        size_t hole = Home(key);
        while (m_slots[hole].key != key) {
            if (m_slots[hole].key == 0)
                return;
            hole = (hole + 1) & m_mask;
        }
        // Close the gap: move up every later entry of the run that may not sit past the hole.
        for (size_t j = (hole + 1) & m_mask; m_slots[j].key != 0; j = (j + 1) & m_mask) {
            if (((j - Home(m_slots[j].key)) & m_mask) >= ((j - hole) & m_mask)) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = Slot{};
        --m_count;
    }

private:
    struct Slot {
        uintptr_t key = 0;
        const uint8_t* raw = nullptr;
    };

    size_t Home(uintptr_t key) const { return size_t(((key >> 4) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void Place(uintptr_t key, const uint8_t* raw)
    {
        size_t i = Home(key);
        while (m_slots[i].key != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{key, raw};
    }

    bool Grow()
    {
        unsigned bits = m_slots == nullptr ? 10 : 64 - m_shift + 1;
        auto* slots = static_cast<Slot*>(std::calloc(size_t(1) << bits, sizeof(Slot)));
        if (slots == nullptr)
            return false;
        Slot* old = m_slots;
        size_t oldSize = m_slots == nullptr ? 0 : m_mask + 1;
        m_slots = slots;
        m_mask = (size_t(1) << bits) - 1;
        m_shift = 64 - bits;
        for (size_t i = 0; i < oldSize; ++i) {
            if (old[i].key != 0)
                Place(old[i].key, old[i].raw);
        }
        std::free(old);
        return true;
    }

    Slot* m_slots = nullptr;
    size_t m_mask = 0;
    size_t m_count = 0;
    unsigned m_shift = 64;
};

// All of this state is constant-initialised: operator new can run before any constructor.
constinit BlockRegistry g_registry;
constinit int64_t g_totalBytes = 0;
constinit uint32_t g_blockCount = 0;
constinit OutOfMemoryHook g_hook = nullptr;
constinit std::atomic<MemoryMessageOutput> g_messageOutput{nullptr};
// Nesting of raw allocations on the lock holder's thread: a pool page taken inside a request
// leaves the out-of-memory report to that request.
constinit uint32_t g_allocDepth = 0;
constinit std::atomic<uint32_t> g_frameCount{0};

MemBlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<MemBlockHeader*>(static_cast<uint8_t*>(const_cast<void*>(p)) - kHeaderBytes);
}

uint64_t HeapSize(const void* p)
{
    const MemBlockHeader* h = HeaderOf(p);
    return uint64_t(h->sizeHigh) << 32 | h->size;
}

bool IsLarge(uint64_t size)
{
    return size >= kLargeBlock && size <= kLargestRequest;
}

// The sizes of the blocks asked about last, so that asking again for the same block (an array
// growing item by item asks before every append) skips the identification. A block forgets its
// entry when it is freed or resized. Under the lock.
class SizeCache {
public:
    bool Find(const void* p, uint64_t* size) const
    {
        const Entry& entry = m_entries[Slot(p)];
        if (entry.block != p)
            return false;
        *size = entry.size;
        return true;
    }
    void Remember(const void* p, uint64_t size) { m_entries[Slot(p)] = Entry{p, size}; }
    void Forget(const void* p)
    {
        Entry& entry = m_entries[Slot(p)];
        if (entry.block == p)
            entry = Entry{};
    }

private:
    struct Entry {
        const void* block = nullptr;
        uint64_t size = 0;
    };
    static size_t Slot(const void* p) { return (Address(p) >> 4) % kEntries; }

    static constexpr size_t kEntries = 8;
    Entry m_entries[kEntries];
};

constinit SizeCache g_sizeCache;

// Gives a heap block's memory, header included, back to where it came from.
void ReleaseHeapMemory(MemBlockHeader* h, uint64_t size)
{
    if (h->mapped != 0)
        LargeBlock_Unmap(h, size + kHeaderBytes);
    else
        std::free(h);
}

// A block cleared on request comes from calloc, or is a large block: both take fresh pages from the
// system without writing them. While a game loads, a block from kPagesGivenFrom up to a large
// block's size is given its pages at once.
void* HeapAlloc(uint64_t size, bool clear)
{
    if (size > kLargestRequest)
        return nullptr;
    const bool large = IsLarge(size);
    void* memory = large   ? LargeBlock_Map(size + kHeaderBytes)
                   : clear ? std::calloc(1, size + kHeaderBytes)
                           : std::malloc(size + kHeaderBytes);
    auto* h = static_cast<MemBlockHeader*>(memory);
    if (h == nullptr)
        return nullptr;
    if (!large && size >= kPagesGivenFrom && MemoryPages_Giving())
        MemoryPages_Give(memory, size + kHeaderBytes);
    h->zero = 0;
    h->size = static_cast<uint32_t>(size);
    h->guard0 = kGuard0;
    h->guard1 = kGuard1;
    h->sizeHigh = static_cast<uint32_t>(size >> 32);
    h->mapped = large ? 1 : 0;
    std::memset(h->unused, 0, sizeof h->unused);
    uintptr_t p = Address(h) + kHeaderBytes;
    if (!g_registry.Insert(p, nullptr)) {
        ReleaseHeapMemory(h, size);
        return nullptr;
    }
    g_totalBytes += static_cast<int64_t>(size);
    ++g_blockCount;
    return reinterpret_cast<void*>(p);
}

void HeapFree(void* p)
{
    g_sizeCache.Forget(p);
    g_registry.Remove(Address(p));
    MemBlockHeader* h = HeaderOf(p);
    const uint64_t size = HeapSize(p);
    g_totalBytes -= static_cast<int64_t>(size);
    --g_blockCount;
    h->guard0 = 0;
    h->guard1 = 0;
    ReleaseHeapMemory(h, size);
}

// Of the bytes a block grown from oldSize to size gains, how many from the old end on may hold
// old bytes: all of them on the system heap; for a large block only those inside its old mapping,
// the pages past it being fresh.
uint64_t StaleTail(uint64_t oldSize, uint64_t size, bool large)
{
    if (!large)
        return size - oldSize;
    const uint64_t oldMappingEnd = LargeBlock_Mapping(oldSize + kHeaderBytes) - kHeaderBytes;
    return (size < oldMappingEnd ? size : oldMappingEnd) - oldSize;
}

// Resizes a heap block through the system heap, or a large block through its mapping, either of
// which may grow it where it lies or move its pages without copying them; the header, the registry
// and the totals follow, and the new tail is zeroed when asked. Null, with the block untouched,
// when the system refuses or the block moves between the two. Under the lock:
// the old address must not be handed out again before the registry has forgotten it.
void* HeapResize(void* p, uint64_t size, bool clearTail)
{
    const uint64_t oldSize = HeapSize(p);
    // A block that changes between the system heap and a mapping of its own is copied, below.
    const bool large = HeaderOf(p)->mapped != 0;
    if (size > kLargestRequest || IsLarge(size) != large || !g_registry.Reserve())
        return nullptr;
    auto* h =
        static_cast<MemBlockHeader*>(large ? LargeBlock_Resize(HeaderOf(p), oldSize + kHeaderBytes, size + kHeaderBytes)
                                           : std::realloc(HeaderOf(p), size + kHeaderBytes));
    if (h == nullptr)
        return nullptr;
    h->size = static_cast<uint32_t>(size);
    h->sizeHigh = static_cast<uint32_t>(size >> 32);
    auto* q = reinterpret_cast<uint8_t*>(h) + kHeaderBytes;
    g_sizeCache.Forget(p);
    if (q != p) {
        g_registry.Remove(Address(p));
        g_registry.Insert(Address(q), nullptr);
    }
    g_totalBytes += static_cast<int64_t>(size) - static_cast<int64_t>(oldSize);
    if (clearTail && size > oldSize)
        std::memset(q + oldSize, 0, StaleTail(oldSize, size, large));
    return q;
}

// A pool element, else a heap block. Under the lock.
void* RawAlloc(uint64_t size, bool clear)
{
    ++g_allocDepth;
    void* p = g_BucketPools.Alloc(size, clear);
    if (p == nullptr)
        p = HeapAlloc(size, clear);
    --g_allocDepth;
    return p;
}

enum class BlockKind {
    Foreign,    // not ours
    Pool,       // the start of a pool element
    InsidePool, // inside a pool page, but no element starts there
    Heap,
    Aligned,
};

struct Block {
    BlockKind kind = BlockKind::Foreign;
    uint64_t size = 0; // usable bytes from the pointer on
    CBucketBase* pool = nullptr;
    uint8_t* raw = nullptr; // raw block of an aligned block
};

// What the pointer is, reading nothing that is not ours. Under the lock.
Block Identify(const void* p)
{
    Block block;
    bool inPage;
    block.pool = g_BucketPools.FindElement(p, &inPage);
    if (inPage) {
        block.kind = block.pool != nullptr ? BlockKind::Pool : BlockKind::InsidePool;
        block.size = block.pool != nullptr ? block.pool->GetElementSize() : 0;
        return block;
    }
    const uint8_t* raw = nullptr;
    if (!g_registry.Find(Address(p), &raw))
        return block;
    if (raw == nullptr) {
        block.kind = BlockKind::Heap;
        block.size = HeapSize(p);
        return block;
    }
    // An aligned block is always cut from a heap block: a pool element is aligned to its own size,
    // which is at least the request of size + alignment - 1, so it never needs an offset.
    block.kind = BlockKind::Aligned;
    block.raw = const_cast<uint8_t*>(raw);
    block.size = HeapSize(raw) - (static_cast<const uint8_t*>(p) - raw);
    return block;
}

void Store32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

// A message to the installed output, else to the stream given (reports to standard output, the
// last words before stopping the process to standard error).
void Say(const char* text, std::FILE* fallback = stdout)
{
    if (MemoryMessageOutput output = g_messageOutput.load(std::memory_order_acquire)) {
        output(text);
        return;
    }
    std::fputs(text, fallback);
    std::fflush(fallback);
}

void PrintMemoryUsed(int64_t bytes)
{
    char line[128];
    std::snprintf(line, sizeof line, "Total memory used = %lld(0x%08llx) bytes %.2fMB\n", static_cast<long long>(bytes),
                  static_cast<unsigned long long>(bytes),
                  static_cast<double>(static_cast<float>(bytes) * (1.0f / 1024) * (1.0f / 1024)));
    Say(line);
}
} // namespace

int64_t MemoryManager_BytesInUse()
{
    return MemoryManager::TotalHeapBytes() - static_cast<int64_t>(MemoryManager::BucketBytesFree());
}

void MemoryManager::Init()
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    g_BucketPools.ready = true;
}

void* MemoryManager::Alloc(uint64_t size, const char* /*file*/, int /*line*/, bool clear)
{
    if (size == 0)
        return nullptr;
    void* p;
    OutOfMemoryHook hook = nullptr;
    int64_t used = 0;
    {
        RecursiveLockGuard guard(MemoryManagerMutex());
        p = RawAlloc(size, clear);
        if (p == nullptr && g_hook != nullptr && g_allocDepth == 0) {
            hook = g_hook;
            used = MemoryManager_BytesInUse();
        }
    }
    // Reported with the lock released: the hook may raise an error, or wait on a thread that allocates.
    if (hook != nullptr) {
        PrintMemoryUsed(used);
        char message[1024];
        std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                      static_cast<unsigned long long>(size));
        hook(message, true);
    }
    return p;
}

void* MemoryManager::AlignedAlloc(uint64_t size, uint32_t alignment, const char* /*file*/, int /*line*/, bool clear)
{
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || size > UINT64_MAX - (alignment - 1))
        return nullptr;
    uint8_t* aligned;
    {
        RecursiveLockGuard guard(MemoryManagerMutex());
        auto* raw = static_cast<uint8_t*>(RawAlloc(size + alignment - 1, false));
        if (raw == nullptr)
            return nullptr;
        aligned = reinterpret_cast<uint8_t*>((Address(raw) + alignment - 1) & ~uintptr_t(alignment - 1));
        if (aligned != raw) {
            if (!g_registry.Insert(Address(aligned), raw)) {
                HeapFree(raw);
                return nullptr;
            }
            Store32(aligned - 8, kAlignMarker);
            Store32(aligned - 4, static_cast<uint32_t>(aligned - raw) | kOffsetBit);
        }
    }
    if (clear)
        std::memset(aligned, 0, size);
    return aligned;
}

void MemoryManager::Free(void* p)
{
    if (p == nullptr)
        return;
    {
        RecursiveLockGuard guard(MemoryManagerMutex());
        g_sizeCache.Forget(p);
        Block block = Identify(p);
        switch (block.kind) {
        case BlockKind::Pool:
            block.pool->Free(p);
            return;
        case BlockKind::Heap:
            HeapFree(p);
            return;
        case BlockKind::Aligned:
            g_registry.Remove(Address(p));
            HeapFree(block.raw);
            return;
        case BlockKind::InsidePool:
            // No block starts there: handing it to a pool or to the system heap would corrupt either.
            return;
        case BlockKind::Foreign:
            break;
        }
    }
    // A block that other code took from the system heap directly.
    std::free(p);
}

// ReAlloc, with the bytes past the old size zeroed only when asked.
static void* ResizeBlock(void* p, uint64_t size, const char* file, int line, bool clearTail)
{
    if (p == nullptr)
        return MemoryManager::Alloc(size, file, line, clearTail);
    uint64_t oldSize;
    {
        RecursiveLockGuard guard(MemoryManagerMutex());
        Block block = Identify(p);
        if (block.kind == BlockKind::Foreign || block.kind == BlockKind::InsidePool) {
            Say("Why are we reallocing a block that we didn't alloc?!\n", stderr);
            std::abort();
        }
        oldSize = block.size;
        // A heap block that stays on the heap is resized there; a failure takes the path below,
        // which reports it.
        if (block.kind == BlockKind::Heap && size != oldSize && size != 0 && !g_BucketPools.Serves(size)) {
            if (void* q = HeapResize(p, size, clearTail))
                return q;
        }
    }
    if (size == oldSize)
        return p;
    if (size == 0) {
        MemoryManager::Free(p);
        return nullptr;
    }
    // Only the tail past the old bytes may need zeroing; the rest is copied over.
    void* q = MemoryManager::Alloc(size, file, line, false);
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, size < oldSize ? size : oldSize);
    if (clearTail && size > oldSize)
        std::memset(static_cast<uint8_t*>(q) + oldSize, 0, size - oldSize);
    MemoryManager::Free(p);
    return q;
}

void* MemoryManager::ReAlloc(void* p, uint64_t size, const char* file, int line)
{
    return ResizeBlock(p, size, file, line, true);
}

void* MemoryManager::ReAllocUncleared(void* p, uint64_t size, const char* file, int line)
{
    return ResizeBlock(p, size, file, line, false);
}

void* MemoryManager::SetLength(void** variable, uint64_t size, const char* file, int line)
{
    *variable = ReAlloc(*variable, size, file, line);
    return *variable;
}

uint64_t MemoryManager::GetSize(const void* p)
{
    if (p == nullptr)
        return 0;
    RecursiveLockGuard guard(MemoryManagerMutex());
    uint64_t size;
    if (g_sizeCache.Find(p, &size))
        return size;
    size = Identify(p).size;
    if (size != 0)
        g_sizeCache.Remember(p, size);
    return size;
}

bool MemoryManager::IsAllocated(const void* p)
{
    if (p == nullptr)
        return false;
    RecursiveLockGuard guard(MemoryManagerMutex());
    BlockKind kind = Identify(p).kind;
    return kind == BlockKind::Heap || kind == BlockKind::Aligned;
}

void MemoryManager::DumpMemory(MemoryReportCallback callback, void* context, bool quiet)
{
    int64_t used;
    {
        RecursiveLockGuard guard(MemoryManagerMutex());
        used = MemoryManager_BytesInUse();
    }
    if (callback != nullptr)
        callback(context, "totalUsed", used);
    if (!quiet)
        PrintMemoryUsed(used);
}

void MemoryManager::DumpStats(int /*level*/, const char* /*title*/) {}

void MemoryManager::PushTag(const char* /*name*/) {}

void MemoryManager::PopTag() {}

void MemoryManager::ReportBucket(uint64_t /*pageBytes*/, uint64_t /*elementSize*/) {}

void MemoryManager::NextFrame()
{
    g_frameCount.fetch_add(1, std::memory_order_relaxed);
}

uint32_t MemoryManager::FrameCount()
{
    return g_frameCount.load(std::memory_order_relaxed);
}

uint64_t MemoryManager::BucketBytesFree()
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    return g_BucketPools.BytesFree();
}

CBucketBase* MemoryManager::FindBucket(const void* p)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    return g_BucketPools.Find(p);
}

uint64_t MemoryManager::BucketSize(const void* p)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    CBucketBase* pool = g_BucketPools.Find(p);
    return pool != nullptr ? pool->GetElementSize() : 0;
}

bool MemoryManager::BucketFree(void* p)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    CBucketBase* pool = g_BucketPools.FindElement(p);
    if (pool == nullptr)
        return false;
    g_sizeCache.Forget(p);
    return pool->Free(p);
}

void MemoryManager::CheckBuckets(const char* context)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    g_BucketPools.Check(context);
}

void MemoryManager::SetStackPool(CBucketBase* pool)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    g_BucketPools.stackPool = pool;
}

void MemoryManager::SetOutOfMemoryHook(OutOfMemoryHook hook)
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    g_hook = hook;
}

OutOfMemoryHook MemoryManager::GetOutOfMemoryHook()
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    return g_hook;
}

void MemoryManager_SetMessageOutput(MemoryMessageOutput output)
{
    g_messageOutput.store(output, std::memory_order_release);
}

MemoryMessageOutput MemoryManager_GetMessageOutput()
{
    return g_messageOutput.load(std::memory_order_acquire);
}

int64_t MemoryManager::TotalHeapBytes()
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    return g_totalBytes + static_cast<int64_t>(g_BucketPools.BytesOutsideHeap());
}

uint32_t MemoryManager::HeapBlockCount()
{
    RecursiveLockGuard guard(MemoryManagerMutex());
    return g_blockCount;
}

// A block of the text's length and terminator, filled with the text; null for null.
static char* CopyText(const char* text, const char* file, int line, bool clear)
{
    if (text == nullptr)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, file, line, clear));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

char* KKStrDup(const char* text)
{
    return CopyText(text, __FILE__, __LINE__, false);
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
    return CopyText(text, "Platform\\MemoryManager.h", 70, true);
}

void kk_free(void* p)
{
    MemoryManager::Free(p);
}
}
