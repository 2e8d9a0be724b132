#pragma once
// Fixed-size pools: equal elements carved from large pages, freed elements kept on a free list.
// The tracked allocator serves its small requests from eight of them (flag 1); the value cells and
// the interpreter's value stacks come from pools that their owners drive themselves (flag 0).
// Pages are never returned. Under the address sanitizer free elements and page slack are poisoned,
// so that a stray access inside a page is reported as it would be on the system heap.

#include <cstdint>

class CBucketBase;

// The first 16 bytes of every page block; the elements follow.
struct BucketPage {
    BucketPage* next;   // the page made before this one
    CBucketBase* owner; // the pool; written only for the allocator's pools
};
static_assert(sizeof(BucketPage) == 16);

// The allocator pools' page blocks, sorted by first byte, so that an address finds its pool by a
// binary search. The pairs live on the system heap.
struct PageTable {
    struct Pair {
        const uint8_t* first; // first byte of the page block
        const uint8_t* last;  // last byte of the page block
    };
    Pair* pairs = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// Adds a page block; false when the table cannot grow.
bool PageTable_Insert(PageTable& table, const void* block, const void* last);
// The pair whose page block holds the address, or null. A page's first byte holds no element, so
// it answers null too.
const PageTable::Pair* PageTable_Find(const PageTable& table, const void* p);

class CBucketBase {
public:
    // Forgets all pages and the free list and zeroes both counts (pages are not released).
    virtual void Reset() = 0;
    // Stops the process when an element on the free list lies outside every page of the pool.
    virtual void CheckFreeList() = 0;
    virtual uint32_t GetElementSize() = 0;
    // Puts an element back; true when the pool took it.
    virtual bool Free(void* p) = 0;

    BucketPage* m_pPages = nullptr; // newest page
    void* m_pFreeList = nullptr;    // next freed element to hand out
    uint32_t m_InUse = 0;
    uint32_t m_FreeCount = 0; // freed elements and those of the newest page never handed out

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
};
static_assert(sizeof(CBucketBase) == 32);

template <uint32_t ElementSize, uint32_t PageBytes, int Flag> class CBucket final : public CBucketBase {
    static_assert((ElementSize & (ElementSize - 1)) == 0 && ElementSize >= sizeof(void*));
    static_assert(Flag == 0 || Flag == 1);

public:
    static constexpr uint32_t kElementsPerPage = PageBytes / ElementSize - 1;
    static constexpr uint64_t kPageBlockBytes = uint64_t(PageBytes) + ElementSize + sizeof(BucketPage);

    constexpr CBucket() = default;

    // Pops an element, making a page first when none is free; null when no page can be had. A
    // fresh element reads 0x78 in every byte unless clear is asked. The allocator's pools enter
    // their pages in `table`.
    void* Alloc(bool clear, PageTable* table = nullptr);

    void Reset() override;
    void CheckFreeList() override;
    uint32_t GetElementSize() override { return ElementSize; }
    // Flag 1: the caller has found the pool through the page table; always taken.
    // Flag 0: refuses an address outside the data areas of the pool's pages.
    bool Free(void* p) override;

private:
    bool AddPage(PageTable* table);
    bool InPage(const void* p) const;

    // The newest page's elements not yet handed out, below m_pFresh: handed out from the top down
    // after the free list is empty, each filled when it is, so that a new page costs nothing until
    // its elements are used.
    uintptr_t m_pFresh = 0;
    uint32_t m_FreshCount = 0;
};

extern template class CBucket<8, 131072, 1>;
extern template class CBucket<16, 262144, 1>;
extern template class CBucket<32, 262144, 1>;
extern template class CBucket<64, 524288, 1>;
extern template class CBucket<128, 524288, 1>;
extern template class CBucket<256, 1048576, 1>;
extern template class CBucket<512, 2097152, 1>;
extern template class CBucket<16384, 262144, 1>;
extern template class CBucket<16, 1048576, 0>;
extern template class CBucket<32768, 1048576, 0>;

// The tracked allocator's eight pools and their page table. The process-wide instance is used only
// under the allocator's lock.
struct BucketPools {
    static constexpr int kPoolCount = 8;

    CBucket<8, 131072, 1> pool8;
    CBucket<16, 262144, 1> pool16;
    CBucket<32, 262144, 1> pool32;
    CBucket<64, 524288, 1> pool64;
    CBucket<128, 524288, 1> pool128;
    CBucket<256, 1048576, 1> pool256;
    CBucket<512, 2097152, 1> pool512;
    CBucket<16384, 262144, 1> pool16384;
    PageTable pages;
    bool ready = false; // set by MemoryManager::Init
    bool initialised = false;
    // The interpreter's value-stack pool, counted by BytesFree once its owner names it.
    CBucketBase* stackPool = nullptr;

    // True when Alloc would take the size from a pool rather than leave it to the heap.
    bool Serves(uint64_t size) const { return ready && size != 0 && (size <= 512 || size == 16384); }
    // An element of the pool that serves the size (1 to 512 bytes, or exactly 16384); null when no
    // pool serves it, the pools are not ready, or no page can be had.
    void* Alloc(uint64_t size, bool clear);
    // The pool whose page holds the address, or null.
    CBucketBase* Find(const void* p) const;
    // The pool when the address is the start of one of its elements, else null; *inPage tells
    // whether the address lies in a page at all.
    CBucketBase* FindElement(const void* p, bool* inPage = nullptr) const;
    // The pools in size order.
    CBucketBase* Pool(int index);
    // Bytes held in free elements of the eight pools and the value-stack pool.
    uint64_t BytesFree() const;
    // Element bytes of the named stack pool, whose pages come from the system heap, not the tracked
    // one: they count in the heap total as its free elements count in BytesFree.
    uint64_t BytesOutsideHeap() const;
    // Runs every pool's free-list check, recording the context and the element size being checked.
    void Check(const char* context);
};

extern BucketPools g_BucketPools;

// Free-list check record: elements checked so far, the last context and element size checked, and
// the flag a self-driven pool raises when it finds itself corrupt.
extern uint64_t g_BucketCheckCount;
extern const char* g_BucketCheckContext;
extern uint32_t g_BucketCheckElementSize;
extern bool g_BucketCorrupt;
