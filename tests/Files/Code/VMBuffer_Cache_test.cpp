// Buffers over the same words share one set of prepared tables; code made at run time (a watch
// expression, one per request) lies at a new address each time and must leave nothing in the
// cache once its buffer is gone.
#include "Files/Code/VMBuffer.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vmrun;

namespace {
// A buffer over words it does not own.
std::unique_ptr<VMBuffer> Over(std::vector<uint32_t>& words)
{
    auto buffer = std::make_unique<VMBuffer>();
    buffer->words = words.data();
    buffer->size = static_cast<int32_t>(words.size() * 4);
    buffer->Prepare();
    return buffer;
}

TEST(VMBufferCache, CodeAtEverNewAddressesLeavesNothingBehind)
{
    const int32_t before = VMBuffer_CacheCount();
    std::vector<std::vector<uint32_t>> kept;
    for (int i = 0; i < 64; ++i) {
        kept.push_back(Asm().PushI(i).Exit().words);
        auto buffer = Over(kept.back());
        ASSERT_NE(buffer->handlerTable, nullptr);
        EXPECT_EQ(VMBuffer_CacheCount(), before + 1);
    }
    EXPECT_EQ(VMBuffer_CacheCount(), before);
}

TEST(VMBufferCache, BuffersOverTheSameWordsShareTablesUntilTheLastGoes)
{
    std::vector<uint32_t> words = Asm().PushI(7).Exit().words;
    const int32_t before = VMBuffer_CacheCount();
    auto first = Over(words);
    auto second = Over(words);
    EXPECT_EQ(first->handlerTable, second->handlerTable);
    EXPECT_EQ(VMBuffer_CacheCount(), before + 1);
    first.reset();
    EXPECT_EQ(VMBuffer_CacheCount(), before + 1) << "the second buffer still uses the tables";
    EXPECT_NE(second->handlerTable[0], nullptr);
    second.reset();
    EXPECT_EQ(VMBuffer_CacheCount(), before);
    auto again = Over(words);
    EXPECT_NE(again->handlerTable, nullptr) << "a later buffer over the same words builds them anew";
    EXPECT_EQ(VMBuffer_CacheCount(), before + 1);
}

TEST(VMBufferCache, AnotherLengthAtTheSameAddressGetsPrivateTables)
{
    std::vector<uint32_t> words = Asm().PushI(1).Exit().words;
    const int32_t before = VMBuffer_CacheCount();
    auto whole = Over(words);
    auto part = std::make_unique<VMBuffer>();
    part->words = words.data();
    part->size = 4;
    part->Prepare();
    EXPECT_NE(part->handlerTable, whole->handlerTable);
    EXPECT_EQ(VMBuffer_CacheCount(), before + 1);
    part.reset();
    EXPECT_NE(whole->handlerTable, nullptr);
    EXPECT_EQ(VMBuffer_CacheCount(), before + 1) << "the private tables' release keeps the cached record";
    whole.reset();
    EXPECT_EQ(VMBuffer_CacheCount(), before);
}
} // namespace
