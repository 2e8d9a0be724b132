/*
 * Exercises the allocator through its public calls: small requests served by pools, others by heap
 * blocks with a header in front, and large ones in mappings of their own. The usual pattern is to
 * read the running totals, allocate or resize, compare the totals and contents, then free and
 * expect the totals to return. The pools, totals, hook and message output are shared by the whole
 * process, so tests compare differences and put back what they install. Most use a fixture that
 * calls Init first; one death test needs a process in which Init has not yet run.
 */
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Report.h"

#include "Platform/Bucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr uint64_t kMiB = uint64_t(1) << 20;

uint8_t* Bytes(void* p)
{
    return static_cast<uint8_t*>(p);
}

// Reads a header word at a negative offset from the block. Copying with memcpy avoids any demand
// on the address's alignment or on the type stored there.
uint32_t WordAt(const void* p, ptrdiff_t offset)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(p) + offset, sizeof word);
    return word;
}

// A count of zero gives true, so callers can pass an empty tail when a block shrinks.
bool AllBytes(const void* p, uint64_t count, uint8_t value)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + count, [value](uint8_t x) { return x == value; });
}

// Truncation to a byte makes the values repeat every 256 positions: 0 gives 1, 36 gives 253 and 37
// gives 4. Neighbours always differ, so shifted or zeroed contents show up.
uint8_t Pattern(uint64_t i)
{
    return static_cast<uint8_t>(i * 7 + 1);
}

void FillPattern(void* p, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i)
        Bytes(p)[i] = Pattern(i);
}

bool HasPattern(const void* p, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        if (static_cast<const uint8_t*>(p)[i] != Pattern(i))
            return false;
    }
    return true;
}

void* Alloc(uint64_t size, bool clear = false)
{
    return MemoryManager::Alloc(size, __FILE__, __LINE__, clear);
}

// The pools serve requests in every test here, as they do once start-up has run.
class MemoryManagerTest : public testing::Test {
protected:
    // Runs before every test of the fixture, so Init is called many times in one process and has
    // to tolerate the repeats.
    void SetUp() override { MemoryManager::Init(); }
};
} // namespace

TEST_F(MemoryManagerTest, ZeroBytesAndNullDoNothing)
{
    int64_t before = MemoryManager::TotalHeapBytes();
    uint32_t blocks = MemoryManager::HeapBlockCount();
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(Alloc(0, true), nullptr);
    EXPECT_EQ(MemoryManager::AlignedAlloc(0, 64, __FILE__, __LINE__, true), nullptr);
    MemoryManager::Free(nullptr);
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
    EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
}

TEST_F(MemoryManagerTest, RequestsGoToTheirPoolOrTheHeap)
{
    struct Case {
        uint64_t size;
        uint32_t elementSize; // 0: a heap block
    };
    // The sizes sit on both sides of each boundary. Here 1 rounds up to the 8-byte pool and 24 to
    // the 32-byte one, and 512 is the last small size taken by a pool. 16384 has a pool of its
    // own, while its neighbours 16383 and 16385 go to the heap.
    const Case cases[] = {{1, 8}, {24, 32}, {512, 512}, {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0}, {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Read after SCOPED_TRACE, because the trace may itself allocate through the tracked
        // operator new and would then be counted in the difference.
        int64_t before = MemoryManager::TotalHeapBytes();
        uint32_t blocks = MemoryManager::HeapBlockCount();
        void* p = Alloc(c.size);
        // Both figures are stored before the first assertion, since assertions may allocate too
        // and blur the difference.
        int64_t during = MemoryManager::TotalHeapBytes();
        uint32_t blocksDuring = MemoryManager::HeapBlockCount();
        ASSERT_NE(p, nullptr);
        if (c.elementSize != 0) {
            ASSERT_NE(MemoryManager::FindBucket(p), nullptr);
            EXPECT_EQ(MemoryManager::FindBucket(p)->GetElementSize(), c.elementSize);
            EXPECT_EQ(MemoryManager::BucketSize(p), c.elementSize);
            EXPECT_EQ(MemoryManager::GetSize(p), c.elementSize);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.elementSize, 0u);
            // IsAllocated answers for heap blocks alone, so a live pool block gives false here.
            // FindBucket is the call that recognises it.
            EXPECT_FALSE(MemoryManager::IsAllocated(p));
            MemoryManager::Free(p);
            continue;
        }
        EXPECT_EQ(MemoryManager::FindBucket(p), nullptr);
        EXPECT_EQ(MemoryManager::BucketSize(p), 0u);
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        EXPECT_EQ(MemoryManager::GetSize(p), c.size);
        // Reads the eight bytes at the lowest header offset as one 64-bit value, low word first.
        // After them come the low half of the size at -24 and the two guard words at -20 and -16.
        EXPECT_EQ(WordAt(p, -32) | uint64_t(WordAt(p, -28)) << 32, 0u);
        EXPECT_EQ(WordAt(p, -24), c.size);
        EXPECT_EQ(WordAt(p, -20), 0xDEADC0DEu);
        EXPECT_EQ(WordAt(p, -16), 0xBAADB00Bu);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        // The total grows by the requested size, without the header: a request for 513 bytes adds
        // exactly 513.
        EXPECT_EQ(during - before, int64_t(c.size));
        EXPECT_EQ(blocksDuring - blocks, 1u);
        MemoryManager::Free(p);
        EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
        EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
    }
}

