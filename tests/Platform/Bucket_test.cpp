/*
 * Exercises the fixed-size element pools, the set that picks a pool by request size, and the
 * sorted table that maps an address to its page. An allocation takes the head of a pool's free
 * list, and makes a new page when that list is empty; in a pool set the page is also entered in
 * the table, which Find then searches. The tests read the pools' own counters and page lists, so
 * each one works on private pools whose pages the FreshPools and OwnedPool helpers give back at
 * the end.
 */
#include "Platform/Bucket.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {
uint8_t* Bytes(void* p)
{
    return static_cast<uint8_t*>(p);
}

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// A private, ready set of the allocator's pools, so the page rules can be watched from the first
// request whatever else the process allocates. Its pages are given back when the test ends.
struct FreshPools {
    // Without this flag Alloc answers null and makes no page.
    FreshPools() { pools.ready = true; }
    ~FreshPools()
    {
        for (int i = 0; i < BucketPools::kPoolCount; ++i) {
            for (BucketPage* page = pools.Pool(i)->m_pPages; page != nullptr;) {
                // The link lies inside the page, so it is read before the page is freed.
                BucketPage* next = page->next;
                MemoryManager::Free(page);
                page = next;
            }
        }
        // The table's array comes from the C heap, not from MemoryManager, and is released
        // separately from the pages.
        std::free(pools.pages.pairs);
    }
    BucketPools pools;
};

// A self-driven pool whose pages go back to operator delete when the test ends.
template <typename Pool> struct OwnedPool {
    // Pages of a pool used on its own come from operator new, unlike those of a pool set, so they
    // must not go to MemoryManager::Free.
    ~OwnedPool()
    {
        for (BucketPage* page = pool.m_pPages; page != nullptr;) {
            BucketPage* next = page->next;
            ::operator delete(page);
            page = next;
        }
    }
    Pool pool;
};

using ValueCellPool = CBucket<16, 1048576, 0>;
using StackPool = CBucket<32768, 1048576, 0>;

// Gives the address of a page's lowest element: skip the header, add one element size, then round
// down to a multiple of that size, which must be a power of two. With a 16-byte header and 8-byte
// elements, a page at 0x1000 has its first element at 0x1018.
uintptr_t FirstElement(const void* page, uintptr_t elementSize)
{
    return (Address(page) + sizeof(BucketPage) + elementSize) & ~(elementSize - 1);
}
} // namespace

TEST(Bucket, FirstEightByteRequestMakesOnePageAndTakesItsHighestElement)
{
    FreshPools fresh;
    BucketPools& pools = fresh.pools;
    // The heap total covers the whole process, so the test compares the difference across the one
    // call.
    int64_t heapBefore = MemoryManager::TotalHeapBytes();
    void* p = pools.Alloc(8, false);
    int64_t heapAfter = MemoryManager::TotalHeapBytes();
    ASSERT_NE(p, nullptr);

    BucketPage* page = pools.pool8.m_pPages;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->next, nullptr);
    EXPECT_EQ(page->owner, &pools.pool8);
    // 131072 bytes of elements, plus 8 spare bytes for alignment, plus the 16-byte header.
    EXPECT_EQ(heapAfter - heapBefore, 131096);
    EXPECT_EQ(MemoryManager::GetSize(page), 131096u);
    // 131072 / 8 is 16384, and one slot is given up to alignment, which leaves 16383 elements. The
    // highest therefore has index 16382, and 16382 stay free once it is taken.
    EXPECT_EQ(Address(p), FirstElement(page, 8) + 16382 * 8);
    EXPECT_LE(Address(p) + 8, Address(page) + 131096);
    EXPECT_EQ(pools.pool8.m_FreeCount, 16382u);
    EXPECT_EQ(pools.pool8.m_InUse, 1u);
    ASSERT_EQ(pools.pages.count, 1u);
    EXPECT_EQ(pools.pages.capacity, 16u);
    EXPECT_EQ(pools.pages.pairs[0].first, Bytes(page));
    // The table keeps the last byte of the block, not the address after it: 131096 - 1.
    EXPECT_EQ(pools.pages.pairs[0].last, Bytes(page) + 131095);
}

