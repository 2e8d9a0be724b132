/*
 * Hands out equal-sized elements from large page blocks and finds the pool an address belongs to.
 * BucketPools::Alloc picks a pool by size; the pool pops its free list, then carves its newest
 * page, and only then has AddPage fetch another block. Pages of the allocator's pools go into one
 * sorted table, through which Find and FindElement lead from an address to its owner. Pools with
 * flag 0 walk their own page list instead. Nothing is served until ready is set, and the first
 * request after that resets the eight pools. No lock is taken here.
 */
#include "Platform/Bucket.h"

#include "Platform/MemoryManager.h"
#include "Platform/Sanitizer.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

// Constant initialisation makes the pools valid before any constructor runs, so an early request
// finds ready false and gets null.
constinit BucketPools g_BucketPools;

// Check writes the context and element size before it walks a list, so they still name the pool
// concerned when CheckFreeList aborts.
constinit uint64_t g_BucketCheckCount = 0;
constinit const char* g_BucketCheckContext = nullptr;
constinit uint32_t g_BucketCheckElementSize = 0;
constinit bool g_BucketCorrupt = false;

namespace {
constexpr uint8_t kFill = 0x78;
constexpr uint32_t kInitialPairs = 16;

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// A free element keeps the link in its own first bytes, which is why no element may be smaller
// than a pointer.
void*& Link(void* element)
{
    return *static_cast<void**>(element);
}

// The link of a free element, which the sanitizer build keeps poisoned like the rest of it.
void* NextFree(void* element)
{
    Sanitizer_Unpoison(element, sizeof(void*));
    void* next = Link(element);
    Sanitizer_Poison(element, sizeof(void*));
    return next;
}

} // namespace

bool PageTable_Insert(PageTable& table, const void* block, const void* last)
{
    // Grows while one slot is still unused: with a capacity of 16, the insert that finds 15 pairs
    // makes it 24. A failed realloc leaves the old table whole and in use.
    if (table.count + 1 >= table.capacity) {
        uint32_t capacity = table.capacity == 0 ? kInitialPairs : table.capacity * 3 / 2;
        void* grown = std::realloc(table.pairs, sizeof(PageTable::Pair) * capacity);
        if (grown == nullptr)
            return false;
        table.pairs = static_cast<PageTable::Pair*>(grown);
        table.capacity = capacity;
    }
    const auto* first = static_cast<const uint8_t*>(block);
    uint32_t at = 0;
    // Finds the first pair that starts above the new block. Inserting there keeps the order
    // PageTable_Find depends on.
    while (at < table.count && table.pairs[at].first <= first)
        ++at;
    std::memmove(table.pairs + at + 1, table.pairs + at, sizeof(PageTable::Pair) * (table.count - at));
    table.pairs[at] = {first, static_cast<const uint8_t*>(last)};
    ++table.count;
    return true;
}

const PageTable::Pair* PageTable_Find(const PageTable& table, const void* p)
{
    // The last pair whose first byte lies below the address, found without branching on data;
    // the address is in that page when it does not pass the page's last byte.
    if (table.count == 0)
        return nullptr;
    const auto* a = static_cast<const uint8_t*>(p);
    const PageTable::Pair* base = table.pairs;
    // Each round keeps the half that can hold the answer. With pages starting at 0x1000, 0x5000
    // and 0x9000 and the address 0x6000, base moves to 0x5000 in the first round and stays there
    // in the second.
    for (uint32_t n = table.count; n > 1;) {
        uint32_t half = n / 2;
        base = base[half].first < a ? base + half : base;
        n -= half;
    }
    return base->first < a && a <= base->last ? base : nullptr;
}

// Called only when the free list and the fresh elements are both used up. The fresh range is
// overwritten here, so elements left in it would be lost.
template <uint32_t ElementSize, uint32_t PageBytes, int Flag>
bool CBucket<ElementSize, PageBytes, Flag>::AddPage(PageTable* table)
{
    uint8_t* block;
    if constexpr (Flag == 1) {
        // Each element is written when it is handed out, so the block need not be cleared first.
        block = static_cast<uint8_t*>(MemoryManager::Alloc(kPageBlockBytes, "Platform\\MemoryManager", 1721, false));
        if (block == nullptr)
            return false;
        // A page missing from the table could not be found again from an element's address, so the
        // block is given back when it cannot be entered.
        if (table == nullptr || !PageTable_Insert(*table, block, block + kPageBlockBytes - 1)) {
            MemoryManager::Free(block);
            return false;
        }
    } else {
        block = static_cast<uint8_t*>(::operator new(kPageBlockBytes, std::nothrow));
        if (block == nullptr)
            return false;
    }
    auto* page = reinterpret_cast<BucketPage*>(block);
    page->next = m_pPages;
    if constexpr (Flag == 1)
        page->owner = this;
    m_pPages = page;

    // Elements are aligned to their own size and handed out highest first.
    const uintptr_t first = (Address(block) + sizeof(BucketPage) + ElementSize) & ~uintptr_t(ElementSize - 1);
    // Starts at the end of the last element, because Alloc steps down before it uses the address.
    // With 64-byte elements and a block at 0x10000, first is 0x10040 and the 8191 elements end at
    // 0x90000, within the block's end at 0x90050.
    m_pFresh = first + uintptr_t(kElementsPerPage) * ElementSize;
    m_FreshCount = kElementsPerPage;
    m_FreeCount += kElementsPerPage;
    // Nothing in the page may be touched until an element of it is handed out.
    Sanitizer_Poison(block + sizeof(BucketPage), kPageBlockBytes - sizeof(BucketPage));
    return true;
}

