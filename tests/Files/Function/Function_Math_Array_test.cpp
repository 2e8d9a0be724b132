/*
 * Calls the array built-ins by name through the test harness and compares the array's text, the
 * returned value and the reported errors with fixed expectations. Arrays come from small builders,
 * are released by a holder, and are read back through the "string" built-in, so the text checks
 * rest on that row too. Tables of cases run through one shared helper that gives each case its own
 * array. Sorting by function uses comparisons registered under test names, which share a call
 * counter and a reference to the array being sorted. The fixture fills the function table anew for
 * each test and clears it afterwards, so an id looked up in one test is not good in the next.
 */
#include "Files/Function/Function_Math_Fixture.h"
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"
#include "support/TestValues.h"

#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/GC_Context.h"
#include "Files/Function/Function_Math_Array.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {
// A value that the test owns and releases.
struct Held {
    // Takes over the caller's claim on the value: whoever passes it in must not free it as well.
    explicit Held(RValue v) : value(v) {}
    ~Held() { RValue_Free(&value); }
    // Copying is off because two holders would each release the same value.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    RValue value;
};

// Builds a new array that belongs to the caller, who hands it to a Held or frees it with
// RValue_Free.
RValue Numbers(const std::vector<double>& numbers)
{
    std::vector<RValue> items;
    for (double n : numbers)
        items.push_back(Number(n));
    return ArrayOf(items);
}

// Works only while the family is registered, so only inside a test body. Whole numbers print bare,
// others with two decimals (1.5 gives 1.50), strings inside an array are quoted, and an empty
// array prints as two spaces between brackets.
std::string TextOf(const RValue& value)
{
    return CallBuiltin("string", {value}).Text();
}

// Reads what the built-in returned, while ExpectChanges reads the array that was passed in.
std::string ResultText(const BuiltinCall& call)
{
    return TextOf(call.result);
}

// One call on a fresh array: the array's text afterwards and the errors.
struct ChangeCase {
    // The registered name of the built-in, also shown in the trace when a case fails.
    const char* name;
    std::vector<double> start;
    std::vector<BuiltinArg> rest; // the arguments after the array
    std::string expected;
    std::string error; // empty: none
};

// Runs each case on an array of its own, so no case depends on the one before it.
void ExpectChanges(const std::vector<ChangeCase>& cases)
{
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.expected);
        Held array(Numbers(c.start));
        // The array goes first, as these built-ins take it as argument 0; the case lists only what
        // follows.
        std::vector<BuiltinArg> args{array.value};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        BuiltinCall call = CallBuiltin(c.name, args);
        // A failed ASSERT leaves this helper, so the cases after it do not run either.
        ASSERT_TRUE(call.called);
        // Checked for failing calls too, which shows whether a rejected call left the elements
        // alone.
        EXPECT_EQ(TextOf(array.value), c.expected);
        // The message after << is built only when the check fails, and then errors holds at least
        // one entry, so front() is never taken from an empty list.
        if (c.error.empty())
            EXPECT_TRUE(call.errors.empty()) << call.errors.front();
        else
            EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
    }
}

// Built-ins that a sort can take as its comparison function (by id).
int32_t g_comparisons = 0;
// Gives the same fraction for every pair; the counter lets the test tell a sort that called it
// from one that did nothing.
void CompareNumbersHalf(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    ++g_comparisons;
    RValue_SetNumber(result, 0.5);
}
// Negative when the first argument is the larger, which puts it in front: for 9 and 5 the result
// is 5 - 9 = -4, so 9 comes first.
void CompareDescending(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    ++g_comparisons;
    RValue_SetNumber(result, args[1].val - args[0].val);
}
// Leaves by exception without setting a result, so the sort has to unwind from the middle of its
// work.
void CompareThrows(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    throw std::runtime_error("thrown by the comparison");
}
// The array under sort, set by the test beforehand, because a comparison receives only the two
// elements. It is borrowed from the test's Held and must not be freed through this variable.
RValue g_sorted{};
// Compare by value after pushing onto, or emptying, the array being sorted.
void CompareAfterPushing(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Same layout as a call by name: the array, then the value to push. Each comparison adds one
    // more 99.
    RValue pushArgs[2] = {g_sorted, Number(99)};
    F_ArrayPush(nullptr, nullptr, nullptr, 2, pushArgs);
    RValue_SetNumber(result, args[0].val - args[1].val);
}
// Shrinks the array to no elements while the sort is running, then compares the two arguments it
// was given.
void CompareAfterEmptying(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    RValue resizeArgs[2] = {g_sorted, Number(0)};
    F_ArrayResize(nullptr, nullptr, nullptr, 2, resizeArgs);
    RValue_SetNumber(result, args[0].val - args[1].val);
}

