/*
 * Tests the grid and stack functions that native code calls with ids, plain coordinates and
 * pointers to RValue records. Grid calls are tried with access checks on, where bad input is
 * reported, and with checks off, where it is ignored silently; both ways the grid must stay intact
 * and a failed read must give undefined. Stack calls cover pushing through an argument array,
 * popping in reverse order and the difference between an empty stack and a missing one. The check
 * switch and the id tables are global, so a common fixture restores them after each test.
 */
#include "support/BuiltinHarness.h"
#include "support/DsErrors.h"
#include "support/TestValues.h"

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Native.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {
// Turns the access checks back on and empties the tables after each test. One test switches the
// checks off, and another expects its first grid to have the id 0.
class DsGridNative : public testing::Test {
protected:
    void TearDown() override
    {
        g_DsAccessChecks = true;
        DS_FreeAll();
    }
};

// A record holding what a native caller might leave in it: never read, only overwritten.
RValue Garbage()
{
    RValue v{};
    v.v64 = 0x5A5A5A5A5A5A5A5A;
    // The record claims to be a text but its payload is no valid pointer, so a function that
    // released or read the old contents before writing its result would follow a bad address.
    v.kind = KIND_STRING;
    return v;
}
} // namespace

TEST_F(DsGridNative, ChecksOnReportBadIdsAndCellsAndGiveUndefined)
{
    const int32_t id = CreateDsGrid(3, 2);
    RValue seven = Number(7);
    std::vector<std::string> errors;
    std::vector<std::string> console;
    {
        BuiltinCapture capture(&errors, &console);
        // The far corner of a 3 by 2 grid, the highest x and y that are still valid.
        DsGridSet(id, 2, 1, &seven);
        RValue result = Garbage();
        // The function returns the pointer it was given, with the value written into it.
        EXPECT_EQ(DsGridGet(&result, id, 2, 1), &result);
        EXPECT_EQ(RValue_Kind(result), KIND_NUMBER);
        EXPECT_EQ(result.val, 7);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(console.empty());

    const struct {
        int32_t x, y;
    } outside[] = {{-1, 0}, {3, 0}, {0, 2}, {INT32_MIN, INT32_MAX}};
    // The cells lie one below the range, one past it in x, one past it in y and at the extremes of
    // int32.
    for (const auto& c : outside) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        console.clear();
        RValue result = Garbage();
        {
            BuiltinCapture capture(&errors, &console);
            DsGridGet(&result, id, c.x, c.y);
            DsGridSet(id, c.x, c.y, &seven);
        }
        EXPECT_EQ(RValue_Kind(result), KIND_UNDEFINED);
        // "Grid 0" in the expected text relies on this grid being the first in an empty table.
        const std::string where = "[" + std::to_string(c.x) + "," + std::to_string(c.y) + "] - size is [3,2]";
        EXPECT_EQ(console, (std::vector<std::string>{"Grid 0, index out of bounds reading " + where,
                                                     "Grid 0, index out of bounds writing " + where}));
    }
    for (int32_t bad : {-1, id + 1, 99}) {
        errors.clear();
        RValue result = Garbage();
        {
            BuiltinCapture capture(&errors, &console);
            DsGridGet(&result, bad, 0, 0);
            DsGridSet(bad, 0, 0, &seven);
        }
        // A bad cell is written to the console, but a missing grid is raised as an error: one for
        // the read and one for the write.
        EXPECT_EQ(errors, (std::vector<std::string>{kDsMissing, kDsMissing})) << bad;
        EXPECT_EQ(RValue_Kind(result), KIND_UNDEFINED);
    }
    // A new cell holds the number 0, and it still does.
    EXPECT_EQ(DsGridTable().Get(id)->Cell(0, 0)->val, 0) << "nothing stored by the refused calls";
}