template <uint32_t ElementSize, uint32_t PageBytes, int Flag>
void* CBucket<ElementSize, PageBytes, Flag>::Alloc(bool clear, PageTable* table)
{
    if (m_pFreeList == nullptr && m_FreshCount == 0 && !AddPage(table))
        return nullptr;
    // The counts change only once an element is certain, so a failed AddPage leaves them as they
    // were.
    ++m_InUse;
    --m_FreeCount;
    if (m_pFreeList == nullptr) {
        m_pFresh -= ElementSize;
        --m_FreshCount;
        void* element = reinterpret_cast<void*>(m_pFresh);
        Sanitizer_Unpoison(element, ElementSize);
        std::memset(element, clear ? 0 : kFill, ElementSize);
        return element;
    }
    void* element = m_pFreeList;
    // Must come before the link is read, since the whole element was poisoned when it was freed.
    Sanitizer_Unpoison(element, ElementSize);
    m_pFreeList = Link(element);
    // Without clear, a reused element keeps its old contents beyond the link; only one never
    // handed out before is filled throughout.
    if (clear)
        std::memset(element, 0, ElementSize);
    else
        std::memset(element, kFill, sizeof(void*)); // the link is no business of the caller's
    return element;
}

template <uint32_t ElementSize, uint32_t PageBytes, int Flag> void CBucket<ElementSize, PageBytes, Flag>::Reset()
{
    m_pPages = nullptr;
    m_pFreeList = nullptr;
    m_InUse = 0;
    m_FreeCount = 0;
    m_pFresh = 0;
    m_FreshCount = 0;
}

template <uint32_t ElementSize, uint32_t PageBytes, int Flag>
bool CBucket<ElementSize, PageBytes, Flag>::InPage(const void* p) const
{
    uintptr_t a = Address(p);
    for (const BucketPage* page = m_pPages; page != nullptr; page = page->next) {
        // The tested span starts after the header and is PageBytes long. It takes in every
        // element, because alignment shifts the first by at most ElementSize and the page holds
        // one element fewer than PageBytes / ElementSize. It does not test for the start of an
        // element.
        uintptr_t data = Address(page) + sizeof(BucketPage);
        if (a >= data && a < data + PageBytes)
            return true;
    }
    return false;
}

template <uint32_t ElementSize, uint32_t PageBytes, int Flag>
void CBucket<ElementSize, PageBytes, Flag>::CheckFreeList()
{
    // NextFree runs only after InPage has accepted the element, so a link that leads outside the
    // pages is never followed.
    for (void* element = m_pFreeList; element != nullptr; element = NextFree(element)) {
        ++g_BucketCheckCount;
        if (!InPage(element)) {
            if constexpr (Flag == 0)
                g_BucketCorrupt = true;
            std::abort();
        }
    }
    // The newest page's elements never handed out are free too, and lie in that page by making.
    g_BucketCheckCount += m_FreshCount;
}

template <uint32_t ElementSize, uint32_t PageBytes, int Flag> bool CBucket<ElementSize, PageBytes, Flag>::Free(void* p)
{
    if constexpr (Flag == 0) {
        if (!InPage(p))
            return false;
    }
    // The link goes in before the element is poisoned. The element becomes the head of the list,
    // so it is the next one handed out.
    Link(p) = m_pFreeList;
    m_pFreeList = p;
    Sanitizer_Poison(p, ElementSize);
    --m_InUse;
    ++m_FreeCount;
    return true;
}

// The member bodies are in this file only, so a size used elsewhere needs a line here and a
// matching extern line in the header.
template class CBucket<8, 131072, 1>;
template class CBucket<16, 262144, 1>;
template class CBucket<32, 262144, 1>;
template class CBucket<64, 524288, 1>;
template class CBucket<128, 524288, 1>;
template class CBucket<256, 1048576, 1>;
template class CBucket<512, 2097152, 1>;
template class CBucket<16384, 262144, 1>;
template class CBucket<16, 1048576, 0>;
template class CBucket<32768, 1048576, 0>;

