#include "Files/Code/Code_Value.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_List_Table.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DsList, AddGrowsByAnEighthAndAtLeastSixteen)
{
    struct Case {
        int32_t adds;
        int32_t capacity;
    };
    for (const Case& test : std::vector<Case>{{1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 144}, {145, 162}}) {
        CDS_List list;
        RValue value{};
        for (int32_t i = 0; i < test.adds; ++i) {
            value.val = i;
            ASSERT_TRUE(list.Add(value));
        }
        EXPECT_EQ(list.Size(), test.adds);
        EXPECT_EQ(list.capacity, test.capacity) << test.adds;
        EXPECT_EQ(list.Get(test.adds - 1)->val, test.adds - 1);
        EXPECT_EQ(list.Get(test.adds), nullptr);
        EXPECT_EQ(list.Get(-1), nullptr);
    }
}

TEST(DsList, IdsReuseTheLowestFreeSlotAndBadIdsRaise)
{
    const int32_t first = CreateDsList();
    const int32_t second = CreateDsList();
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(DestroyDsList(first));
    EXPECT_FALSE(DestroyDsList(first));
    EXPECT_EQ(CreateDsList(), first);
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        for (int32_t bad : {-1, second + 1, 1 << 20})
            EXPECT_EQ(GetDsList(bad), nullptr);
        EXPECT_EQ(GetDsListSize(-1), 0);
    }
    EXPECT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[0].find("Data structure with index does not exist."), std::string::npos);
    EXPECT_EQ(GetDsListSize(second), 0);
    DestroyDsList(first);
    DestroyDsList(second);
}