TEST(Bucket, LastFreedIsFirstReused)
{
    FreshPools fresh;
    BucketPools& pools = fresh.pools;
    void* a = pools.Alloc(64, false);
    void* b = pools.Alloc(64, false);
    ASSERT_NE(a, b);
    EXPECT_EQ(Address(a) - Address(b), 64u); // handed out from the top down
    uint32_t freeAfterTwo = pools.pool64.m_FreeCount;

    EXPECT_TRUE(pools.pool64.Free(a));
    // The free list works as a stack: a was freed before b, so b is on top and comes back first.
    EXPECT_TRUE(pools.pool64.Free(b));
    EXPECT_EQ(pools.pool64.m_FreeCount, freeAfterTwo + 2);
    EXPECT_EQ(pools.pool64.m_InUse, 0u);
    EXPECT_EQ(pools.Alloc(64, false), b);
    EXPECT_EQ(pools.Alloc(64, false), a);
    EXPECT_EQ(pools.pool64.m_FreeCount, freeAfterTwo);
}

TEST(Bucket, SixteenKiBElementsAreAlignedAndTheSixteenthTakesANewPage)
{
    FreshPools fresh;
    BucketPools& pools = fresh.pools;
    std::vector<void*> taken;
    // 262144 / 16384 is 16, less the slot given up to alignment, so one page serves 15 elements
    // and the next request finds the list empty.
    for (int i = 0; i < 15; ++i) {
        void* p = pools.Alloc(16384, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Address(p) % 16384, 0u) << i;
        taken.push_back(p);
    }
    BucketPage* firstPage = pools.pool16384.m_pPages;
    EXPECT_EQ(pools.pool16384.m_FreeCount, 0u);
    EXPECT_EQ(pools.pages.count, 1u);
    // The spare part grows with the element size: here it is 16384 bytes, enough to align the
    // first element wherever the block starts.
    EXPECT_EQ(MemoryManager::GetSize(firstPage), 262144u + 16384 + 16);

    void* sixteenth = pools.Alloc(16384, false);
    ASSERT_NE(sixteenth, nullptr);
    EXPECT_EQ(Address(sixteenth) % 16384, 0u);
    EXPECT_NE(pools.pool16384.m_pPages, firstPage);
    // A new page goes to the front of the pool's list, so the older page is reached through next.
    EXPECT_EQ(pools.pool16384.m_pPages->next, firstPage);
    EXPECT_EQ(pools.pages.count, 2u);
    EXPECT_EQ(pools.Find(sixteenth), &pools.pool16384);
    EXPECT_EQ(PageTable_Find(pools.pages, sixteenth)->first, Bytes(pools.pool16384.m_pPages));
    // The new page brought 15 elements and one of them was just handed out.
    EXPECT_EQ(pools.pool16384.m_FreeCount, 14u);
    // Sorting puts equal addresses side by side, where adjacent_find would catch an element handed
    // out twice.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
}

TEST(Bucket, FreshElementsReadTheFillByteUnlessCleared)
{
    FreshPools fresh;
    BucketPools& pools = fresh.pools;
    for (uint64_t size : {8u, 64u, 512u, 16384u}) {
        SCOPED_TRACE(size);
        auto* fill = Bytes(pools.Alloc(size, false));
        auto* cleared = Bytes(pools.Alloc(size, true));
        ASSERT_TRUE(fill != nullptr && cleared != nullptr);
        EXPECT_TRUE(std::all_of(fill, fill + size, [](uint8_t b) { return b == 0x78; }));
        EXPECT_TRUE(std::all_of(cleared, cleared + size, [](uint8_t b) { return b == 0; }));

        // A reused element does not show the free-list link it held.
        std::memset(cleared, 0xAB, size);
        CBucketBase* pool = pools.Find(cleared);
        ASSERT_TRUE(pool->Free(cleared));
        // The element just freed is on top of the free list, so the same address must come back.
        ASSERT_EQ(pools.Alloc(size, false), cleared);
        // Compares just the first pointer-sized bytes, where the link was. The bytes after them
        // may still hold 0xAB.
        EXPECT_TRUE(std::all_of(cleared, cleared + sizeof(void*), [](uint8_t b) { return b == 0x78; }));
    }
}

// Sizes up to 512 go to the next power of two, with 8 as the smallest, so 9 goes to 16 and 257 to
// 512. 16384 has a pool of its own that takes just that size: 16383 is refused rather than rounded
// up.
TEST(Bucket, RequestSizesChooseTheirPool)
{
    struct Case {
        uint64_t size;
        uint32_t elementSize; // 0: no pool serves it
    };
    const Case cases[] = {
        {1, 8},         {8, 8},    {9, 16},    {16, 16},   {17, 32},   {32, 32},   {33, 64},
        {64, 64},       {65, 128}, {128, 128}, {129, 256}, {256, 256}, {257, 512}, {512, 512},
        {16384, 16384}, {513, 0},  {1024, 0},  {16383, 0}, {16385, 0}, {32768, 0},
    };
    FreshPools fresh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = fresh.pools.Alloc(c.size, false);
        if (c.elementSize == 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr);
        ASSERT_NE(fresh.pools.Find(p), nullptr);
        EXPECT_EQ(fresh.pools.Find(p)->GetElementSize(), c.elementSize);
        EXPECT_EQ(Address(p) % c.elementSize, 0u);
    }
}