void* BucketPools::Alloc(uint64_t size, bool clear)
{
    if (!ready)
        return nullptr;
    // Runs on the first request after ready is set. If the table cannot be had, initialised stays
    // false and the next request tries again.
    if (!initialised) {
        if (pages.pairs == nullptr) {
            pages.pairs = static_cast<PageTable::Pair*>(std::malloc(sizeof(PageTable::Pair) * kInitialPairs));
            if (pages.pairs == nullptr)
                return nullptr;
            pages.capacity = kInitialPairs;
        }
        for (int i = 0; i < kPoolCount; ++i)
            Pool(i)->Reset();
        initialised = true;
    }
    if (size <= 8)
        return pool8.Alloc(clear, &pages);
    if (size > 512)
        return size == 16384 ? pool16384.Alloc(clear, &pages) : nullptr;
    // Sizes 9 to 512 remain here, and the width of size - 1 rounds up to a power of two: 100 and
    // 128 both give 7 and go to pool128, while 129 gives 8 and goes to pool256. The default is
    // width 9.
    switch (std::bit_width(size - 1)) {
    case 4:
        return pool16.Alloc(clear, &pages);
    case 5:
        return pool32.Alloc(clear, &pages);
    case 6:
        return pool64.Alloc(clear, &pages);
    case 7:
        return pool128.Alloc(clear, &pages);
    case 8:
        return pool256.Alloc(clear, &pages);
    default:
        return pool512.Alloc(clear, &pages);
    }
}

CBucketBase* BucketPools::Find(const void* p) const
{
    const PageTable::Pair* pair = PageTable_Find(pages, p);
    // The block begins with its BucketPage, so the pair's first byte leads straight to the owner.
    return pair != nullptr ? reinterpret_cast<const BucketPage*>(pair->first)->owner : nullptr;
}

CBucketBase* BucketPools::FindElement(const void* p, bool* inPage) const
{
    const PageTable::Pair* pair = PageTable_Find(pages, p);
    if (inPage != nullptr)
        *inPage = pair != nullptr;
    if (pair == nullptr)
        return nullptr;
    CBucketBase* owner = reinterpret_cast<const BucketPage*>(pair->first)->owner;
    uint64_t elementSize = owner->GetElementSize();
    // A page block is page bytes + element size + 16 and holds page bytes / element size - 1 elements.
    uint64_t pageBytes = uint64_t(pair->last - pair->first) + 1 - sizeof(BucketPage) - elementSize;
    // The same rounding as in AddPage; the two must change together.
    uintptr_t first = (Address(pair->first) + sizeof(BucketPage) + elementSize) & ~uintptr_t(elementSize - 1);
    uintptr_t a = Address(p);
    // Refuses the header, the slack at both ends and addresses inside an element. With the first
    // element at 0x10040 and size 64, 0x10050 gives null though *inPage is true. A free element is
    // accepted like one in use.
    if (a < first || a >= first + pageBytes - elementSize || (a & (elementSize - 1)) != 0)
        return nullptr;
    return owner;
}

CBucketBase* BucketPools::Pool(int index)
{
    CBucketBase* pools[kPoolCount] = {&pool8, &pool16, &pool32, &pool64, &pool128, &pool256, &pool512, &pool16384};
    return pools[index];
}

uint64_t BucketPools::BytesFree() const
{
    // Each count is widened before multiplying: 262144 free elements of 16384 bytes are already
    // 2^32 bytes.
    uint64_t bytes = uint64_t(pool8.m_FreeCount) * 8 + uint64_t(pool16.m_FreeCount) * 16 +
                     uint64_t(pool32.m_FreeCount) * 32 + uint64_t(pool64.m_FreeCount) * 64 +
                     uint64_t(pool128.m_FreeCount) * 128 + uint64_t(pool256.m_FreeCount) * 256 +
                     uint64_t(pool512.m_FreeCount) * 512 + uint64_t(pool16384.m_FreeCount) * 16384;
    if (stackPool != nullptr)
        bytes += uint64_t(stackPool->m_FreeCount) * stackPool->GetElementSize();
    return bytes;
}

uint64_t BucketPools::BytesOutsideHeap() const
{
    if (stackPool == nullptr)
        return 0;
    return (uint64_t(stackPool->m_FreeCount) + stackPool->m_InUse) * stackPool->GetElementSize();
}

void BucketPools::Check(const char* context)
{
    // Only the pointer is kept, so the text must outlive the check. The stack pool is not among
    // the pools walked below.
    g_BucketCheckContext = context;
    for (int i = 0; i < kPoolCount; ++i) {
        CBucketBase* pool = Pool(i);
        g_BucketCheckElementSize = pool->GetElementSize();
        pool->CheckFreeList();
    }
}
