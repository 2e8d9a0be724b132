/*
 * Checks the functions that work on a list through its id, taking and returning plain C++ values.
 * The tests add through these functions and then look at the stored entries with GetDsList,
 * because the kind word of an entry shows more than the getters do. Lists and maps live in shared
 * tables, and the fixture frees them all after each test. The test of bad ids depends on that: id
 * 5 must name no list when it runs.
 */
#include "support/BuiltinHarness.h"
#include "support/DsErrors.h"
#include "support/TestValues.h"

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_List.h"
#include "Files/Support/Support_Data_Structures_ListNative.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Marks.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
class DsListNative : public testing::Test {
protected:
    void TearDown() override { DS_FreeAll(); }
};
} // namespace

TEST_F(DsListNative, Int64IsAppendedWithItsKind)
{
    const int32_t id = CreateDsList();
    // 2^40 needs more than 32 bits, so a value cut to an int on the way would read back as 0.
    DsListAddInt64(id, int64_t(1) << 40);
    DsListAddInt64(id, -7);
    ASSERT_EQ(GetDsList(id)->Size(), 2);
    EXPECT_EQ(GetDsList(id)->Get(0)->kind, uint32_t(KIND_INT64));
    EXPECT_EQ(GetDsList(id)->Get(0)->v64, int64_t(1) << 40);
    EXPECT_EQ(GetDsList(id)->Get(1)->v64, -7);
}

TEST_F(DsListNative, AddersAppendAndGettersReadBack)
{
    const int32_t id = CreateDsList();
    DsListAddDouble(id, 1.5);
    DsListAddInt(id, -3);
    DsListAddInt64(id, int64_t(1) << 40);
    DsListAddString(id, "text");
    RValue flag = Raw(KIND_BOOL);
    flag.val = 1;
    GetDsList(id)->Add(flag);
    GetDsList(id)->Add(Raw(KIND_UNDEFINED));
    ASSERT_EQ(DsListSize(id), 6);
    EXPECT_EQ(GetDsList(id)->Get(1)->kind, uint32_t(KIND_NUMBER)) << "an int is stored as a number";
    struct Case {
        int32_t position;
        double number;
        const char* text;
    };
    // A null text means that the entry is not a string, and the getter must return null instead of
    // formatting the number. The number 0 is ambiguous: the string at 3, the undefined entry at 5
    // and the positions outside the list all give it, so a caller needs DsListSize to tell them
    // apart. 2^40 is exact in a double.
    const Case cases[] = {
        {0, 1.5, nullptr}, {1, -3, nullptr}, {2, double(int64_t(1) << 40), nullptr},
        {3, 0, "text"},                                       // a string has no number
        {4, 1, nullptr},   {5, 0, nullptr},  {6, 0, nullptr}, // past the end
        {-1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(DsListGetDouble(id, c.position), c.number);
        const char* text = DsListGetString(id, c.position);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr);
        } else {
            EXPECT_STREQ(text, c.text);
        }
    }
}

TEST_F(DsListNative, AddedTextsAreCopies)
{
    const int32_t id = CreateDsList();
    char text[] = "mine";
    DsListAddString(id, text);
    // Changing the caller's buffer after the add shows whether the list kept the pointer or the
    // characters.
    text[0] = 'X';
    EXPECT_STREQ(DsListGetString(id, 0), "mine");
    const char* stored = DsListGetString(id, 0);
    DsListAddDouble(id, 2);
    EXPECT_EQ(DsListGetString(id, 0), stored) << "the text stays while the entry is in the list";
}

TEST_F(DsListNative, AMapAddedByIdIsMarkedEvenWhenItDoesNotExist)
{
    const int32_t map = CreateDsMap(0);
    const int32_t id = CreateDsList();
    DsListAddMap(id, map);
    // No map has the id 77. The adder marks the entry without looking the id up, so clearing has
    // to cope with a mark that names nothing.
    DsListAddMap(id, 77);
    EXPECT_EQ(GetDsList(id)->Get(0)->kind, KIND_NUMBER | DS_MARK_MAP);
    EXPECT_EQ(GetDsList(id)->Get(1)->kind, KIND_NUMBER | DS_MARK_MAP);
    std::vector<std::string> errors, console;
    {
        // The capture lasts for the clear alone and ends before the errors are examined.
        BuiltinCapture capture(&errors, &console);
        DsListClear(id);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
    EXPECT_EQ(GetDsList(id)->Size(), 0);
}

TEST_F(DsListNative, BadIdsRaiseTheErrorAndChangeNothing)
{
    // No list exists in this test, so 5 and -1 are both bad ids. The calls that return something
    // also check their fallback, 0 or null, inside the lambda, while the loop below expects
    // exactly one error from each.
    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"DsListAddMap", [] { DsListAddMap(5, 0); }},
        {"DsListClear", [] { DsListClear(5); }},
        {"DsListAddInt64", [] { DsListAddInt64(5, 1); }},
        {"DsListAddInt64 below 0", [] { DsListAddInt64(-1, 1); }},
        {"DsListAddDouble", [] { DsListAddDouble(5, 1); }},
        {"DsListAddInt", [] { DsListAddInt(-1, 1); }},
        {"DsListAddString", [] { DsListAddString(5, "x"); }},
        {"DsListSize", [] { EXPECT_EQ(DsListSize(5), 0); }},
        {"DsListGetDouble", [] { EXPECT_EQ(DsListGetDouble(5, 0), 0); }},
        {"DsListGetString", [] { EXPECT_EQ(DsListGetString(5, 0), nullptr); }},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.first);
        std::vector<std::string> errors, console;
        {
            BuiltinCapture capture(&errors, &console);
            call.second();
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], kDsMissing);
    }
}