TEST_F(MemoryManagerTest, ClearedBlocksReadZero)
{
    // The sizes reach the different sources of memory: 8, 100 and 16384 come from pools, 70000
    // from the heap, and 9 MiB from a mapping of its own.
    for (uint64_t size : {uint64_t(8), uint64_t(100), uint64_t(16384), uint64_t(70000), 9 * kMiB}) {
        SCOPED_TRACE(size);
        // Leave dirty memory behind for the cleared request to reuse.
        void* dirty = Alloc(size);
        std::memset(dirty, 0xCD, size);
        MemoryManager::Free(dirty);
        void* p = Alloc(size, true);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllBytes(p, size, 0));
        MemoryManager::Free(p);
    }
}

TEST_F(MemoryManagerTest, HugeBlocksKeepTheirWholeSizeOrFailCleanly)
{
    // The first size no longer fits a signed 32-bit integer and the second does not fit 32 bits at
    // all. A size cut short anywhere on the way would show up in the totals or in GetSize.
    for (uint64_t size : {(uint64_t(1) << 31) + 1, (uint64_t(1) << 32) + 5}) {
        SCOPED_TRACE(size);
        int64_t before = MemoryManager::TotalHeapBytes();
        auto* p = Bytes(Alloc(size));
        int64_t during = MemoryManager::TotalHeapBytes();
        if (p == nullptr) {
            // A machine may be unable to supply this much memory. Failure is accepted, provided
            // the total stays as it was.
            EXPECT_EQ(during, before);
            continue;
        }
        EXPECT_EQ(during - before, int64_t(size));
        EXPECT_EQ(MemoryManager::GetSize(p), size);
        EXPECT_EQ(WordAt(p, -24), uint32_t(size));
        // The header keeps the size in two halves. For 2^32 + 5 the low word at -24 holds 5 and
        // the high word here holds 1.
        EXPECT_EQ(WordAt(p, -12), uint32_t(size >> 32));
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        p[0] = 0x11;
        // Writing the first and last byte proves the full range is usable without filling
        // gigabytes.
        p[size - 1] = 0x22;
        EXPECT_EQ(MemoryManager::ReAlloc(p, size, __FILE__, __LINE__), p);

        auto* q = Bytes(MemoryManager::ReAlloc(p, 1000, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q[0], 0x11);
        EXPECT_EQ(MemoryManager::GetSize(q), 1000u);
        EXPECT_EQ(MemoryManager::TotalHeapBytes() - before, 1000);
        MemoryManager::Free(q);
        EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
    }
}

TEST_F(MemoryManagerTest, AlignedBlocksCarryTheirOffset)
{
    struct Case {
        uint64_t size;
        uint32_t alignment;
    };
    const Case cases[] = {{100, 64},     {1000, 64},   {1000, 4096}, {5000, 256},
                          {20000, 1024}, {3000, 4096}, {700, 4096},  {100000, 4096}};
    bool offsetSeen = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " aligned to " << c.alignment);
        // The raw request leaves room for the worst shift. 100 bytes aligned to 64 need 163, which
        // still fits a pool, while 3000 aligned to 4096 need 7095 and go to the heap.
        const uint64_t rawSize = c.size + c.alignment - 1;
        int64_t before = MemoryManager::TotalHeapBytes();
        auto* a = Bytes(MemoryManager::AlignedAlloc(c.size, c.alignment, __FILE__, __LINE__, false));
        int64_t during = MemoryManager::TotalHeapBytes();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % c.alignment, 0u);
        if (rawSize <= 512) {
            // A pool element is aligned to its own size: an ordinary pool block.
            EXPECT_NE(MemoryManager::FindBucket(a), nullptr);
            EXPECT_FALSE(MemoryManager::IsAllocated(a));
            MemoryManager::Free(a);
            continue;
        }
        EXPECT_EQ(during - before, int64_t(rawSize));
        EXPECT_TRUE(MemoryManager::IsAllocated(a));
        uint32_t offsetWord = WordAt(a, -4);
        // An address moved forward inside its raw block has a marker at -8 and, at -4, the
        // distance with the top bit set. If the raw address already met the alignment there is no
        // shift, and the size is that of the raw block.
        if ((offsetWord & 0x80000000u) != 0 && WordAt(a, -8) == 0x1234ABCDu) {
            offsetSeen = true;
            uint32_t offset = offsetWord & 0x7FFFFFFFu;
            EXPECT_GT(offset, 0u);
            EXPECT_LT(offset, c.alignment);
            uint8_t* raw = a - offset;
            EXPECT_TRUE(MemoryManager::IsAllocated(raw));
            EXPECT_EQ(MemoryManager::GetSize(raw), rawSize);
            // The usable size runs from the aligned address to the end of the raw block. For 1000
            // bytes aligned to 64 with a shift of 48, that is 1063 - 48 = 1015, still enough for
            // the request.
            EXPECT_EQ(MemoryManager::GetSize(a), rawSize - offset);
        } else {
            EXPECT_EQ(MemoryManager::GetSize(a), rawSize);
        }
        EXPECT_GE(MemoryManager::GetSize(a), c.size);
        MemoryManager::Free(a);
        EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
    }
    // Whether a block is shifted depends on where the heap places it. Without this check the
    // marker branch could go untested in every case while the test still passed.
    EXPECT_TRUE(offsetSeen);
}

