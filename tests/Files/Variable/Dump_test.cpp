/*
 * Checks the exact text that Variable_DumpValue writes for values of different kinds. Small
 * builders set payload and kind by hand, DumpOf runs the dump into a console that keeps the text,
 * and the tests compare it down to spaces and commas. Tests that create strings or arrays also
 * release them explicitly.
 */
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Variable/Variable_Dump.h"
#include "support/TextConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Appends each piece, because one value may reach the console in several writes.
struct Capture : TextConsole {
    void Take(const char* written) override { text += written; }
    std::string text;
};

std::string DumpOf(const RValue& value)
{
    Capture console;
    Variable_DumpValue(&console, &value);
    return console.text;
}

RValue Of(uint32_t kind, double number)
{
    RValue v{};
    v.val = number;
    v.kind = kind;
    return v;
}

// Sets all 64 bits of the payload, so a test can fill the upper half and see whether a kind
// ignores it.
RValue Whole(uint32_t kind, int64_t bits)
{
    RValue v{};
    v.v64 = bits;
    v.kind = kind;
    return v;
}

RValue ArrayValue(RefDynamicArrayOfRValue* array)
{
    RValue v{};
    v.pArray = array;
    v.kind = KIND_ARRAY;
    return v;
}

} // namespace

TEST(VariableDump, ScalarKinds)
{
    // Numbers without a fraction print as integers, others with six decimals. The int32 and ref
    // rows fill the upper half too: from 0x1234567800000042 just the low 0x42 counts, giving 66.
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Of(KIND_NUMBER, 3.0), "3"},
        {Of(KIND_NUMBER, -7.0), "-7"},
        {Of(KIND_NUMBER, 2.5), "2.500000"},
        {Of(KIND_NUMBER, 1e12), "1000000000000"},
        {Of(KIND_BOOL, 0.0), "false"},
        {Of(KIND_BOOL, 2.0), "true"},
        {Whole(KIND_INT32, 0x1234567800000042), "66"},
        {Whole(KIND_REF, 0x7FF8000000000000 | 100007), "100007"},
        {Whole(KIND_INT64, -5000000000), "-5000000000"},
        {Whole(KIND_UNDEFINED, 0), "undefined"},
        {Whole(KIND_ITERATOR, 0), "iterator"},
        {Whole(KIND_UNSET, 0), "unset"},
        {Whole(KIND_VEC3, 0), "UNKNOWN TYPE!!!"},
        {Whole(KIND_NULL, 0), "UNKNOWN TYPE!!!"},
        {Whole(KIND_ACCESSOR, 0), "UNKNOWN TYPE!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DumpOf(c.value), c.text);
    }
}

TEST(VariableDump, StringsArePrintedBetweenQuotes)
{
    RValue text{};
    text.kind = KIND_UNDEFINED;
    KKSetString(&text, "hello");
    EXPECT_EQ(DumpOf(text), "\"hello\"");
    RValue_Free(&text);
}

TEST(VariableDump, PointersAndObjectsShowTheirAddress)
{
    int target = 0;
    RValue pointer = Whole(KIND_PTR, 0);
    pointer.ptr = &target;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(&target));
    EXPECT_EQ(DumpOf(pointer), expected);

    RValue object = Whole(KIND_OBJECT, 0);
    object.ptr = &target;
    EXPECT_EQ(DumpOf(object), std::string("[[Object ") + expected + "]]");
}

TEST(VariableDump, ArraysShowTheirFirstThirtyElements)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    RValue shortArray = ArrayValue(array);
    EXPECT_EQ(DumpOf(shortArray), "{  }");
    // The added term is 0.5 only at i = 2, giving 0, 1 and 2.5, so whole and fractional elements
    // meet in one array.
    for (int32_t i = 0; i < 3; ++i)
        *array->ItemForWrite(i) = Of(KIND_NUMBER, i + 0.5 * (i == 2));
    EXPECT_EQ(DumpOf(shortArray), "{ 0 ,1 ,2.500000 }");

    // One element more than the limit: 0 to 29 are printed and the last is replaced by the dots.
    for (int32_t i = 0; i < 31; ++i)
        *array->ItemForWrite(i) = Of(KIND_NUMBER, i);
    std::string expected = "{ ";
    for (int32_t i = 0; i < 30; ++i)
        expected += (i > 0 ? " ," : "") + std::to_string(i);
    expected += " ...  }";
    EXPECT_EQ(DumpOf(shortArray), expected);
    KKObjectBase::FreeObject(array, false);
}

TEST(VariableDump, NestedArraysAreDumpedInsideAndAnArrayHoldingItselfStops)
{
    RefDynamicArrayOfRValue* outer = CreateArray();
    RefDynamicArrayOfRValue* inner = CreateArray();
    *inner->ItemForWrite(0) = Of(KIND_NUMBER, 4);
    *outer->ItemForWrite(0) = ArrayValue(inner);
    *outer->ItemForWrite(1) = ArrayValue(outer);
    // The second item of outer is outer itself; the dump prints dots for it instead of descending
    // forever.
    EXPECT_EQ(DumpOf(ArrayValue(outer)), "{ { 4 } ,{  ...  } }");
    // The items hold no references of their own here: empty them before the arrays go.
    *outer->ItemForWrite(0) = Of(KIND_NUMBER, 0);
    *outer->ItemForWrite(1) = Of(KIND_NUMBER, 0);
    KKObjectBase::FreeObject(outer, false);
    KKObjectBase::FreeObject(inner, false);
}