// The bool true (a number would name a function).
const BuiltinArg kTrue = BuiltinArg::Raw(KIND_BOOL, 0x3FF0000000000000);

// Registers a comparison with two arguments and looks its id up by name, since array_sort is given
// the id. The id is -1 if the name is not found, and lasts until the fixture clears the table.
int32_t AddComparison(const char* name, BuiltinFunction function)
{
    Function_Add(name, function, 2);
    int32_t id = -1;
    Function_Find(name, &id);
    return id;
}
} // namespace

// Pins the order of the rows and their argument counts; a row added, moved or given another count
// has to be changed here as well.
TEST_F(MathBuiltins, RegistersTheStringAndArrayRowsInOrderWithTheirCounts)
{
    // A count of -1 stands at rows that take a varying number of arguments, such as array_create,
    // which is called below with none, one and two.
    const RegisteredBuiltins rows = {
        {"array_length", 1},
        {"array_length_1d", 1},
        {"array_length_2d", 2},
        {"array_height_2d", 1},
        {"array_get", 2},
        {"array_set", 3},
        {"array_set_pre", 3},
        {"array_set_post", 3},
        {"array_get_2D", 3},
        {"array_set_2D", 4},
        {"array_set_2D_pre", 4},
        {"array_set_2D_post", 4},
        {"array_equals", 2},
        {"array_create", -1},
        {"array_copy", 5},
        {"array_resize", 2},
        {"array_push", -1},
        {"array_pop", 1},
        {"array_insert", -1},
        {"array_delete", 3},
        {"array_sort", 2},
        {"@@array_set_owner@@", 1},
        {"real", 1},
        {"string", 1},
        {"string_format", 3},
        {"chr", 1},
        {"ansi_char", 1},
        {"ord", 1},
        {"string_length", 1},
        {"string_pos", 2},
        {"string_pos_ext", 3},
        {"string_last_pos", 2},
        {"string_last_pos_ext", 3},
        {"string_copy", 3},
        {"string_char_at", 2},
        {"string_ord_at", 2},
        {"string_byte_length", 1},
        {"string_byte_at", 2},
        {"string_set_byte_at", 3},
        {"string_delete", 3},
        {"string_insert", 3},
        {"string_lower", 1},
        {"string_upper", 1},
        {"string_repeat", 2},
        {"string_letters", 1},
        {"string_digits", 1},
        {"string_lettersdigits", 1},
        {"string_replace", 3},
        {"string_replace_all", 3},
        {"string_count", 2},
        {"string_hash_to_newline", 1},
    };
    ExpectRegisteredInOrderWithTheirCounts(rows);
    int32_t lengthId = -1;
    int32_t length1dId = -1;
    ASSERT_TRUE(Function_Find("array_length", &lengthId));
    ASSERT_TRUE(Function_Find("array_length_1d", &length1dId));
    // The two length names must lead to the same function, not merely to equal results.
    BuiltinFunction length = nullptr;
    BuiltinFunction length1d = nullptr;
    Function_Get(lengthId, nullptr, &length, nullptr);
    Function_Get(length1dId, nullptr, &length1d, nullptr);
    EXPECT_EQ(length, length1d);
}

TEST_F(MathBuiltins, ArrayOwnerStampIsSetByTheInternalRow)
{
    // The owner stamp is a global that array creation reads, so it is saved here and put back at
    // the end for the tests that follow.
    const int64_t saved = g_CurrentArrayOwner;
    CallBuiltin("@@array_set_owner@@", {BuiltinArg::Raw(KIND_INT64, 77)});
    EXPECT_EQ(g_CurrentArrayOwner, 77);
    // A new array takes the stamp that is current when it is created.
    BuiltinCall created = CallBuiltin("array_create", {1});
    EXPECT_EQ(created.result.pArray->GetOwner(), 77);
    // The checks above are EXPECTs, which do not leave the test on failure, so this line is still
    // reached.
    g_CurrentArrayOwner = saved;
}

