/*
 * Tests the C-style allocation functions on top of MemoryManager: malloc, calloc, realloc, string
 * copies and free, then the statistics and backtrace calls. Small requests come from pools and
 * others from the heap, and TotalHeapBytes counts only the latter, so the tests compare that total
 * before and after to see where a block came from and that it was given back. The fixture calls
 * Init before each of its tests. The backtrace test does without the fixture, and its text must go
 * back to the system heap through std::free.
 */
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {
class MemoryManagerCFunctions : public testing::Test {
protected:
    void SetUp() override { MemoryManager::Init(); }
};

bool AllBytes(const void* p, size_t count, uint8_t value)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::all_of(b, b + count, [value](uint8_t x) { return x == value; });
}
} // namespace

TEST_F(MemoryManagerCFunctions, AllocationsAreTrackedHeapOrPoolBlocks)
{
    struct Case {
        const char* name;
        size_t bytes;
        bool heap;
    };
    const Case cases[] = {{"pool size", 24, false}, {"heap size", 1000, true}, {"above the pools", 16385, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Differences are compared, not absolute totals, because other blocks may already be on
        // the heap.
        int64_t before = MemoryManager::TotalHeapBytes();
        void* raw = kk_malloc(c.bytes);
        ASSERT_NE(raw, nullptr);
        // IsAllocated reports heap blocks only, so it is false for a live pool block.
        EXPECT_EQ(MemoryManager::IsAllocated(raw), c.heap);
        // GetSize may exceed the request, as a block can be rounded up, while the heap total grows
        // by exactly the bytes asked for.
        EXPECT_GE(MemoryManager::GetSize(raw), c.bytes);
        EXPECT_EQ(MemoryManager::TotalHeapBytes() - before, c.heap ? int64_t(c.bytes) : 0);
        std::memset(raw, 0xAB, c.bytes);
        kk_free(raw);
        EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
    }
    EXPECT_EQ(kk_malloc(0), nullptr);
    kk_free(nullptr);
}

TEST_F(MemoryManagerCFunctions, CallocClearsAndRefusesOverflow)
{
    // Dirty a pool element first, so that a clear is needed to give zeros.
    void* dirty = kk_malloc(3000);
    std::memset(dirty, 0xCD, 3000);
    kk_free(dirty);
    // 100 * 30 = 3000 asks for the size just freed, so the dirty memory is likely to come back.
    void* zeroed = kk_calloc(100, 30);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_TRUE(AllBytes(zeroed, 3000, 0));
    kk_free(zeroed);
    EXPECT_EQ(kk_calloc(0, 30), nullptr);
    EXPECT_EQ(kk_calloc(30, 0), nullptr);
    // count × size wraps around 2^64: refused rather than a small block.
    EXPECT_EQ(kk_calloc(SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(kk_calloc(size_t(1) << 33, size_t(1) << 32), nullptr);
}

TEST_F(MemoryManagerCFunctions, ReallocKeepsBytesAndZeroesTheTail)
{
    auto* p = static_cast<uint8_t*>(kk_realloc(nullptr, 100)); // null: a new cleared block
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytes(p, 100, 0));
    // Values 1 to 100 contain no 0, so a copied byte cannot be confused with a cleared one.
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<uint8_t>(i + 1);
    // The size passed is the block's real one from GetSize, which may be above the 100 requested.
    EXPECT_EQ(kk_realloc(p, MemoryManager::GetSize(p)), p); // same size: same block
    // From here on p must not be used, since growing may move the block. Bytes 100 to 3999 have to
    // read as zero.
    auto* grown = static_cast<uint8_t*>(kk_realloc(p, 4000));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(grown[i], i + 1);
    EXPECT_TRUE(AllBytes(grown + 100, 3900, 0));
    auto* shrunk = static_cast<uint8_t*>(kk_realloc(grown, 10));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(shrunk[i], i + 1);
    // The 10-byte block is a pool block and was never part of the heap total, so freeing it leaves
    // the total unchanged.
    int64_t before = MemoryManager::TotalHeapBytes();
    EXPECT_EQ(kk_realloc(shrunk, 0), nullptr); // size 0 frees
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
}

TEST_F(MemoryManagerCFunctions, StrdupCopiesWithTheTerminator)
{
    struct Case {
        const char* name;
        char* (*copy)(const char*);
    };
    const Case cases[] = {{"kk_strdup", kk_strdup}, {"KKStrDup", KKStrDup}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char text[] = "{\"key\": 1}";
        char* copy = c.copy(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_STREQ(copy, text);
        // sizeof counts the terminator, here 10 characters + 1 = 11.
        EXPECT_GE(MemoryManager::GetSize(copy), sizeof text);
        kk_free(copy);
        // An empty text still needs one byte for its terminator. A request for 0 bytes would give
        // null, so the length alone is not enough.
        char* empty = c.copy("");
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty[0], '\0');
        kk_free(empty);
        EXPECT_EQ(c.copy(nullptr), nullptr);
    }
}

TEST_F(MemoryManagerCFunctions, DumpStatsReportsNothing)
{
    int64_t before = MemoryManager::TotalHeapBytes();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MemoryManager::DumpStats(-1, "Current Memory Stats");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(MemoryManager::TotalHeapBytes(), before);
}

namespace {
// Gives the backtrace a known caller. Without noinline, or if the call became a tail call, this
// function would have no frame to find.
__attribute__((noinline)) char* BacktraceFromHere()
{
    char* text = MemoryManager::GetBacktrace();
    asm volatile("" ::: "memory"); // keeps this frame on the stack
    return text;
}
} // namespace

TEST(MemoryManagerBacktrace, ListsFramesCountingDownToTheOutermost)
{
    char* text = BacktraceFromHere();
    ASSERT_NE(text, nullptr);
    // Copied and freed at once, so that a failing assertion further down, which returns early,
    // leaks nothing.
    std::string all(text);
    std::free(text); // system heap
    const std::regex frameLine(R"((\d+): (.+) - 0x([0-9A-F]+))");
    std::vector<int> numbers;
    std::vector<uintptr_t> addresses;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find("\r\n", start);
        // Every line, the last one included, must end in a carriage return and line feed; the 2
        // added below skips both.
        ASSERT_NE(end, std::string::npos) << all;
        std::string line = all.substr(start, end - start);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, frameLine)) << line;
        numbers.push_back(std::stoi(m[1]));
        addresses.push_back(static_cast<uintptr_t>(std::stoull(m[3], nullptr, 16)));
        start = end + 2;
    }
    ASSERT_GE(numbers.size(), 3u) << all;
    // With three frames the numbers read 2, 1, 0, so the outermost is always 0.
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int(numbers.size() - 1 - i));
    // The innermost frame, GetBacktrace itself, is left out: the first line is its caller, given by
    // its symbol's start or, where no symbol is known, by the return address inside it.
    const auto caller = reinterpret_cast<uintptr_t>(&BacktraceFromHere);
    EXPECT_GE(addresses[0], caller) << all;
    EXPECT_LT(addresses[0], caller + 1024) << all;
}
