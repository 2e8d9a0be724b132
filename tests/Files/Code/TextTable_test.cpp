/*
 * Checks a table that counts how often a text was added, with null as a text of its own. Each test
 * fills a default-constructed table through TextTable_Add, reads count and entries directly, and
 * ends with TextTable_Clear, because the table owns the copies it made.
 */
#include "Files/Code/Code_TextTable.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string EntryText(const TextTable& table, int32_t i)
{
    return table.entries[i].text != nullptr ? table.entries[i].text : "(null)";
}

} // namespace

TEST(TextTable, CountsEachDistinctTextInFirstSeenOrder)
{
    TextTable table;
    const char* added[] = {"alpha", "beta", "alpha", nullptr, "", "beta", nullptr, "alpha"};
    for (const char* text : added)
        ASSERT_TRUE(TextTable_Add(&table, text));

    struct Expected {
        const char* text;
        int32_t count;
    } expected[] = {{"alpha", 3}, {"beta", 2}, {"(null)", 2}, {"", 1}};
    ASSERT_EQ(table.count, 4);
    for (int32_t i = 0; i < table.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EntryText(table, i), expected[i].text);
        EXPECT_EQ(table.entries[i].count, expected[i].count);
    }
    EXPECT_EQ(table.capacity, 4) << "grows by doubling from 1";
    TextTable_Clear(&table);
}

TEST(TextTable, KeepsItsOwnCopyOfEachText)
{
    TextTable table;
    char text[] = "name";
    ASSERT_TRUE(TextTable_Add(&table, text));
    text[0] = 'g';
    // If the entry pointed at the caller's buffer, it would now read "game" and the second add
    // would match it, leaving the count at 1.
    EXPECT_STREQ(table.entries[0].text, "name");
    ASSERT_TRUE(TextTable_Add(&table, text));
    EXPECT_EQ(table.count, 2);
    TextTable_Clear(&table);
}

TEST(TextTable, ClearFreesEveryTextAndLeavesAnEmptyTableThatFillsAgain)
{
    // Texts this long are heap blocks, which the allocator can tell live from freed.
    const std::string longText(20000, 'x');
    TextTable table;
    // The suffix i % 17 gives 17 distinct texts; 40 adds are two full rounds and six more.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(TextTable_Add(&table, (longText + std::to_string(i % 17)).c_str()));
    EXPECT_EQ(table.count, 17);
    std::vector<const char*> texts;
    for (int32_t i = 0; i < table.count; ++i) {
        EXPECT_TRUE(MemoryManager::IsAllocated(table.entries[i].text));
        // Saved here because Clear resets entries to null.
        texts.push_back(table.entries[i].text);
    }
    TextTable_Clear(&table);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.capacity, 0);
    EXPECT_EQ(table.entries, nullptr);
    for (const char* text : texts)
        EXPECT_FALSE(MemoryManager::IsAllocated(text));

    ASSERT_TRUE(TextTable_Add(&table, "again"));
    EXPECT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].count, 1);
    TextTable_Clear(&table);
}
