#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Data_Structures.h"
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
    int32_t count = -1;
    EXPECT_EQ(GetDsGridArray(&count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CreateDsList(), 0) << "ids start again";
    DS_FreeAll();
}