TEST_F(MathBuiltins, ArrayCreationAndMeasuring)
{
    // Without a fill value the elements are 0; a length of zero, a negative length or no argument
    // at all gives an empty array.
    EXPECT_EQ(ResultText(CallBuiltin("array_create", {3})), "[ 0,0,0 ]");
    EXPECT_EQ(ResultText(CallBuiltin("array_create", {2, "s"})), "[ \"s\",\"s\" ]");
    EXPECT_EQ(ResultText(CallBuiltin("array_create", {0})), "[  ]");
    EXPECT_EQ(ResultText(CallBuiltin("array_create", {-1, 4})), "[  ]");
    EXPECT_EQ(ResultText(CallBuiltin("array_create")), "[  ]");
    {
        Held inner(Numbers({1}));
        BuiltinCall shared = CallBuiltin("array_create", {2, inner.value});
        ASSERT_EQ(shared.Kind(), KIND_ARRAY);
        // An array used as the fill value is shared, not cloned: both slots point at the one inner
        // array.
        EXPECT_EQ(shared.result.pArray->GetItem(0)->pArray, inner.value.pArray);
        EXPECT_EQ(shared.result.pArray->GetItem(1)->pArray, inner.value.pArray);
    }
    // One number, one row of three and one string, so that the 2D measurements meet entries that
    // are rows and entries that are not.
    Held nested(ArrayOf({Number(1), Numbers({1, 2, 3}), Text("x")}));
    EXPECT_EQ(CallBuiltin("array_length", {nested.value}).Number(), 3);
    EXPECT_EQ(CallBuiltin("array_length_1d", {nested.value}).Number(), 3);
    // Something that is not an array has the length undefined, but the height 0 below.
    EXPECT_EQ(CallBuiltin("array_length", {5}).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(CallBuiltin("array_height_2d", {nested.value}).Number(), 3);
    EXPECT_EQ(CallBuiltin("array_height_2d", {5}).Number(), 0);
    // With a second argument the height is 0, even though the array has three entries.
    EXPECT_EQ(CallBuiltin("array_height_2d", {nested.value, 1}).Number(), 0);
    // Entry 1 is the row of three. Entry 0 is a number, and 3 and -1 lie outside the array, and
    // all of these measure 0 without a wrong row being read.
    EXPECT_EQ(CallBuiltin("array_length_2d", {nested.value, 1}).Number(), 3);
    EXPECT_EQ(CallBuiltin("array_length_2d", {nested.value, 0}).Number(), 0);
    EXPECT_EQ(CallBuiltin("array_length_2d", {nested.value, 3}).Number(), 0);
    EXPECT_EQ(CallBuiltin("array_length_2d", {nested.value, -1}).Number(), 0);
}

TEST_F(MathBuiltins, ArrayElementAccess)
{
    Held a(Numbers({10, 20, 30}));
    EXPECT_EQ(CallBuiltin("array_get", {a.value, 1}).Number(), 20);
    // Reads never grow the array: an index outside 0 to 2 is an error that names the index and the
    // length.
    EXPECT_EQ(CallBuiltin("array_get", {a.value, 5}).errors,
              std::vector<std::string>{"array_get :: Index [5] out of range [3]"});
    EXPECT_EQ(CallBuiltin("array_get", {a.value, -1}).errors,
              std::vector<std::string>{"array_get :: Index [-1] out of range [3]"});
    EXPECT_EQ(CallBuiltin("array_get", {7, 0}).errors,
              std::vector<std::string>{"array_get :: argument 0 is not an array 0(00000000)"});
    // The pre form gives back the value just written and the post form the value it replaced. Slot
    // 0 goes from 10 to 11 to 12, so both calls answer 11.
    EXPECT_EQ(CallBuiltin("array_set_pre", {a.value, 0, 11}).Number(), 11);
    EXPECT_EQ(CallBuiltin("array_set_post", {a.value, 0, 12}).Number(), 11);
    // Index 3 equals the length and is refused here, whereas array_set grows the array in such a
    // case.
    EXPECT_EQ(CallBuiltin("array_set_post", {a.value, 3, 12}).errors,
              std::vector<std::string>{"array_set_post :: variable Index [3] out of range [3]"});
    EXPECT_EQ(TextOf(a.value), "[ 12,20,30 ]");

    // A reference that the engine handed out is followed; a forged pointer is not.
    Held byReference(Numbers({1, 2}));
    // The third argument asks for a reference to the slot instead of its value.
    BuiltinCall reference = CallBuiltin("array_get", {byReference.value, 0, true});
    ASSERT_EQ(reference.Kind(), KIND_PTR);
    // Slot 0 held the number 1. Writing index 1 through the reference turns the slot into a new
    // array, padded with 0 before the 5.
    CallBuiltin("array_set", {reference.result, 1, 5});
    EXPECT_EQ(TextOf(byReference.value), "[ [ 0,5 ],2 ]");
    // Points at a real array value, yet was not obtained from array_get, so the write has to be
    // refused and that array left as it was.
    RValue forged = Raw(KIND_PTR);
    forged.ptr = &a.value;
    EXPECT_EQ(CallBuiltin("array_set", {forged, 0, 1}).errors,
              std::vector<std::string>{"array_set :: argument 0 is not an array"});
    EXPECT_EQ(TextOf(a.value), "[ 12,20,30 ]");
}

TEST_F(MathBuiltins, ArrayReferencesEndWithTheirArray)
{
    // Not put in a Held, because the test frees this array itself and a holder would release it
    // again.
    RValue array = Numbers({1, 2});
    BuiltinCall reference = CallBuiltin("array_get", {array, 1, true});
    ASSERT_EQ(reference.Kind(), KIND_PTR);
    array.pArray->Free(false);
    // Freeing the array must also clear this record of it; the old reference is then reported as
    // no array instead of being written through.
    EXPECT_EQ(g_pWrittenArray, nullptr);
    EXPECT_EQ(CallBuiltin("array_set", {reference.result, 0, 1}).errors,
              std::vector<std::string>{"array_set :: argument 0 is not an array"});
}

TEST_F(MathBuiltins, ArrayWritesGrowAndReportBadIndices)
{
    // Writing past the end pads with 0: index 10 on two elements gives eleven. In the 2D forms
    // both levels grow, so {2, 1, 9} on an empty array makes three entries, the last a row [ 0,9
    // ], and a number in the row's place is replaced by a row. Negative indices and missing
    // arguments change nothing.
    ExpectChanges({
        {"array_set", {1, 2}, {10, 7}, "[ 1,2,0,0,0,0,0,0,0,0,7 ]", ""},
        {"array_set", {1, 2}, {-1, 7}, "[ 1,2 ]", "array_set :: variable Index [-1] out of range [2]"},
        {"array_set", {1, 2}, {0}, "[ 1,2 ]", "array_set :: takes 3 arguments"},
        {"array_set_2D", {}, {2, 1, 9}, "[ 0,0,[ 0,9 ] ]", ""},
        {"array_set_2D", {4}, {0, 0, 9}, "[ [ 9 ] ]", ""},
        {"array_set_2D", {4}, {0, -2, 9}, "[ 4 ]", "array_set_2d :: variable Index [-2] out of range [1]"},
        {"array_set_2D", {4}, {0, 0}, "[ 4 ]", "array_set_2d :: takes 4 arguments"},
        {"array_set_2D_pre", {}, {0, 0, 9}, "[ [ 9 ] ]", ""},
        {"array_set_2D_post", {}, {1, 1, 9}, "[ 0,[ 0,9 ] ]", ""},
    });
    EXPECT_EQ(CallBuiltin("array_set", {"x", 0, 1}).errors,
              std::vector<std::string>{"array_set :: argument 0 is not an array"});
    EXPECT_EQ(CallBuiltin("array_set_2D", {1, 0, 0, 1}).errors,
              std::vector<std::string>{"array_set_2d :: argument 0 is not an array"});

    // Reading in two dimensions does not build rows the way writing does: entry 1 is a number and
    // gives an error.
    Held grid(ArrayOf({Numbers({1, 2}), Number(3)}));
    EXPECT_EQ(CallBuiltin("array_get_2D", {grid.value, 0, 1}).Number(), 2);
    EXPECT_EQ(CallBuiltin("array_get_2D", {grid.value, 1, 0}).errors,
              std::vector<std::string>{"array_get_2D :: first referenced entry is not an array"});
    EXPECT_EQ(CallBuiltin("array_get_2D", {grid.value, 0, 2}).errors,
              std::vector<std::string>{"array_get_2d :: variable Index [2] out of range [2]"});
    EXPECT_EQ(CallBuiltin("array_get_2D", {grid.value, 0}).errors,
              std::vector<std::string>{"array_get_2D :: takes 3 arguments"});
    // Slot 0 of the row goes from 1 to 8 to 6; pre answers with the new 8, post with the old 8.
    EXPECT_EQ(CallBuiltin("array_set_2D_pre", {grid.value, 0, 0, 8}).Number(), 8);
    EXPECT_EQ(CallBuiltin("array_set_2D_post", {grid.value, 0, 0, 6}).Number(), 8);
    EXPECT_EQ(TextOf(grid.value), "[ [ 6,2 ],3 ]");
}

TEST_F(MathBuiltins, ArrayLengthChanges)
{
    // Inserting past the end pads first: index 5 on two elements adds three zeros and then the 9.
    // Deleting at an index equal to the length is accepted and removes nothing, while one further
    // is an error. A count beyond the end is cut to what is there, so {1, 99} leaves only the
    // first element.
    ExpectChanges({
        {"array_resize", {1, 2, 3}, {1}, "[ 1 ]", ""},
        {"array_resize", {1}, {3}, "[ 1,0,0 ]", ""},
        {"array_resize", {1}, {1}, "[ 1 ]", ""},
        {"array_resize", {1}, {-1}, "[ 1 ]", "array_resize :: size cannot be negative"},
        {"array_push", {1}, {2, "x", 3}, "[ 1,2,\"x\",3 ]", ""},
        {"array_push", {}, {}, "[  ]", ""},
        {"array_insert", {1, 2}, {5, 9}, "[ 1,2,0,0,0,9 ]", ""},
        {"array_insert", {1, 2}, {0, 7, 8}, "[ 7,8,1,2 ]", ""},
        {"array_insert", {1, 2}, {1, 7}, "[ 1,7,2 ]", ""},
        {"array_insert", {1, 2}, {2, 7}, "[ 1,2,7 ]", ""},
        {"array_insert", {1, 2}, {-1, 7}, "[ 1,2 ]", "array_insert :: base index cannot be negative"},
        {"array_delete", {1, 2, 3}, {3, 1}, "[ 1,2,3 ]", ""},
        {"array_delete", {1, 2, 3}, {4, 1}, "[ 1,2,3 ]", "array_delete :: index is not within the array bounds"},
        {"array_delete", {1, 2, 3}, {0, 2}, "[ 3 ]", ""},
        {"array_delete", {1, 2, 3}, {1, 99}, "[ 1 ]", ""},
        {"array_delete", {1, 2, 3}, {-1, 1}, "[ 1,2,3 ]", "array_delete :: base index cannot be negative"},
        {"array_delete", {1, 2, 3}, {0, -1}, "[ 1,2,3 ]", "array_delete :: count delete cannot be negative"},
    });
    EXPECT_EQ(CallBuiltin("array_push", {3, 1}).errors,
              std::vector<std::string>{"array_push :: argument 0 is not an array"});
    EXPECT_EQ(CallBuiltin("array_delete", {3, 0, 1}).errors,
              std::vector<std::string>{"array_delete :: argument 0 is not an array"});

    Held stack(ArrayOf({Number(1), Text("top")}));
    // The popped string must stay readable although the array no longer holds it.
    BuiltinCall popped = CallBuiltin("array_pop", {stack.value});
    EXPECT_EQ(popped.Text(), "top");
    EXPECT_EQ(CallBuiltin("array_pop", {stack.value}).Number(), 1);
    // Popping from an empty array is no error; it gives undefined.
    BuiltinCall empty = CallBuiltin("array_pop", {stack.value});
    EXPECT_EQ(empty.Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(empty.errors.empty());
}

TEST_F(MathBuiltins, ArrayStringsStaySharedWhenTheSourceGoes)
{
    Held target(Numbers({}));
    {
        Held text(Text("kept"));
        CallBuiltin("array_push", {target.value, text.value});
        // One count for the test's own value and one for the array: the push shares the string's
        // storage instead of duplicating it.
        EXPECT_EQ(text.value.pRefString->m_refCount, 2u);
    }
    // The test's holder is gone by now, so the text is kept alive by the array alone.
    EXPECT_EQ(TextOf(target.value), "[ \"kept\" ]");
}

TEST_F(MathBuiltins, ArrayCopyMovesBlocksInEitherDirection)
{
    ExpectChanges({
        {"array_copy",
         {1, 2, 3, 4},
         {1, BuiltinArg::Raw(KIND_UNDEFINED), 0, 3},
         "[ 1,2,3,4 ]",
         "array_copy :: argument 2 is not an array"},
    });
    struct Case {
        std::vector<double> start;
        int destIndex, sourceIndex, length;
        const char* expected;
    };
    // Source and destination are the same array, so overlapping blocks must behave as if read
    // before being written: in the first case a plain front-to-back copy would smear the 1 into [
    // 1,1,1,1 ]. Positions before the start are skipped on both sides: from source -1 with length
    // 3, slot 0 keeps its 1 and slots 1 and 2 receive 1 and 2. A huge length is cut to the source.
    const Case cases[] = {
        {{1, 2, 3, 4}, 1, 0, 3, "[ 1,1,2,3 ]"},
        {{1, 2, 3, 4}, 0, 1, 3, "[ 2,3,4,4 ]"},
        {{1, 2, 3, 4}, 3, 0, 4, "[ 1,2,3,1,2,3,4 ]"},
        {{1, 2}, 0, -1, 3, "[ 1,1,2 ]"},
        {{1, 2}, -1, 0, 2, "[ 2,2 ]"},
        {{1, 2}, 0, 0, 0, "[ 1,2 ]"},
        {{1, 2}, 0, 0, 2147483647, "[ 1,2 ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Held a(Numbers(c.start));
        BuiltinCall call = CallBuiltin("array_copy", {a.value, c.destIndex, a.value, c.sourceIndex, c.length});
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(TextOf(a.value), c.expected);
    }
    Held dest(Numbers({0}));
    Held source(ArrayOf({Text("a"), Text("b")}));
    // The destination has one element, so slot 1 is padded with 0 before the strings land in slots
    // 2 and 3.
    CallBuiltin("array_copy", {dest.value, 2, source.value, 0, 2});
    EXPECT_EQ(TextOf(dest.value), "[ 0,0,\"a\",\"b\" ]");
    // All five values are present but the call announces four, so the check goes by the announced
    // count.
    EXPECT_EQ(CallBuiltinWithCount("array_copy", 4, {dest.value, 0, source.value, 0, 1}).errors,
              std::vector<std::string>{"array_copy :: takes 5 arguments"});
}

TEST_F(MathBuiltins, ArrayEqualsComparesDeeplyWithTheMathTolerance)
{
    struct Case {
        RValue a, b;
        bool equal;
    };
    // Numbers 0.000001 apart count as equal, 0.1 apart do not; the text "5" equals the number 5; a
    // difference in length or deep in a nested row makes the arrays unequal.
    Case cases[] = {
        {ArrayOf({Number(1), Numbers({2, 3})}), ArrayOf({Number(1), Numbers({2, 3})}), true},
        {Numbers({1}), Numbers({1.000001}), true},
        {Numbers({1}), Numbers({1.1}), false},
        {Numbers({1}), Numbers({1, 1}), false},
        {ArrayOf({Text("a")}), ArrayOf({Text("a")}), true},
        {ArrayOf({Text("5")}), Numbers({5}), true},
        {ArrayOf({Number(1), Numbers({2, 3})}), ArrayOf({Number(1), Numbers({2, 4})}), false},
        {Numbers({}), Numbers({}), true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(TextOf(c.a) + " vs " + TextOf(c.b));
        BuiltinCall call = CallBuiltin("array_equals", {c.a, c.b});
        EXPECT_EQ(call.Kind(), KIND_BOOL);
        EXPECT_EQ(call.Number(), c.equal ? 1 : 0);
        // The cases hold bare values without a Held, so each pair is freed here once compared.
        RValue_Free(&c.a);
        RValue_Free(&c.b);
    }
    // Arrays that hold themselves end.
    Held a(Numbers({1}));
    Held b(Numbers({1}));
    // Slot 1 of a becomes b and slot 1 of b becomes a, so comparing them leads back to the same
    // pair for ever unless the comparison notices it.
    RValue_Copy(a.value.pArray->ItemForWrite(1), &b.value);
    RValue_Copy(b.value.pArray->ItemForWrite(1), &a.value);
    EXPECT_EQ(CallBuiltin("array_equals", {a.value, b.value}).Number(), 1);
    EXPECT_EQ(CallBuiltin("array_equals", {a.value, 1}).errors,
              std::vector<std::string>{"array_equals :: argument 1 is not an array"});
    EXPECT_EQ(CallBuiltin("array_equals", {1, a.value}).errors,
              std::vector<std::string>{"array_equals :: argument 0 is not an array"});
    EXPECT_EQ(CallBuiltin("array_equals", {a.value}).errors,
              std::vector<std::string>{"array_equals :: takes 2 arguments"});
    // Slot 1 is taken out of both arrays before their holders release them, so that neither array
    // contains the other any more.
    a.value.pArray->m_length = 1;
    b.value.pArray->m_length = 1;
}

TEST_F(MathBuiltins, ArraySortByValueOrFunction)
{
    // The bool true sorts upwards and false downwards, and the string "1" reads as true. A string
    // that cannot be converted reports an error, and the array still ends up sorted downwards, as
    // for false. The two values near 1.5 both print as 1.50, so their mutual order is not tested.
    ExpectChanges({
        {"array_sort", {3, 1, 2}, {kTrue}, "[ 1,2,3 ]", ""},
        {"array_sort", {3, 1, 2}, {BuiltinArg::Raw(KIND_BOOL, 0)}, "[ 3,2,1 ]", ""},
        {"array_sort", {3, 1.5, 1.500001, 2}, {"1"}, "[ 1.50,1.50,2,3 ]", ""},
        {"array_sort", {3, 1, 2}, {"yes"}, "[ 3,2,1 ]", "unable to convert string \"yes\" to bool"},
        {"array_sort", {}, {kTrue}, "[  ]", ""},
    });
    {
        Held texts(ArrayOf({Text("b"), Text("ab"), Text("a"), Text("B")}));
        CallBuiltin("array_sort", {texts.value, kTrue});
        // Text is ordered by character code, with capitals before small letters, and a prefix
        // comes before the longer string.
        EXPECT_EQ(TextOf(texts.value), "[ \"B\",\"a\",\"ab\",\"b\" ]");
    }
    const int32_t half = AddComparison("test_compare_half", CompareNumbersHalf);
    const int32_t descending = AddComparison("test_compare_descending", CompareDescending);
    Held a(Numbers({5, 3, 9, 1, 7}));
    CallBuiltin("array_sort", {a.value, descending});
    EXPECT_EQ(TextOf(a.value), "[ 9,7,5,3,1 ]");
    // 0.5 reads as 0: every pair is equal and the order stays.
    g_comparisons = 0;
    CallBuiltin("array_sort", {a.value, half});
    // The array was left in descending order by the sort above, so equal pairs must keep exactly
    // that order.
    EXPECT_EQ(TextOf(a.value), "[ 9,7,5,3,1 ]");
    // An unchanged array alone would also fit a sort that never called the function.
    EXPECT_GT(g_comparisons, 0);
    EXPECT_EQ(CallBuiltin("array_sort", {4, true}).errors,
              std::vector<std::string>{"array_sort :: argument 0 is not an array"});
}

TEST_F(MathBuiltins, ArraySortSurvivesComparisonsThatThrowOrChangeTheArray)
{
    const int32_t throws = AddComparison("test_compare_throws", CompareThrows);
    const int32_t pushes = AddComparison("test_compare_pushes", CompareAfterPushing);
    const int32_t empties = AddComparison("test_compare_empties", CompareAfterEmptying);
    Held a(Numbers({3, 1, 2}));
    // Noted before the sort so that the throw can be shown to leave no context behind on the
    // stack.
    const int32_t depth = GetContextStackDepth();
    EXPECT_THROW(CallBuiltin("array_sort", {a.value, throws}), std::runtime_error);
    EXPECT_EQ(GetContextStackDepth(), depth);
    // The array is as it was before the failed sort, not half sorted.
    EXPECT_EQ(TextOf(a.value), "[ 3,1,2 ]");

    // The sorted elements come back over the front; what the comparisons pushed stays after them.
    g_sorted = a.value;
    CallBuiltin("array_sort", {a.value, pushes});
    // How many 99s follow depends on the number of comparisons, so only the first 13 characters
    // are compared: the sorted elements and two pushed values.
    EXPECT_EQ(TextOf(a.value).substr(0, 13), "[ 1,2,3,99,99");
    // Drops the pushed values, and the next line reverses the order, so that the last sort starts
    // from [ 3,2,1 ] and has something to do.
    CallBuiltin("array_resize", {a.value, 3});
    CallBuiltin("array_sort", {a.value, BuiltinArg::Raw(KIND_BOOL, 0)});
    CallBuiltin("array_sort", {a.value, empties});
    // The elements come back in order although the comparisons had cut the array to nothing.
    EXPECT_EQ(TextOf(a.value), "[ 1,2,3 ]");
}
