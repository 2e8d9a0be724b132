/*
 * Checks that memory can be given its pages before the first write, using mincore to ask which
 * pages are resident. The first two tests call MemoryPages_Give directly on fresh anonymous
 * mappings, where a page counts as resident once it is written or given. The last one goes through
 * MemoryManager::Alloc while a MemoryPagesGiven object is alive. Where the system refuses the
 * request, the tests that need it skip.
 */
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Pages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));

// How many of the whole pages inside [start, start + bytes) have memory.
size_t ResidentPages(const void* start, size_t bytes, size_t* whole)
{
    const auto address = reinterpret_cast<uintptr_t>(start);
    // The start rounds up and the end rounds down, so partly covered pages drop out. With
    // 4096-byte pages, 61440 bytes from offset 2048 run to 63488 and count as pages 1 to 14.
    const uintptr_t from = (address + kPage - 1) & ~(kPage - 1);
    const uintptr_t to = (address + bytes) & ~(kPage - 1);
    *whole = from < to ? (to - from) / kPage : 0;
    // mincore fills one byte per page, and its lowest bit says whether the page is resident.
    std::vector<unsigned char> flags(*whole);
    if (*whole == 0 || mincore(reinterpret_cast<void*>(from), to - from, flags.data()) != 0)
        return 0;
    size_t resident = 0;
    for (unsigned char flag : flags)
        resident += flag & 1;
    return resident;
}

// A fresh mapping nobody has touched, of pages bytes.
struct FreshMapping {
    explicit FreshMapping(size_t pages)
        : bytes(pages * kPage),
          data(static_cast<uint8_t*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~FreshMapping() { munmap(data, bytes); }
    FreshMapping(const FreshMapping&) = delete;
    FreshMapping& operator=(const FreshMapping&) = delete;
    // Declared before data, so it is initialised first: the mmap call reads it as its length.
    size_t bytes;
    uint8_t* data;
};
} // namespace

TEST(MemoryPages, GivesEveryWholePageInsideAndKeepsWhatPagesHoldAlready)
{
    FreshMapping mapping(16);
    ASSERT_NE(mapping.data, MAP_FAILED);
    size_t whole = 0;
    ASSERT_EQ(ResidentPages(mapping.data, mapping.bytes, &whole), 0u);
    // Page 3 is written before the call, so the check below shows that giving pages keeps existing
    // contents.
    std::memset(mapping.data + 3 * kPage, 0x5A, kPage);
    // From the middle of the first page to the middle of the last: those two are not whole.
    if (!MemoryPages_Give(mapping.data + kPage / 2, mapping.bytes - kPage))
        GTEST_SKIP() << "this system gives no pages ahead of their first write";
    EXPECT_EQ(ResidentPages(mapping.data + kPage, mapping.bytes - 2 * kPage, &whole), whole);
    EXPECT_EQ(whole, 14u);
    EXPECT_EQ(ResidentPages(mapping.data, kPage, &whole), 0u);
    EXPECT_EQ(ResidentPages(mapping.data + 15 * kPage, kPage, &whole), 0u);
    for (size_t i = 0; i < kPage; ++i)
        ASSERT_EQ(mapping.data[3 * kPage + i], 0x5A) << i;
    EXPECT_EQ(mapping.data[5 * kPage], 0);
}

TEST(MemoryPages, NothingInsideAWholePageIsRefused)
{
    FreshMapping mapping(2);
    ASSERT_NE(mapping.data, MAP_FAILED);
    // One page's length from byte 1 touches two pages but covers neither whole.
    EXPECT_FALSE(MemoryPages_Give(mapping.data + 1, kPage));
    EXPECT_FALSE(MemoryPages_Give(nullptr, 4 * kPage));
    size_t whole = 0;
    EXPECT_EQ(ResidentPages(mapping.data, mapping.bytes, &whole), 0u);
}

TEST(MemoryPages, WhileGivingAHeapBlockFromTheThresholdOnComesWithItsPages)
{
    {
        FreshMapping probe(4);
        ASSERT_NE(probe.data, MAP_FAILED);
        if (!MemoryPages_Give(probe.data, probe.bytes))
            GTEST_SKIP() << "this system gives no pages ahead of their first write";
    }
    EXPECT_FALSE(MemoryPages_Giving());
    {
        // Giving lasts as long as this object, so the check after the block expects it to be off
        // again.
        MemoryPagesGiven giving;
        ASSERT_TRUE(MemoryPages_Giving());
        for (const bool clear : {false, true})
            for (const uint64_t size : {kPagesGivenFrom, uint64_t{1} << 20, uint64_t{5} << 20}) {
                void* block = MemoryManager::Alloc(size, __FILE__, __LINE__, clear);
                ASSERT_NE(block, nullptr);
                size_t whole = 0;
                EXPECT_EQ(ResidentPages(block, size, &whole), whole) << size << (clear ? " cleared" : "");
                EXPECT_GT(whole, 0u);
                if (clear) {
                    EXPECT_EQ(static_cast<const uint8_t*>(block)[size - 1], 0);
                }
                MemoryManager::Free(block);
            }
    }
    EXPECT_FALSE(MemoryPages_Giving());
}
