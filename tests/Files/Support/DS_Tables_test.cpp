/*
 * Checks that structures are handed out by small integer ids, that a freed id is given out again,
 * and that the counts for each kind follow creation and removal. The tables are shared by the
 * whole process, so each test empties them first and last; otherwise ids left by one would shift
 * the numbers expected by the next.
 */
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <gtest/gtest.h>

TEST(DsTables, IdsReuseTheLowestFreeSlotAndFreeAllEmptiesEveryTable)
{
    DS_FreeAll();
    const int32_t list0 = CreateDsList();
    const int32_t list1 = CreateDsList();
    EXPECT_EQ(list0, 0);
    EXPECT_EQ(list1, 1);
    DestroyDsList(list0);
    EXPECT_FALSE(DsListTable().Exists(list0));
    DestroyDsList(list0); // an emptied slot inside the table: nothing, no error
    EXPECT_EQ(CreateDsList(), 0) << "the lowest free slot";
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_GE(CreateDsList(), 0) << "the table grows past its first 16 slots";

    const int32_t map = CreateDsMap(0);
    const int32_t grid = CreateDsGrid(2, 2);
    EXPECT_TRUE(DsExists(map, DS_KIND_MAP));
    DS_FreeAll();
    EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
    EXPECT_FALSE(DestroyDsGrid(grid));
    EXPECT_FALSE(DsListTable().Exists(list1));
    // Starts at -1 so that the 0 below shows the call wrote it.
    int32_t count = -1;
    EXPECT_EQ(GetDsGridArray(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CreateDsList(), 0) << "ids start again";
    DS_FreeAll();
}

TEST(DsTables, CountsGiveLiveStructuresTheHighestIdInUseAndTheSlotsHandedOut)
{
    DS_FreeAll();
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(CreateDsMap(0), i);
    DestroyDsMap(3);
    ASSERT_EQ(CreateDsList(), 0);
    ASSERT_EQ(CreateDsList(), 1);
    DestroyDsList(1);
    DestroyDsList(0);
    ASSERT_EQ(DsStackTable().Add(new CDS_Stack()), 0);
    ASSERT_EQ(DsStackTable().Add(new CDS_Stack()), 1);
    // Take empties the slot and hands the object over, so the caller deletes it.
    delete DsStackTable().Take(0);
    ASSERT_EQ(DsQueueTable().Add(new CDS_Queue()), 0);
    ASSERT_EQ(CreateDsGrid(2, 2), 0);
    ASSERT_EQ(CreateDsGrid(2, 2), 1);
    ASSERT_EQ(CreateDsGrid(2, 2), 2);

    // Length keeps counting emptied slots: four maps with id 3 destroyed give 3 live, highest id 2
    // and length 4, while two destroyed lists give 0, -1 and 2.
    struct Case {
        const char* kind;
        int32_t (*count)(int32_t*, int32_t*);
        int32_t live, maxIndex, length;
    } cases[] = {
        {"maps", CountDsMaps, 3, 2, 4},     {"lists", CountDsLists, 0, -1, 2},
        {"stacks", CountDsStacks, 1, 1, 2}, {"queues", CountDsQueues, 1, 0, 1},
        {"grids", CountDsGrids, 3, 2, 3},   {"priorities", CountDsPriorities, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // 99 matches no expected result, so an output left unwritten fails.
        int32_t maxIndex = 99, length = 99;
        EXPECT_EQ(c.count(&maxIndex, &length), c.live);
        EXPECT_EQ(maxIndex, c.maxIndex);
        EXPECT_EQ(length, c.length);
    }
    DS_FreeAll();
}