// A refused request must leave no trace: no page in the pool and no entry in the table.
TEST(Bucket, PoolsThatAreNotReadyAnswerNull)
{
    BucketPools pools;
    EXPECT_EQ(pools.Alloc(8, false), nullptr);
    EXPECT_EQ(pools.Alloc(16384, true), nullptr);
    EXPECT_EQ(pools.pool8.m_pPages, nullptr);
    EXPECT_EQ(pools.pages.count, 0u);
}

// Find asks whether an address lies in a known page, and FindElement also asks whether an element
// starts there. The page range leaves out its first byte and includes its last one, so block
// itself is not found but block + 1 is.
TEST(Bucket, FindKnowsPageBoundariesAndElementStarts)
{
    FreshPools fresh;
    BucketPools& pools = fresh.pools;
    void* p = pools.Alloc(8, false);
    ASSERT_NE(p, nullptr);
    uint8_t* block = Bytes(pools.pool8.m_pPages);
    const uint64_t blockBytes = 131096;

    struct Case {
        const char* what;
        const void* address;
        bool inPage;
        bool element;
    };
    // The first element is at block + 24 and the highest, p, at block + 131080. So block + 16 and
    // p + 8 are both multiples of 8 inside the block, yet neither is an element.
    const Case cases[] = {
        {"byte before the block", block - 1, false, false},
        {"first byte of the block", block, false, false},
        {"second byte of the block", block + 1, true, false},
        {"header", block + 16, true, false},
        {"first element", reinterpret_cast<void*>(FirstElement(block, 8)), true, true},
        {"inside an element", reinterpret_cast<void*>(FirstElement(block, 8) + 4), true, false},
        {"element handed out", p, true, true},
        {"slot past the last element", Bytes(p) + 8, true, false},
        {"last byte of the block", block + blockBytes - 1, true, false},
        {"just past the block", block + blockBytes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pools.Find(c.address), c.inPage ? &pools.pool8 : nullptr);
        EXPECT_EQ(pools.FindElement(c.address), c.element ? &pools.pool8 : nullptr);
    }
}

TEST(PageTable, GrowsByHalfAndFindsLikeALinearSearch)
{
    // Made-up, non-overlapping page blocks inserted in random order; the table never reads them.
    std::mt19937 random(1234);
    struct Range {
        uintptr_t first, last;
    };
    std::vector<Range> ranges;
    for (uintptr_t i = 0; i < 100; ++i) {
        // The blocks can't overlap: a start lies at most 0xFF into its 0x1000 step and a block
        // spans at most 0xE0F more, which ends at 0xF0E.
        uintptr_t first = 0x100000 + i * 0x1000 + (random() % 0x100);
        ranges.push_back({first, first + 0x10 + random() % 0xE00});
    }
    // Random order makes inserts land in the middle of the table too, not just at its end.
    std::shuffle(ranges.begin(), ranges.end(), random);

    PageTable table;
    // Capacity after n inserts: 16 pairs at first, half as much again when count + 1 reaches it.
    const std::pair<size_t, uint32_t> capacityAfter[] = {{1, 16},  {15, 16}, {16, 24}, {23, 24},  {24, 36},
                                                         {35, 36}, {36, 54}, {54, 81}, {81, 121}, {100, 121}};
    for (size_t i = 0; i < ranges.size(); ++i) {
        ASSERT_TRUE(
            PageTable_Insert(table, reinterpret_cast<void*>(ranges[i].first), reinterpret_cast<void*>(ranges[i].last)));
        for (const auto& [inserts, capacity] : capacityAfter) {
            if (inserts == i + 1) {
                EXPECT_EQ(table.capacity, capacity) << inserts;
            }
        }
    }
    ASSERT_EQ(table.count, 100u);
    // The table must stay sorted by first, with no equal starts.
    for (uint32_t i = 1; i < table.count; ++i)
        ASSERT_LT(table.pairs[i - 1].first, table.pairs[i].first);

    for (const Range& r : ranges) {
        // Probes both edges of each block from both sides, where a search by halves would go wrong
        // first. The expected pair comes from a plain scan with the same open start and closed
        // end.
        for (uintptr_t a : {r.first - 1, r.first, r.first + 1, (r.first + r.last) / 2, r.last, r.last + 1}) {
            const PageTable::Pair* expected = nullptr;
            for (uint32_t i = 0; i < table.count; ++i) {
                if (Address(table.pairs[i].first) < a && a <= Address(table.pairs[i].last))
                    expected = &table.pairs[i];
            }
            ASSERT_EQ(PageTable_Find(table, reinterpret_cast<void*>(a)), expected) << std::hex << a;
        }
    }
    std::free(table.pairs);
}