TEST_F(MemoryManagerTest, AlignedAllocClearsTheWholeRequestAndRefusesBadAlignments)
{
    for (uint64_t size : {100u, 3000u, 50000u}) {
        SCOPED_TRACE(size);
        // The size matches the raw request that follows for alignment 4096, so the heap has good
        // reason to hand the same dirty memory back. A request of 100 becomes 4195 in both calls.
        void* dirty = Alloc(size + 4095);
        std::memset(dirty, 0xCD, size + 4095);
        MemoryManager::Free(dirty);
        void* a = MemoryManager::AlignedAlloc(size, 4096, __FILE__, __LINE__, true);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(AllBytes(a, size, 0));
        MemoryManager::Free(a);
    }
    // None of these values is a power of two; the last also has the top bit set, which the offset
    // word uses as its flag.
    for (uint32_t alignment : {0u, 3u, 48u, 0x80000001u})
        EXPECT_EQ(MemoryManager::AlignedAlloc(64, alignment, __FILE__, __LINE__, false), nullptr) << alignment;
    // Adding the 63 spare bytes would wrap the 64-bit sum round to 52. The call must refuse, not
    // return a tiny block.
    EXPECT_EQ(MemoryManager::AlignedAlloc(UINT64_MAX - 10, 64, __FILE__, __LINE__, false), nullptr);
}

