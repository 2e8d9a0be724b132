// Under the address sanitizer the pools' free elements and page slack are poisoned: a stray access
// inside a pool page is reported as one on the system heap would be. Sanitizer builds only.
#include "Platform/Sanitizer.h"

#if defined(ZV_ADDRESS_SANITIZER)
#include "Platform/Bucket.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
// The element size of the value cells; a pool of its own in each case.
using SmallPool = CBucket<16, 1048576, 0>;

void WritePastAnElementIntoAFreeOne()
{
    static SmallPool pool;
    auto* upper = static_cast<uint8_t*>(pool.Alloc(false));
    auto* lower = static_cast<uint8_t*>(pool.Alloc(false));
    ASSERT_EQ(lower + 16, upper); // handed out from the top down
    pool.Free(upper);
    lower[16] = 1;
}

void WritePastTheTopElementIntoThePageSlack()
{
    static SmallPool pool;
    auto* top = static_cast<uint8_t*>(pool.Alloc(false));
    top[16] = 1;
}

void ReadAFreedElement()
{
    static SmallPool pool;
    auto* element = static_cast<volatile uint8_t*>(pool.Alloc(true));
    pool.Free(const_cast<uint8_t*>(element));
    [[maybe_unused]] uint8_t value = element[8];
}

void WriteAFreedAllocatorBlock()
{
    MemoryManager::Init(); // the pools serve small blocks from now on
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(24, __FILE__, __LINE__, true));
    ASSERT_NE(MemoryManager::FindBucket(block), nullptr) << "the block comes from a pool";
    MemoryManager::Free(block);
    block[4] = 1;
}
} // namespace

TEST(PoolSanitizer, StrayAccessesInsidePoolPagesAreReported)
{
    struct Case {
        const char* name;
        void (*access)();
    };
    const Case cases[] = {
        {"past an element into a free one", WritePastAnElementIntoAFreeOne},
        {"past the top element into the page slack", WritePastTheTopElementIntoThePageSlack},
        {"a freed element", ReadAFreedElement},
        {"a freed block of the tracked allocator", WriteAFreedAllocatorBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.access(), "AddressSanitizer: use-after-poison");
    }
}

TEST(PoolSanitizer, ElementsInUseAndTheirLinksStayUsable)
{
    // Pages are never given back: a static pool keeps them reachable.
    static SmallPool pool;
    void* elements[200];
    for (void*& element : elements) {
        element = pool.Alloc(true);
        ASSERT_NE(element, nullptr);
        static_cast<uint8_t*>(element)[15] = 7;
    }
    for (int i = 0; i < 200; i += 2)
        pool.Free(elements[i]);
    // Walking the free list reads the poisoned links without a report.
    pool.CheckFreeList();
    for (int i = 0; i < 200; i += 2)
        EXPECT_NE(pool.Alloc(false), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(elements[1])[15], 7);
}
#endif