TEST(Bucket, SelfDrivenPoolTakesOnlyItsOwnAddresses)
{
    OwnedPool<ValueCellPool> owned;
    ValueCellPool& pool = owned.pool;
    void* cell = pool.Alloc(false);
    ASSERT_NE(cell, nullptr);
    // 1048576 / 16 is 65536 cells, less one for alignment and one handed out.
    EXPECT_EQ(pool.m_FreeCount, 65534u);
    EXPECT_EQ(Address(cell) % 16, 0u);
    uint8_t* page = Bytes(pool.m_pPages);

    int outside = 0;
    // A local variable, a byte of the page header, and the address right after the last cell:
    // 65535 cells from page + 32 end at page + 16 + 1048576. Free must refuse each and leave both
    // counts alone.
    for (void* foreign :
         {static_cast<void*>(&outside), static_cast<void*>(page + 15), static_cast<void*>(page + 16 + 1048576)}) {
        EXPECT_FALSE(pool.Free(foreign));
        EXPECT_EQ(pool.m_FreeCount, 65534u);
        EXPECT_EQ(pool.m_InUse, 1u);
    }
    EXPECT_TRUE(pool.Free(cell));
    EXPECT_EQ(pool.m_FreeCount, 65535u);
    EXPECT_EQ(pool.m_InUse, 0u);
    EXPECT_EQ(pool.Alloc(true), cell);
}

TEST(Bucket, ResetForgetsPagesListsAndCounts)
{
    OwnedPool<StackPool> owned;
    ASSERT_NE(owned.pool.Alloc(false), nullptr);
    // Reset drops the pool's pointer without freeing the page, so the test has to keep it.
    BucketPage* page = owned.pool.m_pPages;
    owned.pool.Reset();
    EXPECT_EQ(owned.pool.m_pPages, nullptr);
    EXPECT_EQ(owned.pool.m_pFreeList, nullptr);
    EXPECT_EQ(owned.pool.m_InUse, 0u);
    EXPECT_EQ(owned.pool.m_FreeCount, 0u);
    owned.pool.m_pPages = page; // so the page is given back
}

TEST(Bucket, CheckFreeListWalksEveryFreeElement)
{
    OwnedPool<StackPool> owned;
    ASSERT_NE(owned.pool.Alloc(false), nullptr);
    uint64_t before = g_BucketCheckCount;
    owned.pool.CheckFreeList();
    // A page of 1048576 / 32768 = 32 slots gives 31 elements. One is in use, which leaves 30 to
    // walk. The counter is global, hence the difference.
    EXPECT_EQ(g_BucketCheckCount - before, 30u);
}

TEST(BucketDeathTest, FreeElementOutsideEveryPageStopsTheProcess)
{
    // The exit code tells whether the pool-corruption flag was raised before the stop.
    OwnedPool<StackPool> owned;
    ASSERT_NE(owned.pool.Alloc(false), nullptr);
    // An element's first word is its link to the next free one. This array poses as an element
    // outside the page whose link leads on to the real list.
    void* bogus[1] = {owned.pool.m_pFreeList};
    owned.pool.m_pFreeList = bogus;
    // The statement runs in a child process, so neither the signal handler nor the abort touches
    // this one. The handler can't capture anything, so it reports what it saw in the globals
    // through the exit code.
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, [](int) { _exit(g_BucketCorrupt ? 3 : 4); });
            owned.pool.CheckFreeList();
        },
        testing::ExitedWithCode(3), "");
    owned.pool.m_pFreeList = bogus[0];

    FreshPools fresh;
    ASSERT_NE(fresh.pools.Alloc(8, false), nullptr);
    void* bogus8[1] = {fresh.pools.pool8.m_pFreeList};
    fresh.pools.pool8.m_pFreeList = bogus8;
    // Here the check goes through the whole set. Code 5 means that the corruption flag stayed down
    // and that the context text and element size were recorded instead, unlike the pool checked
    // directly above.
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, [](int) {
                bool recorded = std::strcmp(g_BucketCheckContext, "check") == 0 && g_BucketCheckElementSize == 8;
                _exit(!g_BucketCorrupt && recorded ? 5 : 6);
            });
            fresh.pools.Check("check");
        },
        testing::ExitedWithCode(5), "");
    fresh.pools.pool8.m_pFreeList = bogus8[0];
}
