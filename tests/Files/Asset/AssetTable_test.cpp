#include "Files/Asset/Asset_Table.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A record that counts its deletions, so a test sees which records the table deleted.
struct CountedRecord {
    explicit CountedRecord(int* deleted) : m_deleted(deleted) {}
    ~CountedRecord() { ++*m_deleted; }
    int* m_deleted;
};

// A table of four empty slots, emptied (records, names, map) at the end.
template <SharedName kSharedName> class AssetTableOf : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.records.assign(4, nullptr);
        table.names.assign(4, nullptr);
    }
    void TearDown() override
    {
        for (CountedRecord* record : table.records)
            delete record;
        table.records.clear();
        table.FreeNamesAndMap();
    }
    void Put(int32_t index, const char* name)
    {
        table.Store(index, new CountedRecord(&deleted), Table::CopyName(name));
    }

    using Table = AssetTable<CountedRecord, kSharedName>;
    Table table;
    int deleted = 0;
};
using AssetTableTest = AssetTableOf<SharedName::LowestSlot>;
using NewestNameTableTest = AssetTableOf<SharedName::NewestRegistered>;

TEST_F(AssetTableTest, LookupsOutsideTheTableOrOnEmptySlotsFindNothing)
{
    for (int32_t index : {-1, 0, 3, 4, 1 << 30}) {
        EXPECT_EQ(table.RecordAt(index), nullptr) << index;
        EXPECT_STREQ(table.NameOf(index), "<undefined>") << index;
    }
    EXPECT_EQ(table.IndexOf("anything"), -1);
    EXPECT_EQ(table.IndexOf(nullptr), -1);
    EXPECT_EQ(table.SlotCount(), 4);
    EXPECT_EQ(table.CountUsed(), 0);
}

TEST_F(AssetTableTest, NamesFindTheirSlotsByTextNotByAddress)
{
    Put(1, "spr_player");
    Put(3, "spr_wall");
    const std::string asked = "spr_wall"; // another copy of the text
    EXPECT_EQ(table.IndexOf(asked.c_str()), 3);
    EXPECT_EQ(table.IndexOf("spr_player"), 1);
    EXPECT_EQ(table.IndexOf("SPR_PLAYER"), -1);
    EXPECT_EQ(table.IndexOf("spr_"), -1);
    EXPECT_STREQ(table.NameOf(1), "spr_player");
    EXPECT_EQ(table.CountUsed(), 2);
}

TEST_F(AssetTableTest, TheLowestSlotOfANameFindsItWhateverTheOrderOfStoring)
{
    Put(2, "twin");
    Put(0, "twin");
    Put(3, "twin");
    EXPECT_EQ(table.IndexOf("twin"), 0);
    // Emptying the slot that finds the name hands it to the next one; emptying another keeps it.
    table.Store(3, nullptr, nullptr);
    EXPECT_EQ(table.IndexOf("twin"), 0);
    table.Store(0, nullptr, nullptr);
    EXPECT_EQ(table.IndexOf("twin"), 2);
    table.Store(2, nullptr, nullptr);
    EXPECT_EQ(table.IndexOf("twin"), -1);
}

TEST_F(NewestNameTableTest, TheSlotRegisteredLastFindsASharedName)
{
    Put(2, "twin");
    Put(0, "twin");
    EXPECT_EQ(table.IndexOf("twin"), 0);
    Put(3, "twin");
    EXPECT_EQ(table.IndexOf("twin"), 3);
    // Registering a slot again makes it the one found.
    table.Register(2);
    EXPECT_EQ(table.IndexOf("twin"), 2);
    // Emptying another slot keeps the name where it is; emptying the slot found hands the name to
    // the highest slot left, so a record still there stays found.
    table.Store(0, nullptr, nullptr);
    EXPECT_EQ(table.IndexOf("twin"), 2);
    table.Store(2, nullptr, nullptr);
    EXPECT_EQ(table.IndexOf("twin"), 3);
    table.Store(3, nullptr, nullptr);
    EXPECT_EQ(table.IndexOf("twin"), -1);
}

TEST_F(AssetTableTest, StoringOverASlotDeletesItsRecordAndForgetsItsName)
{
    Put(1, "old");
    Put(1, "new");
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(table.IndexOf("old"), -1);
    EXPECT_EQ(table.IndexOf("new"), 1);
    table.Store(1, nullptr, nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(table.IndexOf("new"), -1);
    EXPECT_STREQ(table.NameOf(1), "<undefined>");
}

TEST_F(AssetTableTest, ANameWithoutARecordFindsNothing)
{
    table.names[2] = Table::CopyName("orphan");
    table.Register(2);
    EXPECT_EQ(table.IndexOf("orphan"), -1);
    // Records dropped by the caller (names kept) are not found either.
    Put(1, "kept");
    delete table.records[1];
    table.records.clear();
    EXPECT_EQ(table.IndexOf("kept"), -1);
    table.records.assign(4, nullptr);
}

TEST_F(AssetTableTest, FreeingTheNamesEmptiesTheMapAndLetsTheTableFillAgain)
{
    Put(0, "first");
    Put(1, "second");
    table.FreeNames();
    EXPECT_TRUE(table.names.empty());
    EXPECT_EQ(table.IndexOf("first"), -1);
    table.names.assign(4, nullptr);
    Put(2, "first");
    EXPECT_EQ(table.IndexOf("first"), 2);
    EXPECT_EQ(table.IndexOf("second"), -1);
}

// The give-back of a slot made for a load that failed: the last slot goes, record, name and all.
TEST_F(AssetTableTest, TakingTheLastSlotAwayDeletesItsRecordAndForgetsItsName)
{
    Put(1, "twin");
    Put(2, "twin");
    table.records.push_back(new CountedRecord(&deleted));
    table.names.push_back(Table::CopyName("added"));
    table.Register(4);
    ASSERT_EQ(table.IndexOf("added"), 4);
    table.RemoveLast();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(table.SlotCount(), 4);
    EXPECT_EQ(table.names.size(), 4u);
    EXPECT_EQ(table.IndexOf("added"), -1);
    // An empty last slot goes as well, deleting nothing.
    table.RemoveLast();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(table.SlotCount(), 3);
    // A shared name stays with the slot that finds it.
    table.RemoveLast();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(table.IndexOf("twin"), 1);
    EXPECT_EQ(table.names.size(), 2u);
}

TEST_F(NewestNameTableTest, TakingTheLastSlotAwayHandsItsNameToTheSlotLeft)
{
    Put(1, "twin");
    Put(3, "twin");
    ASSERT_EQ(table.IndexOf("twin"), 3);
    table.RemoveLast();
    EXPECT_EQ(table.IndexOf("twin"), 1);
    EXPECT_EQ(deleted, 1);
    table.RemoveLast();
    table.RemoveLast();
    table.RemoveLast();
    EXPECT_EQ(table.SlotCount(), 0);
    EXPECT_EQ(table.IndexOf("twin"), -1);
    EXPECT_EQ(deleted, 2);
    table.RemoveLast();
    EXPECT_EQ(table.SlotCount(), 0) << "an empty table stays empty";
    EXPECT_TRUE(table.names.empty());
}
} // namespace