TEST_F(DsGridNative, ChecksOffReportNothingAndStillStayInsideTheGrid)
{
    const int32_t id = CreateDsGrid(2, 2);
    g_DsAccessChecks = false;
    RValue text = Text("kept");
    std::vector<std::string> errors;
    std::vector<std::string> console;
    {
        BuiltinCapture capture(&errors, &console);
        DsGridSet(id, 1, 1, &text);
        // Two cells outside the grid, a missing grid and a null value. Each call must do nothing,
        // and the null must not overwrite the cell.
        DsGridSet(id, 2, 0, &text);
        DsGridSet(id, -1, -1, &text);
        DsGridSet(7, 0, 0, &text);
        DsGridSet(id, 0, 0, nullptr);
        RValue result = Garbage();
        DsGridGet(&result, id, 1, 1);
        EXPECT_EQ(RValue_Kind(result), KIND_STRING);
        // The result holds the text now, so it is released before the record is filled with
        // garbage again.
        RValue_Free(&result);
        for (const auto& [grid, x, y] : {std::tuple{id, 2, 0}, {id, 0, -1}, {7, 0, 0}, {-1, 0, 0}}) {
            result = Garbage();
            DsGridGet(&result, grid, x, y);
            EXPECT_EQ(RValue_Kind(result), KIND_UNDEFINED);
        }
        // With no place for the result, the call returns null.
        EXPECT_EQ(DsGridGet(nullptr, id, 0, 0), nullptr);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(console.empty());
    const CDS_Grid* grid = DsGridTable().Get(id);
    // Cells 0,0 and 1,0 still hold their initial numbers. In a 2 by 2 grid an unchecked write to
    // 2,0 could have spilled into a neighbouring row or column.
    EXPECT_EQ(RValue_Kind(*grid->Cell(0, 0)), KIND_NUMBER);
    EXPECT_EQ(RValue_Kind(*grid->Cell(1, 0)), KIND_NUMBER);
    EXPECT_EQ(RValue_Kind(*grid->Cell(1, 1)), KIND_STRING);
    RValue_Free(&text);
}

TEST_F(DsGridNative, StoredArraysMakeTheGridsProxy)
{
    const int32_t id = CreateDsGrid(1, 1);
    RValue array = ArrayOf({Number(1)});
    // Storing an array is enough to create the proxy, as it is for a map or a stack.
    DsGridSet(id, 0, 0, &array);
    EXPECT_NE(DsGridTable().Get(id)->proxy, nullptr);
    RValue_Free(&array);
}

namespace {
using DsStackNative = DsGridNative;
} // namespace

// DsStackNative is another name for the grid fixture, so these tests get the same cleanup.
TEST_F(DsStackNative, PushTakesTheIdAndTheValuesThroughPointers)
{
    const int32_t id = CreateDsStack();
    ASSERT_TRUE(DsExists(id, DS_KIND_STACK));
    EXPECT_EQ(CreateDsStack(), id + 1) << "the next free slot";
    RValue idValue = Number(id), one = Number(1), text = Text("two"), array = ArrayOf({Number(3)});
    RValue* argv[] = {&idValue, &one, &text, &array};
    // The count includes the id in the first place, so 4 arguments push three values.
    DsStackPush(4, argv);
    const CDS_Stack* stack = DsStackTable().Get(id);
    ASSERT_EQ(stack->Size(), 3);
    EXPECT_NE(stack->proxy, nullptr) << "a stored array makes the stack's proxy";

    // The values were copied: the caller's may go.
    RValue_Free(&text);
    RValue_Free(&array);
    // Values come off in reverse order: the array, then the text, then the number 1.
    EXPECT_EQ(RValue_Kind(*DsStackPop(id)), KIND_ARRAY);
    RValue* popped = DsStackPop(id);
    ASSERT_EQ(RValue_Kind(*popped), KIND_STRING);
    EXPECT_STREQ(popped->pRefString->m_pText, "two");
    EXPECT_EQ(DsStackPop(id)->val, 1);
    EXPECT_EQ(stack->Size(), 0);
}

TEST_F(DsStackNative, AnEmptyStackPopsASharedUndefinedValue)
{
    const int32_t id = CreateDsStack();
    RValue* first = DsStackPop(id);
    // An empty stack gives a real pointer to an undefined value; null is kept for an id that names
    // no stack.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RValue_Kind(*first), KIND_UNDEFINED);
    *first = Number(5); // a caller that writes into it
    RValue* second = DsStackPop(id);
    EXPECT_EQ(second, first);
    EXPECT_EQ(RValue_Kind(*second), KIND_UNDEFINED) << "reset on every empty pop";
}

TEST_F(DsStackNative, BadIdsAndShortArgumentListsRaiseTheError)
{
    const int32_t id = CreateDsStack();
    RValue good = Number(id), bad = Number(id + 5), value = Number(1);
    RValue* badArgv[] = {&bad, &value};
    // The id here is valid, so the one-argument case fails only because there is no value to push.
    RValue* goodArgv[] = {&good, &value};
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"one argument", [&] { DsStackPush(1, goodArgv); }},
        {"no arguments", [&] { DsStackPush(0, nullptr); }},
        {"no stack", [&] { DsStackPush(2, badArgv); }},
        {"pop of no stack", [&] { EXPECT_EQ(DsStackPop(id + 5), nullptr); }},
        {"pop below 0", [&] { EXPECT_EQ(DsStackPop(-1), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> errors;
        {
            BuiltinCapture capture(&errors, nullptr);
            c.call();
        }
        // Each bad call raises the error exactly once.
        EXPECT_EQ(errors, (std::vector<std::string>{kDsMissing}));
    }
    EXPECT_EQ(DsStackTable().Get(id)->Size(), 0) << "nothing pushed";
}
