/*
 * Tests large blocks that are mapped directly from the system in whole 2 MB huge pages. Blocks are
 * filled with a position-dependent pattern, resized, and checked for kept bytes, zeroed new memory
 * and huge-page alignment. The caller keeps track of a block's size: LargeBlock_Resize and
 * LargeBlock_Unmap take the current one, and after a resize the returned pointer and the new size
 * replace the old pair.
 */
#include "Platform/MemoryManager_LargeBlock.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

namespace {
constexpr size_t kMegabyte = size_t{1} << 20;
constexpr size_t kHugePageBytes = 2 * kMegabyte;

// Without the second term every 4096-byte page would look the same, because 4096 * 7 is a multiple
// of 256. With it, byte 0 is 0 and byte 4096 is 1, so a misplaced page shows unless it is off by a
// multiple of 1 MB.
uint8_t BlockPattern(size_t i)
{
    return static_cast<uint8_t>(i * 7 + i / 4096);
}

void FillBlock(void* block, size_t bytes)
{
    auto* b = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
        b[i] = BlockPattern(i);
}

// The first bytes that differ from the pattern, or bytes when none does.
size_t BlockPatternLength(const void* block, size_t bytes)
{
    const auto* b = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (b[i] != BlockPattern(i))
            return i;
    return bytes;
}

bool AllZeroBytes(const void* from, size_t bytes)
{
    const auto* b = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < bytes; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

bool OnHugePageBoundary(const void* block)
{
    return reinterpret_cast<uintptr_t>(block) % kHugePageBytes == 0;
}
} // namespace

TEST(LargeBlock, MappingsSpanWholeHugePages)
{
    EXPECT_EQ(LargeBlock_Mapping(1), kHugePageBytes);
    EXPECT_EQ(LargeBlock_Mapping(kHugePageBytes), kHugePageBytes);
    EXPECT_EQ(LargeBlock_Mapping(kHugePageBytes + 1), 2 * kHugePageBytes);
    // Rounding this size up would wrap around, so 0 signals failure and LargeBlock_Map returns
    // null.
    EXPECT_EQ(LargeBlock_Mapping(SIZE_MAX), 0u) << "a size whose mapping cannot be counted";
    EXPECT_EQ(LargeBlock_Map(SIZE_MAX), nullptr);
}

TEST(LargeBlock, NewBlockIsZeroAndStartsOnAHugePage)
{
    // The odd 5 bytes make the block end inside a page; its mapping is 10 MB.
    const size_t bytes = 9 * kMegabyte + 5;
    void* block = LargeBlock_Map(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(OnHugePageBoundary(block));
    EXPECT_TRUE(AllZeroBytes(block, bytes));
    FillBlock(block, bytes);
    EXPECT_EQ(BlockPatternLength(block, bytes), bytes);
    LargeBlock_Unmap(block, bytes);
}

TEST(LargeBlock, ResizingKeepsTheBytesAndZeroesWhatIsNew)
{
    struct Case {
        size_t from;
        size_t to;
    };
    // Growing, shrinking, growing by 100 bytes within the same 10 MB mapping, and shrinking from a
    // 4 MB mapping to a 2 MB one.
    const Case cases[] = {{9 * kMegabyte, 40 * kMegabyte},
                          {40 * kMegabyte, 9 * kMegabyte},
                          {9 * kMegabyte, 9 * kMegabyte + 100},
                          {3 * kMegabyte, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        void* block = LargeBlock_Map(c.from);
        ASSERT_NE(block, nullptr);
        FillBlock(block, c.from);
        void* resized = LargeBlock_Resize(block, c.from, c.to);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(OnHugePageBoundary(resized));
        const size_t kept = c.from < c.to ? c.from : c.to;
        EXPECT_EQ(BlockPatternLength(resized, kept), kept);
        const size_t oldMapping = LargeBlock_Mapping(c.from);
        // Zeros are checked only past the old mapping. From 9 MB to 40 MB the old mapping is 10
        // MB, so the last 30 MB are checked and the stretch between 9 and 10 MB is not.
        if (c.to > oldMapping) {
            EXPECT_TRUE(AllZeroBytes(static_cast<uint8_t*>(resized) + oldMapping, c.to - oldMapping));
        }
        LargeBlock_Unmap(resized, c.to);
    }
}

TEST(LargeBlock, ABlockWithNoRoomAfterItMovesWithItsBytes)
{
    // 4 MB is exactly two huge pages, so the mapping ends where the block does and the neighbour
    // can sit directly behind it.
    const size_t bytes = 4 * kMegabyte;
    auto* block = static_cast<uint8_t*>(LargeBlock_Map(bytes));
    ASSERT_NE(block, nullptr);
    FillBlock(block, bytes);
    // Something else holds the addresses right after the block.
    void* neighbour = mmap(block + bytes, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(neighbour, static_cast<void*>(block + bytes));

    auto* moved = static_cast<uint8_t*>(LargeBlock_Resize(block, bytes, 3 * bytes));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_TRUE(OnHugePageBoundary(moved));
    EXPECT_EQ(BlockPatternLength(moved, bytes), bytes);
    EXPECT_TRUE(AllZeroBytes(moved + bytes, 2 * bytes));

    // A shrunken block that grows again gets fresh memory past what it kept.
    FillBlock(moved, 3 * bytes);
    ASSERT_EQ(LargeBlock_Resize(moved, 3 * bytes, kHugePageBytes), moved) << "shrinking stays in place";
    auto* regrown = static_cast<uint8_t*>(LargeBlock_Resize(moved, kHugePageBytes, 3 * bytes));
    ASSERT_NE(regrown, nullptr);
    EXPECT_EQ(BlockPatternLength(regrown, kHugePageBytes), kHugePageBytes);
    EXPECT_TRUE(AllZeroBytes(regrown + kHugePageBytes, 3 * bytes - kHugePageBytes));
    LargeBlock_Unmap(regrown, 3 * bytes);
    munmap(neighbour, 4096);
}