TEST_F(MemoryManagerTest, ReAllocKeepsTheOldBytesAndZeroesTheTail)
{
    struct Case {
        uint64_t from; // 0: starts from null
        uint64_t to;
    };
    // Pool targets too: their recycled and fresh elements hold non-zero bytes.
    // Large blocks too, which live in mappings of their own.
    const Case cases[] = {{0, 100},
                          {0, 3000},
                          {1000, 3000},
                          {3000, 1000},
                          {24, 1000},
                          {1000, 24},
                          {16384, 20000},
                          {8, 60},
                          {100, 500},
                          {300, 16384},
                          {0, 9 * kMiB},
                          {5000, 9 * kMiB},
                          {9 * kMiB, 20 * kMiB},
                          {20 * kMiB, 9 * kMiB + 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        void* p = nullptr;
        if (c.from != 0) {
            // Cleared because a pool element can be larger than the request. 24 bytes sit in a
            // 32-byte element, and its last 8 bytes may be carried along as old contents; they
            // must be zero for the tail check to hold.
            p = Alloc(c.from, true);
            FillPattern(p, c.from);
        }
        auto* q = Bytes(MemoryManager::ReAlloc(p, c.to, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        uint64_t kept = std::min(c.from, c.to);
        EXPECT_TRUE(HasPattern(q, kept));
        // On a shrink the tail is empty and this passes at once. On growth from 1000 to 3000 it
        // covers the 2000 new bytes.
        EXPECT_TRUE(AllBytes(q + kept, c.to - kept, 0));
        MemoryManager::Free(q);
    }
}

TEST_F(MemoryManagerTest, ALargeBlockGrownAgainAfterShrinkingShowsNoneOfItsOldBytes)
{
    // The shrink keeps the block's pages past its new size up to the end of its mapping; the
    // cleared growth must zero them, not show what they held. The mapping shrinks with the block,
    // or stays as it was.
    const std::pair<uint64_t, uint64_t> cases[] = {{20 * kMiB, 20 * kMiB - 100000}, {21 * kMiB, 20 * kMiB + kMiB / 2}};
    for (const auto& [full, shrunk] : cases) {
        SCOPED_TRACE(testing::Message() << full << " to " << shrunk);
        auto* p = Bytes(Alloc(full));
        ASSERT_NE(p, nullptr);
        FillPattern(p, full);
        // The uncleared call is used for the shrink so that the old pattern may stay in memory
        // beyond the new end, ready to be exposed by the growth that follows.
        auto* q = Bytes(MemoryManager::ReAllocUncleared(p, shrunk, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        auto* r = Bytes(MemoryManager::ReAlloc(q, full, __FILE__, __LINE__));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(HasPattern(r, shrunk));
        // In the first case these are the last 100000 bytes, which held the pattern before the
        // shrink.
        EXPECT_TRUE(AllBytes(r + shrunk, full - shrunk, 0));
        MemoryManager::Free(r);
    }
}

TEST_F(MemoryManagerTest, ReAllocUnclearedKeepsTheOldBytes)
{
    // Heap to heap in place or moved, pool to heap and back, and from null.
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, 3000},  {1000, 3000},        {3000, 1000},          {24, 1000},       {1000, 24}, {100000, 4000000},
        {100, 500}, {4000000, 9 * kMiB}, {9 * kMiB, 30 * kMiB}, {30 * kMiB, 1000}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        void* p = nullptr;
        if (from != 0) {
            p = Alloc(from, true);
            FillPattern(p, from);
        }
        auto* q = Bytes(MemoryManager::ReAllocUncleared(p, to, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        // Just the bytes common to both sizes are compared; what lies past them is unspecified
        // after an uncleared growth.
        EXPECT_TRUE(HasPattern(q, std::min(from, to)));
        // Not an equality, because a pool block reports its element size: 24 bytes give 32 and 500
        // give 512.
        EXPECT_GE(MemoryManager::GetSize(q), to);
        MemoryManager::Free(q);
    }
    void* p = Alloc(1000, true);
    // A new size of zero returns null, and p is not used or freed after this.
    EXPECT_EQ(MemoryManager::ReAllocUncleared(p, 0, __FILE__, __LINE__), nullptr);
}

TEST_F(MemoryManagerTest, ReAllocToTheSameSizeOrToZero)
{
    void* heap = Alloc(1000);
    EXPECT_EQ(MemoryManager::ReAlloc(heap, 1000, __FILE__, __LINE__), heap);
    void* pool = Alloc(32);
    EXPECT_EQ(MemoryManager::ReAlloc(pool, 32, __FILE__, __LINE__), pool);

    // Read while the pool block is still held, so the release through a zero size must raise the
    // free bytes by its 32-byte element.
    uint64_t poolFree = MemoryManager::BucketBytesFree();
    EXPECT_EQ(MemoryManager::ReAlloc(pool, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemoryManager::BucketBytesFree(), poolFree + 32);
    int64_t heapBytes = MemoryManager::TotalHeapBytes();
    EXPECT_EQ(MemoryManager::ReAlloc(heap, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), heapBytes - 1000);
}

TEST_F(MemoryManagerTest, ReAllocBetweenHeapSizesKeepsTheBookkeeping)
{
    // Heap blocks are resized by the system heap, large ones through their own mappings, and a
    // block may move between the two; either may move it: the totals, the block count and the
    // recognition of the old and new addresses must follow.
    struct Case {
        uint64_t from;
        uint64_t to;
    };
    // The sizes cover growing and shrinking on the heap, crossing to a mapping and back, resizing
    // between mappings, and a growth of just 5 bytes.
    const Case cases[] = {
        {1000, 3000},    {3000, 1000},       {1000, 300000},        {300000, 900000},      {900000, 2000},
        {513, 16385},    {900000, 9 * kMiB}, {9 * kMiB, 40 * kMiB}, {40 * kMiB, 9 * kMiB}, {9 * kMiB, 9 * kMiB + 5},
        {9 * kMiB, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        void* p = Alloc(c.from);
        FillPattern(p, c.from);
        // Asked before, so that a size remembered for the old block would show below.
        EXPECT_EQ(MemoryManager::GetSize(p), c.from);
        const int64_t bytes = MemoryManager::TotalHeapBytes();
        const uint32_t blocks = MemoryManager::HeapBlockCount();
        auto* q = Bytes(MemoryManager::ReAlloc(p, c.to, __FILE__, __LINE__));
        ASSERT_NE(q, nullptr);
        const uint64_t kept = std::min(c.from, c.to);
        EXPECT_TRUE(HasPattern(q, kept));
        EXPECT_TRUE(AllBytes(q + kept, c.to - kept, 0));
        EXPECT_EQ(MemoryManager::GetSize(q), c.to);
        EXPECT_TRUE(MemoryManager::IsAllocated(q));
        // The block may also grow in place, so the old address must be forgotten only when it has
        // changed.
        if (q != p) {
            EXPECT_FALSE(MemoryManager::IsAllocated(p));
        }
        // Signed arithmetic is needed because a shrink lowers the total: 3000 to 1000 gives -2000.
        EXPECT_EQ(MemoryManager::TotalHeapBytes() - bytes, int64_t(c.to) - int64_t(c.from));
        EXPECT_EQ(MemoryManager::HeapBlockCount(), blocks);
        MemoryManager::Free(q);
        // The baseline was read while the old block was live and included its size, so that size
        // is taken off here.
        EXPECT_EQ(MemoryManager::TotalHeapBytes(), bytes - int64_t(c.from));
    }
}

TEST_F(MemoryManagerTest, ReAllocOfAnAlignedBlockGivesAnOrdinaryOne)
{
    auto* a = Bytes(MemoryManager::AlignedAlloc(3000, 4096, __FILE__, __LINE__, false));
    FillPattern(a, 3000);
    // The old size runs from the aligned address to the end of the raw block.
    uint64_t oldSize = MemoryManager::GetSize(a);
    ASSERT_GE(oldSize, 3000u);
    ASSERT_LE(oldSize, 3000u + 4095);
    int64_t before = MemoryManager::TotalHeapBytes();
    auto* q = Bytes(MemoryManager::ReAlloc(a, 10000, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(HasPattern(q, 3000));
    // Bytes between 3000 and the old size are left out of both checks. They belonged to the old
    // block and were copied, but this test never gave them a value.
    EXPECT_TRUE(AllBytes(q + oldSize, 10000 - oldSize, 0));
    EXPECT_EQ(MemoryManager::GetSize(q), 10000u);
    EXPECT_EQ(WordAt(q, -20), 0xDEADC0DEu);
    // The old block counted with its raw size of 7095, so the total rises by 10000 - 7095 = 2905.
    EXPECT_EQ(MemoryManager::TotalHeapBytes() - before, 10000 - (3000 + 4095));
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, FailedReAllocLeavesTheOldBlock)
{
    void* p = Alloc(1000);
    FillPattern(p, 1000);
    // No block of this size can exist, and a failed resize must leave the caller's pointer valid
    // with its contents, size and record unchanged.
    EXPECT_EQ(MemoryManager::ReAlloc(p, UINT64_MAX, __FILE__, __LINE__), nullptr);
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    EXPECT_EQ(MemoryManager::GetSize(p), 1000u);
    EXPECT_TRUE(HasPattern(p, 1000));
    MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, SetLengthStoresTheNewBlockBack)
{
    void* variable = nullptr;
    // Starting from a null variable makes this a first allocation. The call both returns the block
    // and stores it in the variable, and the later calls rely on the stored value.
    void* grown = MemoryManager::SetLength(&variable, 100, __FILE__, __LINE__);
    EXPECT_NE(grown, nullptr);
    EXPECT_EQ(variable, grown);
    FillPattern(variable, 100);
    MemoryManager::SetLength(&variable, 2000, __FILE__, __LINE__);
    EXPECT_TRUE(HasPattern(variable, 100));
    EXPECT_TRUE(AllBytes(Bytes(variable) + 100, 1900, 0));
    EXPECT_EQ(MemoryManager::SetLength(&variable, 0, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(variable, nullptr);
}

TEST_F(MemoryManagerTest, ForeignPointersAreNeverTakenForOurs)
{
    // A loaded file may hold bytes that look like a header: they must not make its insides ours.
    std::vector<uint8_t> file(256, 0);
    const uint32_t guards[] = {0xDEADC0DE, 0xBAADB00B};
    // Puts the two guard words where a heap header would have them, at -20 and -16 from byte 128,
    // so that byte 128 looks like the start of a block.
    std::memcpy(file.data() + 128 - 20, guards, sizeof guards);
    // The second word is the top bit plus an offset of 64. Seen from byte 192 it leads back to
    // byte 128, so the forged marker points to the forged header.
    const uint32_t marker[] = {0x1234ABCD, 0x80000040};
    std::memcpy(file.data() + 192 - 8, marker, sizeof marker);
    void* systemBlock = std::malloc(100);
    void* heap = Alloc(1000);
    void* pool = Alloc(32);
    int local = 0;

    struct Case {
        const char* what;
        const void* p;
        bool allocated;
        uint64_t size;
    };
    const Case cases[] = {
        {"heap block", heap, true, 1000},
        {"pool block", pool, false, 32},
        {"inside a heap block", Bytes(heap) + 16, false, 0},
        {"inside a pool block", Bytes(pool) + 8, false, 0},
        {"forged heap header", file.data() + 128, false, 0},
        {"forged aligned marker", file.data() + 192, false, 0},
        {"system heap block", systemBlock, false, 0},
        {"stack", &local, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MemoryManager::IsAllocated(c.p), c.allocated);
        // The pool block reports its 32 bytes although IsAllocated is false for it, while every
        // pointer that is not the start of a block reports zero.
        EXPECT_EQ(MemoryManager::GetSize(c.p), c.size);
    }
    std::free(systemBlock);
    MemoryManager::Free(heap);
    MemoryManager::Free(pool);
}

TEST_F(MemoryManagerTest, FreeOfForeignOrMisplacedPointers)
{
    // A block some other code took from the system heap goes back there (a leak checker sees it).
    int64_t heapBytes = MemoryManager::TotalHeapBytes();
    MemoryManager::Free(std::malloc(100));
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), heapBytes);

    // An address inside a pool element is no block: nothing changes.
    auto* p = Bytes(Alloc(64));
    uint64_t poolFree = MemoryManager::BucketBytesFree();
    MemoryManager::Free(p + 8);
    EXPECT_FALSE(MemoryManager::BucketFree(p + 8));
    EXPECT_EQ(MemoryManager::BucketBytesFree(), poolFree);
    // The exact start of the element is accepted, after the address 8 bytes further in was
    // refused, and all 64 bytes become free again.
    EXPECT_TRUE(MemoryManager::BucketFree(p));
    EXPECT_EQ(MemoryManager::BucketBytesFree(), poolFree + 64);
}

TEST(MemoryManagerDeathTest, ReAllocOfAForeignPointerStopsTheProcess)
{
    // This suite does not use the fixture, so it has to call Init itself to have the pools serve.
    MemoryManager::Init();
    std::vector<uint8_t> file(256, 0);
    const uint32_t guards[] = {0xDEADC0DE, 0xBAADB00B};
    std::memcpy(file.data() + 128 - 20, guards, sizeof guards);
    void* systemBlock = std::malloc(100);
    void* heap = Alloc(1000);
    void* pool = Alloc(32);
    int local = 0;
    const std::pair<const char*, void*> cases[] = {
        {"stack", &local},
        {"system heap block", systemBlock},
        {"inside a heap block", Bytes(heap) + 16},
        {"inside a pool block", Bytes(pool) + 8},
        {"forged heap header", file.data() + 128},
    };
    for (const auto& [what, p] : cases) {
        SCOPED_TRACE(what);
        // The call runs in a child process that is expected to die. The blocks in this process
        // stay intact, so the loop can go on and the frees below remain valid.
        EXPECT_DEATH(MemoryManager::ReAlloc(p, 10, __FILE__, __LINE__),
                     "Why are we reallocing a block that we didn't alloc\\?!");
    }
    std::free(systemBlock);
    MemoryManager::Free(heap);
    MemoryManager::Free(pool);
}

namespace {
struct HookCall {
    int calls = 0;
    std::string message;
    bool flag = false;
};
// The hook receives just a message and a flag, with no context pointer, so its findings travel
// through this global. The test resets it for each case.
HookCall g_hookCall;

void RecordingHook(const char* message, bool flag)
{
    ++g_hookCall.calls;
    g_hookCall.message = message;
    g_hookCall.flag = flag;
}
} // namespace

TEST_F(MemoryManagerTest, FailedRequestIsReportedThroughTheHook)
{
    struct Case {
        uint64_t size;
        const char* message;
    };
    // Adding a 32-byte header to the first size would wrap to 31, so it must be refused before
    // that sum is trusted. The second does not wrap but exceeds the largest signed 64-bit value.
    // Both are printed unsigned in the message.
    const Case cases[] = {
        {UINT64_MAX, "Memory allocation failed: Attempting to allocate 18446744073709551615 bytes\n"},
        {uint64_t(1) << 63, "Memory allocation failed: Attempting to allocate 9223372036854775808 bytes\n"},
    };
    // Captures the same figure three times: as a signed decimal, as hex with at least eight
    // digits, and in megabytes with two decimals.
    const std::regex usedLine(R"(Total memory used = (-?[0-9]+)\(0x([0-9a-f]{8,})\) bytes (-?[0-9]+\.[0-9]{2})MB\n)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        g_hookCall = HookCall{};
        MemoryManager::SetOutOfMemoryHook(RecordingHook);
        testing::internal::CaptureStdout();
        void* p = Alloc(c.size);
        std::string out = testing::internal::GetCapturedStdout();
        // The hook is removed before the assertions, so a failed one cannot leave it installed for
        // later tests.
        MemoryManager::SetOutOfMemoryHook(nullptr);

        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(g_hookCall.calls, 1);
        EXPECT_EQ(g_hookCall.message, c.message);
        EXPECT_TRUE(g_hookCall.flag);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out, m, usedLine)) << out;
        long long bytes = std::stoll(m[1]);
        EXPECT_EQ(static_cast<unsigned long long>(bytes), std::stoull(m[2], nullptr, 16));
        // Rounding to two decimals can be off by 0.005; the remainder allows for loss in the
        // conversion to megabytes.
        EXPECT_NEAR(std::stod(m[3]), bytes / 1048576.0, 0.006);
    }

    // Without a hook the failure is silent.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Alloc(UINT64_MAX), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace {
// The thread outlives the hook call that starts it, so it is kept here for the test to join once
// Alloc has returned.
std::thread g_hookThread;
std::future<bool> g_hookThreadDone;
bool g_otherThreadAllocated = false;

// Waits for another thread's allocation: that only finishes when the allocator's lock is free.
void AllocatingHook(const char*, bool)
{
    std::promise<bool> done;
    g_hookThreadDone = done.get_future();
    g_hookThread = std::thread([promise = std::move(done)]() mutable {
        void* p = MemoryManager::Alloc(1000, __FILE__, __LINE__, true);
        MemoryManager::Free(p);
        promise.set_value(p != nullptr);
    });
    // The bounded wait turns a lock held across the hook into a failed check. The hook then
    // returns, letting the blocked thread finish.
    g_otherThreadAllocated =
        g_hookThreadDone.wait_for(std::chrono::seconds(120)) == std::future_status::ready && g_hookThreadDone.get();
}
} // namespace

TEST_F(MemoryManagerTest, HookRunsWithTheLockReleased)
{
    MemoryManager::SetOutOfMemoryHook(AllocatingHook);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Alloc(UINT64_MAX), nullptr);
    testing::internal::GetCapturedStdout();
    MemoryManager::SetOutOfMemoryHook(nullptr);
    // A joinable thread proves that the hook ran, since nothing else starts it.
    ASSERT_TRUE(g_hookThread.joinable());
    g_hookThread.join();
    EXPECT_TRUE(g_otherThreadAllocated);
}

TEST_F(MemoryManagerTest, OperatorNewThrowsInsteadOfReturningNull)
{
    // 1000 bytes is a heap size, which IsAllocated can recognise. A pool-sized probe would give
    // false even when operator new is routed here.
    auto* probe = new char[1000];
    bool routed = MemoryManager::IsAllocated(probe);
    delete[] probe;
    if (!routed)
        GTEST_SKIP() << "global operator new is not routed through the tracked allocator in this build";

    // Through the pools and the heap, cleared.
    auto* small = new uint64_t[4];
    EXPECT_NE(MemoryManager::FindBucket(small), nullptr);
    delete[] small;
    // operator new must return a non-null pointer even for zero bytes, although the allocator's
    // own Alloc returns null for them.
    auto* none = new char[0];
    EXPECT_NE(none, nullptr);
    delete[] none;
    volatile size_t huge = SIZE_MAX; // out of the compiler's sight
    // The results go through a volatile pointer, so the compiler cannot drop the unused allocation.
    void* volatile kept = nullptr;
    EXPECT_THROW(kept = ::operator new(huge), std::bad_alloc);
    EXPECT_THROW(kept = ::operator new[](huge / 2), std::bad_alloc);
    EXPECT_EQ(kept, nullptr);
    // The nothrow form reports the same failure with null.
    EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
}

namespace {
struct Report {
    const char* key = nullptr;
    int64_t value = 0;
    int calls = 0;
};

void RecordReport(void* context, const char* key, int64_t value)
{
    auto* report = static_cast<Report*>(context);
    report->key = key;
    report->value = value;
    ++report->calls;
}
} // namespace

TEST_F(MemoryManagerTest, DumpMemoryReportsTheBytesInUse)
{
    void* block = Alloc(5000);
    // Figures are taken once the output capture, which allocates, has started.
    Report report;
    testing::internal::CaptureStdout();
    // The heap total includes the pools' pages, so the bytes still free in them are taken off to
    // get what is in use.
    int64_t expected = MemoryManager::TotalHeapBytes() - int64_t(MemoryManager::BucketBytesFree());
    int64_t usage = MemoryManager_BytesInUse();
    MemoryManager::DumpMemory(RecordReport, &report, true);
    // With a callback the figure goes there, and nothing may be printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(usage, expected);
    EXPECT_EQ(report.calls, 1);
    EXPECT_STREQ(report.key, "totalUsed");
    EXPECT_EQ(report.value, expected);

    testing::internal::CaptureStdout();
    expected = MemoryManager_BytesInUse();
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    std::string out = testing::internal::GetCapturedStdout();
    char line[128];
    // Builds the expected line with the same float division, so that the rounding of the megabyte
    // figure agrees to the last digit.
    std::snprintf(line, sizeof line, "Total memory used = %lld(0x%08llx) bytes %.2fMB\n", (long long)expected,
                  (unsigned long long)expected, double(float(expected) / 1048576.0f));
    EXPECT_EQ(out, line);
    MemoryManager::Free(block);
}

TEST_F(MemoryManagerTest, TheReportGoesToTheInstalledMessageOutput)
{
    // Static, so that the lambda below can reach it without a capture; a capturing lambda would
    // not convert to a plain function pointer.
    static std::string said;
    said.clear();
    const MemoryMessageOutput previous = MemoryManager_GetMessageOutput();
    MemoryManager_SetMessageOutput([](const char* text) { said += text; });
    testing::internal::CaptureStdout();
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    const std::string out = testing::internal::GetCapturedStdout();
    // The previous output is put back before the assertions, so later reports go where they did
    // before.
    MemoryManager_SetMessageOutput(previous);
    EXPECT_EQ(out, "");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix.
    EXPECT_EQ(said.rfind("Total memory used = ", 0), 0u) << said;
    EXPECT_EQ(said.back(), '\n');
    // The first line break is the last character, so the report arrived as exactly one line.
    EXPECT_EQ(said.find('\n'), said.size() - 1);
}

TEST_F(MemoryManagerTest, BucketBytesFreeCountsFreeElementsAndTheStackPool)
{
    void* p = Alloc(64);
    uint64_t taken = MemoryManager::BucketBytesFree();
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::BucketBytesFree() - taken, 64u);

    CBucket<32768, 1048576, 0> stackPool;
    ASSERT_NE(stackPool.Alloc(false), nullptr);
    uint64_t without = MemoryManager::BucketBytesFree();
    MemoryManager::SetStackPool(&stackPool);
    uint64_t with = MemoryManager::BucketBytesFree();
    // Unregistered before the local pool goes out of scope, because the manager would otherwise
    // keep a pointer to a dead object.
    MemoryManager::SetStackPool(nullptr);
    // 1048576 bytes would divide into 32 elements of 32768. With one handed out, the expected
    // count is 30, so one element's room is not available to callers.
    EXPECT_EQ(with - without, 30u * 32768);
    ::operator delete(stackPool.m_pPages);
}

TEST_F(MemoryManagerTest, CheckBucketsWalksAllEightPools)
{
    void* p = Alloc(8); // at least one page exists
    uint64_t freeElements = 0;
    for (int i = 0; i < BucketPools::kPoolCount; ++i)
        freeElements += g_BucketPools.Pool(i)->m_FreeCount;
    uint64_t before = g_BucketCheckCount;
    MemoryManager::CheckBuckets("test");
    // The counter rises by one per free element visited, so the difference must equal the sum of
    // the free counts over all pools.
    EXPECT_EQ(g_BucketCheckCount - before, freeElements);
    EXPECT_STREQ(g_BucketCheckContext, "test");
    // The recorded element size is that of the 16384-byte pool, which shows the walk got as far as
    // that pool.
    EXPECT_EQ(g_BucketCheckElementSize, 16384u);
    MemoryManager::Free(p);
}

TEST(MemoryManager, FrameCounterRisesOncePerFrame)
{
    uint32_t before = MemoryManager::FrameCount();
    MemoryManager::NextFrame();
    MemoryManager::NextFrame();
    // Other tests may have advanced the counter, so the difference is compared; unsigned
    // subtraction stays right even if it wraps.
    EXPECT_EQ(MemoryManager::FrameCount() - before, 2u);
}

TEST_F(MemoryManagerTest, ManyThreadsAllocateAndFreeTogether)
{
    // Each pool first gets more free elements than the four threads can hold at once (51 each), so
    // that no page is made meanwhile, however the threads interleave: a page's own bytes would
    // count as used.
    {
        std::vector<void*> warm;
        // Doubling from 8 to 512 visits seven pools. Each gets 256 blocks, more than the 4 * 51 =
        // 204 the threads can hold together.
        for (uint64_t size = 8; size <= 512; size *= 2)
            for (int i = 0; i < 4 * 64; ++i)
                warm.push_back(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        for (void* p : warm)
            MemoryManager::Free(p);
    }
    int64_t before = MemoryManager::TotalHeapBytes() - int64_t(MemoryManager::BucketBytesFree());
    auto work = [](unsigned seed) {
        std::vector<void*> held;
        for (unsigned i = 0; i < 20000; ++i) {
            // Each thread steps its own seed, so its sequence of sizes is the same in every run
            // however the threads interleave. The lowest bit alternates, so every second request
            // asks for cleared memory.
            seed = seed * 1103515245 + 12345;
            // Gives sizes from 1 to 2000, which mixes pool and heap blocks. The shift leaves out
            // the low bits, whose pattern is very regular.
            uint64_t size = 1 + (seed >> 8) % 2000;
            void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, (seed & 1) != 0);
            std::memset(p, int(i), size);
            held.push_back(p);
            if (held.size() > 50) {
                // Frees a block chosen by the seed, fills its slot with the last pointer and
                // shortens the list. The index is the same both times, since the size does not
                // change until pop_back.
                MemoryManager::Free(held[seed % held.size()]);
                held[seed % held.size()] = held.back();
                held.pop_back();
            }
        }
        for (void* p : held)
            MemoryManager::Free(p);
    };
    {
        std::vector<std::thread> threads;
        // Seeds 1 to 4 give each thread a different sequence.
        for (unsigned t = 0; t < 4; ++t)
            threads.emplace_back(work, t + 1);
        for (std::thread& t : threads)
            t.join();
    }
    // Every block went back.
    EXPECT_EQ(MemoryManager::TotalHeapBytes() - int64_t(MemoryManager::BucketBytesFree()), before);
}

TEST(MemoryManagerDeathTest, BeforeInitEverythingGoesToTheHeap)
{
    // A fresh process, in which nothing has let the pools serve yet.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // This style runs the test binary afresh for the child, which therefore does not inherit pools
    // made ready by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failures = 0;
            auto check = [&failures](bool ok, const char* what) {
                // Failures are counted and turned into the exit code, because the parent judges
                // the child by its exit status. The text on stderr names the check that failed.
                if (!ok) {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            void* small = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
            check(MemoryManager::IsAllocated(small) && MemoryManager::FindBucket(small) == nullptr, "8 bytes");
            check(MemoryManager::GetSize(small) == 8, "size of 8 bytes");
            MemoryManager::Free(small);

            int64_t before = MemoryManager::TotalHeapBytes();
            auto* a = static_cast<uint8_t*>(MemoryManager::AlignedAlloc(100, 64, __FILE__, __LINE__, true));
            check(MemoryManager::TotalHeapBytes() - before == 163, "raw request of 163 bytes");
            check(reinterpret_cast<uintptr_t>(a) % 64 == 0, "aligned");
            check(MemoryManager::IsAllocated(a), "aligned block is ours");
            if ((WordAt(a, -4) & 0x80000000u) != 0)
                check(WordAt(a, -8) == 0x1234ABCDu, "marker");
            MemoryManager::Free(a);
            check(MemoryManager::TotalHeapBytes() == before, "freed");

            MemoryManager::Init();
            void* pooled = MemoryManager::Alloc(8, __FILE__, __LINE__, false);
            check(MemoryManager::FindBucket(pooled) != nullptr, "pool after Init");
            std::fflush(stderr);
            _exit(failures == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}
