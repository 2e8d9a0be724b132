/*
 * Exercises the list built-ins by name, mostly through scripts whose rows give a built-in, the
 * arguments after the list id, the expected answer and sometimes an error. Ids are handed out from
 * 0 and reused, and several tests rely on that. A mark makes an entry own the map or list it
 * names, so destroying or clearing the list destroys that too. The last tests call the quick
 * entries directly, which take plain cases and decline the rest, and hold them against the full
 * built-ins.
 */
#include "DsFamilyFixture.h"
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include "Platform/Random.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "support/ExpectedResult.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {
using DsListBuiltins = DsFamilyTest;

// The list's entries as one text, through ds_list_find_value.
std::string Contents(double id)
{
    // Entries are joined by commas and texts shown without quotes, so the number 2 and the text
    // "2" look the same here.
    std::string shown;
    const double size = CallBuiltin("ds_list_size", {id}).Number();
    for (int i = 0; i < size; ++i) {
        BuiltinCall value = CallBuiltin("ds_list_find_value", {id, i});
        if (i > 0)
            shown += ",";
        if (value.Kind() == KIND_STRING)
            shown += value.Text();
        else if (value.Kind() == KIND_UNDEFINED)
            shown += "undefined";
        else {
            char out[32];
            // The %g form drops trailing zeros, so 9.0 shows as 9, and its six digits with sign
            // and exponent fit easily in the buffer.
            snprintf(out, sizeof out, "%g", value.Number());
            shown += out;
        }
    }
    return shown;
}
} // namespace

TEST_F(DsListBuiltins, EntriesAreAddedFoundInsertedReplacedAndDeleted)
{
    const double l = CreateList();
    // Positions past the end are ignored without an error, except that an insert at the size
    // itself appends. From 1,a,3 the inserts give 1,a,3,end and then 0,1,a,3,end. Replacing entry
    // 1 gives 0,one,a,3,end and deleting entry 2 gives 0,one,3,end. The search for 3.000000001
    // finds 3 because numbers compare with a small tolerance.
    RunDsScript(l, {
                       {"ds_list_empty", {}, Num(1)},
                       {"ds_list_add", {1, "a", 3}, Undef()},
                       {"ds_list_size", {}, Num(3)},
                       {"ds_list_empty", {}, Num(0)},
                       {"ds_list_find_value", {0}, Num(1)},
                       {"ds_list_find_value", {1}, Str("a")},
                       {"ds_list_find_value", {3}, Undef()},
                       {"ds_list_find_value", {-1}, Undef()},
                       {"ds_list_find_index", {"a"}, Num(1)},
                       {"ds_list_find_index", {3.000000001}, Num(2)},
                       {"ds_list_find_index", {"b"}, Num(-1)},
                       {"ds_list_insert", {3, "end"}, Undef()},
                       {"ds_list_insert", {5, "beyond"}, Undef()},
                       {"ds_list_insert", {0, 0}, Undef()},
                       {"ds_list_replace", {1, "one"}, Undef()},
                       {"ds_list_replace", {5, "beyond"}, Undef()},
                       {"ds_list_delete", {2}, Undef()},
                       {"ds_list_delete", {4}, Undef()},
                       {"ds_list_delete", {-1}, Undef()},
                   });
    EXPECT_EQ(Contents(l), "0,one,3,end");
    RunDsScript(l, {{"ds_list_clear", {}, Undef()}, {"ds_list_size", {}, Num(0)}});
}

TEST_F(DsListBuiltins, SetAndItsPreAndPostFormsGrowTheListAndReportNegativeIndexes)
{
    const double l = CreateList();
    // Setting entry 9 of an empty list grows it to 10 entries filled with 0. Setting entry 12
    // grows it to 13, so the post form answers the filler 0 first and then "y", the value it
    // replaces. The pre form answers the value just stored. Both raise an error for a negative
    // index and leave the size at 13.
    RunDsScript(l, {
                       {"ds_list_set", {9, "x"}, Undef()},
                       {"ds_list_size", {}, Num(10)},
                       {"ds_list_find_value", {8}, Num(0)},
                       {"ds_list_set_post", {12, "y"}, Num(0)},
                       {"ds_list_set_post", {12, "z"}, Str("y")},
                       {"ds_list_set_pre", {0, "first"}, Str("first")},
                       {"ds_list_set_post", {-1, 5}, Undef(), "DS_LIST index is negative (-1)\n"},
                       {"ds_list_set_pre", {-2, 5}, Undef(), "DS_LIST index is negative (-2)\n"},
                       {"ds_list_size", {}, Num(13)},
                   });
    EXPECT_EQ(Contents(l), "first,0,0,0,0,0,0,0,0,x,0,0,z");
    // The plain form treats a negative index differently: it prints a console line with the list's
    // id and raises no error.
    BuiltinCall negative = CallBuiltin("ds_list_set", {l, -1, 5});
    EXPECT_TRUE(negative.errors.empty());
    EXPECT_EQ(negative.console, (std::vector<std::string>{"LIST 0 index is negative (-1)"}));
    EXPECT_EQ(CallBuiltin("ds_list_size", {l}).Number(), 13);
}

TEST_F(DsListBuiltins, MarkedEntriesReadBackWithoutMarksAndDieWithTheList)
{
    const double map = CreateDsMap(0);
    const double inner = CreateList();
    const double l = CreateList();
    // Entries 0 and 1 name a real map and a real list, 2 is a text, and 3 is the number 7, which
    // names neither.
    CallBuiltin("ds_list_add", {l, map, inner, "text", 7});
    // Marking answers the entry's value without its mark, or -1 where there is no such entry, and
    // asking about a missing entry answers undefined. An entry can carry both marks at once, as
    // the 7 does. A marked entry still reads back as its bare number.
    RunDsScript(l, {
                       {"ds_list_is_map", {0}, Bool(false)},
                       {"ds_list_mark_as_map", {0}, Num(map)},
                       {"ds_list_is_map", {0}, Bool(true)},
                       {"ds_list_is_list", {0}, Bool(false)},
                       {"ds_list_mark_as_list", {1}, Num(inner)},
                       {"ds_list_is_list", {1}, Bool(true)},
                       {"ds_list_mark_as_list", {2}, Str("text")},
                       {"ds_list_mark_as_list", {3}, Num(7)},
                       {"ds_list_mark_as_map", {3}, Num(7)},
                       {"ds_list_is_map", {3}, Bool(true)},
                       {"ds_list_is_list", {3}, Bool(true)},
                       {"ds_list_mark_as_map", {4}, Num(-1)},
                       {"ds_list_is_map", {4}, Undef()},
                       {"ds_list_is_list", {-1}, Undef()},
                       {"ds_list_find_value", {0}, Num(map)},
                   });
    EXPECT_TRUE(DsExists(int32_t(map), DS_KIND_MAP));
    // Destroys the map and the inner list along with it. The marked 7 names nothing that exists,
    // and this still raises no error.
    RunDsScript(l, {{"ds_list_destroy", {}, Undef()}});
    EXPECT_FALSE(DsExists(int32_t(map), DS_KIND_MAP));
    EXPECT_EQ(CallBuiltin("ds_exists", {inner, 2}).Number(), 0);
    EXPECT_EQ(CallBuiltin("ds_exists", {l, 2}).Number(), 0);
}

TEST_F(DsListBuiltins, ReplacingOrSettingAMarkedEntryDropsItsMarkWithoutDestroying)
{
    const double inner = CreateList();
    const double l = CreateList();
    // Both entries name the same list, so one mark left behind would be enough to destroy it when
    // the list is cleared.
    CallBuiltin("ds_list_add", {l, inner, inner});
    CallBuiltin("ds_list_mark_as_list", {l, 0});
    CallBuiltin("ds_list_mark_as_list", {l, 1});
    // The values written are the same as before, which shows that the store itself drops the mark
    // and not a change of value. Once no marks are left, clearing must spare inner.
    RunDsScript(l, {
                       {"ds_list_replace", {0, inner}, Undef()},
                       {"ds_list_set", {1, inner}, Undef()},
                       {"ds_list_is_list", {0}, Bool(false)},
                       {"ds_list_is_list", {1}, Bool(false)},
                       {"ds_list_clear", {}, Undef()},
                   });
    EXPECT_EQ(CallBuiltin("ds_exists", {inner, 2}).Number(), 1);
}

TEST_F(DsListBuiltins, SortAndShuffle)
{
    const double l = CreateList();
    // The text "2" reads as a number and sorts among the numbers, before 3; the letters do not.
    CallBuiltin("ds_list_add", {l, 3, "b", 1, "a", "2"});
    RunDsScript(l, {{"ds_list_sort", {1}, Undef()}});
    // "a" and "b" do not read as numbers: against numbers they compare as greater either way, so
    // only the numbers' and the strings' own orders are fixed.
    const std::string ascending = Contents(l);
    // Each of these characters occurs once in the joined text, so comparing positions is enough to
    // tell the order without fixing the whole sequence.
    EXPECT_LT(ascending.find('1'), ascending.find('3'));
    EXPECT_LT(ascending.find("2"), ascending.find('3'));
    EXPECT_LT(ascending.find('a'), ascending.find('b'));

    const double numbers = CreateList();
    // All four values read as numbers, the text "2" included, so here the full order is fixed in
    // both directions.
    CallBuiltin("ds_list_add", {numbers, 3, 1, "2", 10});
    RunDsScript(numbers, {{"ds_list_sort", {0}, Undef()}});
    EXPECT_EQ(Contents(numbers), "10,3,2,1");
    RunDsScript(numbers, {{"ds_list_sort", {1}, Undef()}});
    EXPECT_EQ(Contents(numbers), "1,2,3,10");

    // Sorts before shuffling, because the result depends on the starting order as well as on the
    // seed. Without the sort, the second run would start from the first one's result.
    auto shuffled = [&](uint32_t seed) {
        Random_SetSeed(seed);
        RunDsScript(numbers, {{"ds_list_sort", {1}, Undef()}, {"ds_list_shuffle", {}, Undef()}});
        return Contents(numbers);
    };
    const std::string first = shuffled(5);
    EXPECT_EQ(shuffled(5), first);
    // The length does not depend on the order of the entries, so an entry lost or doubled would
    // change it.
    EXPECT_EQ(first.size(), std::string("1,2,3,10").size());
}

TEST_F(DsListBuiltins, CopyDuplicatesTheSourceIncludingItsMarks)
{
    const double inner = CreateList();
    const double source = CreateList();
    const double target = CreateList();
    CallBuiltin("ds_list_add", {source, inner, "s"});
    CallBuiltin("ds_list_mark_as_list", {source, 0});
    CallBuiltin("ds_list_add", {target, "old"});
    // The copy replaces "old" and does not append to it, hence the size of 2. The mark comes
    // along, so source and target now both have a marked entry naming inner. A missing source
    // raises the error and leaves the target as it was.
    RunDsScript(target, {
                            {"ds_list_copy", {source}, Undef()},
                            {"ds_list_size", {}, Num(2)},
                            {"ds_list_is_list", {0}, Bool(true)},
                            {"ds_list_find_value", {1}, Str("s")},
                            {"ds_list_copy", {99}, Undef(), kDsMissing},
                            {"ds_list_size", {}, Num(2)},
                        });
}

TEST_F(DsListBuiltins, BadIdsAreErrorsAndIdsAreReused)
{
    EXPECT_EQ(CreateList(), 0);
    EXPECT_EQ(CreateList(), 1);
    EXPECT_EQ(CreateList(), 2);
    // Leaves a hole at 1 between two live lists, which is the first of the bad ids below.
    EXPECT_TRUE(CallBuiltin("ds_list_destroy", {1}).errors.empty());
    EXPECT_TRUE(CallBuiltin("ds_list_destroy", {1}).errors.empty()) << "an emptied slot inside the table";
    struct Case {
        const char* name;
        std::vector<BuiltinArg> rest;
        Expected result;
    };
    // A bad id raises the same error throughout, but the answers differ: ds_list_size gives 0, the
    // two marking built-ins give -1 and the rest give undefined.
    const std::vector<Case> cases{
        {"ds_list_size", {}, Num(0)},           {"ds_list_empty", {}, Undef()},
        {"ds_list_clear", {}, Undef()},         {"ds_list_add", {5}, Undef()},
        {"ds_list_find_value", {0}, Undef()},   {"ds_list_find_index", {0}, Undef()},
        {"ds_list_mark_as_list", {0}, Num(-1)}, {"ds_list_mark_as_map", {0}, Num(-1)},
        {"ds_list_is_map", {0}, Undef()},       {"ds_list_sort", {1}, Undef()},
        {"ds_list_write", {}, Undef()},         {"ds_list_read", {"2F01000000000000"}, Undef()},
        {"ds_list_set", {0, 1}, Undef()},       {"ds_list_set_post", {0, 1}, Undef()},
    };
    for (const Case& c : cases)
        for (double bad : {1.0, -1.0, 3.0, 40.0}) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(bad));
            // The bad id goes first, followed by the arguments the built-in takes after it. The
            // ids tried are the emptied slot 1, the negative -1, 3 just past the table and 40 well
            // past it.
            std::vector<BuiltinArg> args{bad};
            args.insert(args.end(), c.rest.begin(), c.rest.end());
            BuiltinCall call = CallBuiltin(c.name, args);
            ASSERT_EQ(call.errors.size(), 1u);
            EXPECT_EQ(call.errors[0], kDsMissing);
            ExpectResult(call, c.result);
        }
    // Kept out of the table because destroying the emptied slot 1 is accepted; just the ids
    // outside the table are errors.
    for (double outside : {-1.0, 3.0}) {
        BuiltinCall destroy = CallBuiltin("ds_list_destroy", {outside});
        ASSERT_EQ(destroy.errors.size(), 1u);
        EXPECT_EQ(destroy.errors[0], kDsMissing);
    }
    // List 0 exists, yet a call with no value to add gives the missing-structure error as well.
    BuiltinCall onlyId = CallBuiltin("ds_list_add", {0});
    ASSERT_EQ(onlyId.errors.size(), 1u);
    EXPECT_EQ(onlyId.errors[0], kDsMissing);
    // The hole at 1 is filled first, then the table grows by one. The failed calls above must not
    // have taken a slot or grown the table.
    EXPECT_EQ(CreateList(), 1);
    EXPECT_EQ(CreateList(), 3);
}

TEST_F(DsListBuiltins, RegisteredInTheFamilysOrderBetweenQueuesAndPriorityQueues)
{
    // Begins with the built-in that comes just before the lists, to fix where they start. The -1
    // of ds_list_add stands for a varying number of arguments.
    const std::vector<std::pair<const char*, int32_t>> expected{
        {"ds_queue_read", 2},       {"ds_list_create", 0},  {"ds_list_destroy", 1},  {"ds_list_clear", 1},
        {"ds_list_copy", 2},        {"ds_list_size", 1},    {"ds_list_empty", 1},    {"ds_list_add", -1},
        {"ds_list_insert", 3},      {"ds_list_replace", 3}, {"ds_list_delete", 2},   {"ds_list_find_index", 2},
        {"ds_list_find_value", 2},  {"ds_list_is_map", 2},  {"ds_list_is_list", 2},  {"ds_list_mark_as_list", 2},
        {"ds_list_mark_as_map", 2}, {"ds_list_sort", 2},    {"ds_list_shuffle", 1},  {"ds_list_write", 1},
        {"ds_list_read", 2},        {"ds_list_set", 3},     {"ds_list_set_post", 3}, {"ds_list_set_pre", 3},
    };
    int32_t first = -1;
    ASSERT_TRUE(Function_Find("ds_queue_read", &first));
    for (size_t i = 0; i < expected.size(); ++i) {
        const char* name = nullptr;
        // Starts at -2 because -1 is a real count here, and an unfilled count must not pass for
        // it.
        int32_t count = -2;
        Function_Get(first + int32_t(i), &name, nullptr, &count);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, expected[i].first);
        EXPECT_EQ(count, expected[i].second) << name;
    }
}

namespace {
// The quick entry of the built-in of that name, called with the values (released after the call):
// whether it took them, and its result.
struct QuickCall {
    bool taken;
    RValue result;
};

QuickCall CallQuick(const char* name, std::vector<RValue> args)
{
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id));
    const BuiltinQuick quick = Function_Quick(id);
    // Fails without stopping, as a function that returns a value cannot use a fatal assertion.
    // That is why the call below checks for null again.
    EXPECT_NE(quick, nullptr);
    // Starts as undefined, so a quick entry that declines without touching the result shows up as
    // undefined. A result that is filled in belongs to the caller, who has to release a text.
    QuickCall call{false, Raw(KIND_UNDEFINED)};
    if (quick != nullptr)
        call.taken = quick(&call.result, args.data(), int32_t(args.size()));
    for (RValue& arg : args)
        RValue_Free(&arg);
    return call;
}

// The same through the built-in's entry of two numbers.
QuickCall CallQuickNumbers(const char* name, double first, double second)
{
    // Two plain numbers hold no references, so unlike in CallQuick there is nothing to release
    // after the call.
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id));
    const BuiltinQuickNumbers quick = Function_QuickNumbers(id);
    EXPECT_NE(quick, nullptr);
    QuickCall call{false, Raw(KIND_UNDEFINED)};
    if (quick != nullptr)
        call.taken = quick(&call.result, first, second);
    return call;
}
} // namespace

// The quick entries of ds_list_add and ds_list_find_value give what the built-ins give for the
// arguments they take, and decline, changing nothing, what needs the built-in's errors or a struct.
TEST_F(DsListBuiltins, QuickEntriesMatchTheBuiltInsOrDecline)
{
    const double l = CreateList();
    RunDsScript(l, {{"ds_list_add", {1, "a", 7}, Undef()}, {"ds_list_mark_as_map", {2}, Num(7)}});
    // An index of 2.9 is cut to 2 and gives 7 without its mark. An index outside the list is taken
    // and answers undefined, as in the built-in, while a missing list is declined because it needs
    // the error. Also declined are a text as id or index, an add with no value and an add that
    // includes an array.
    const struct {
        const char* name;
        std::vector<RValue> args;
        bool taken;
        uint32_t kind;
        double number;
    } cases[] = {
        {"ds_list_find_value", {Number(l), Number(0)}, true, KIND_NUMBER, 1},
        {"ds_list_find_value", {Number(l), Number(2.9)}, true, KIND_NUMBER, 7}, // marks stripped
        {"ds_list_find_value", {Number(l), Number(9)}, true, KIND_UNDEFINED, 0},
        {"ds_list_find_value", {Number(l), Number(-1)}, true, KIND_UNDEFINED, 0},
        {"ds_list_find_value", {Number(l + 50), Number(0)}, false, KIND_UNDEFINED, 0},
        {"ds_list_find_value", {Number(l), Text("0")}, false, KIND_UNDEFINED, 0},
        {"ds_list_add", {Number(l + 50), Number(5)}, false, KIND_UNDEFINED, 0},
        {"ds_list_add", {Text("0"), Number(5)}, false, KIND_UNDEFINED, 0},
        {"ds_list_add", {Number(l)}, false, KIND_UNDEFINED, 0},
        {"ds_list_add", {Number(l), Number(5), ArrayOf({})}, false, KIND_UNDEFINED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.args.size()));
        // Two numbers: the entry of two numbers gives the same, without adding where it declines.
        if (c.args.size() == 2 && RValue_Kind(c.args[0]) == KIND_NUMBER && RValue_Kind(c.args[1]) == KIND_NUMBER &&
            std::string(c.name) != "ds_list_add") {
            QuickCall numbers = CallQuickNumbers(c.name, c.args[0].val, c.args[1].val);
            EXPECT_EQ(numbers.taken, c.taken);
            EXPECT_EQ(numbers.result.kind, c.kind);
            // The number is compared only where one is expected; for an undefined result the value
            // field means nothing.
            if (c.kind == KIND_NUMBER) {
                EXPECT_EQ(numbers.result.val, c.number);
            }
        }
        QuickCall call = CallQuick(c.name, c.args);
        EXPECT_EQ(call.taken, c.taken);
        EXPECT_EQ(call.result.kind, c.kind);
        if (c.kind == KIND_NUMBER) {
            EXPECT_EQ(call.result.val, c.number);
        }
    }
    // None of the declined adds left anything behind. The row with 5 and an array matters most:
    // the whole call has to be judged before 5 is appended.
    EXPECT_EQ(Contents(l), "1,a,7");

    QuickCall text = CallQuick("ds_list_find_value", {Number(l), Number(1)});
    ASSERT_TRUE(text.taken);
    ASSERT_EQ(text.result.kind, KIND_STRING);
    EXPECT_STREQ(text.result.pRefString->m_pText, "a");
    // The quick entry handed out its own reference to the text, which the test must give back.
    RValue_Free(&text.result);

    // Adding was left out of the two-number check in the loop, so it is tried here, first declined
    // for a missing list and then taken.
    EXPECT_FALSE(CallQuickNumbers("ds_list_add", l + 50, 5).taken);
    QuickCall appended = CallQuickNumbers("ds_list_add", l, 4);
    EXPECT_TRUE(appended.taken);
    EXPECT_EQ(appended.result.kind, KIND_UNDEFINED);
    EXPECT_EQ(Contents(l), "1,a,7,4");
    QuickCall entryText = CallQuickNumbers("ds_list_find_value", l, 1);
    ASSERT_TRUE(entryText.taken);
    ASSERT_EQ(entryText.result.kind, KIND_STRING);
    EXPECT_STREQ(entryText.result.pRefString->m_pText, "a");
    RValue_Free(&entryText.result);

    // Two values in one call are appended in the order given.
    QuickCall added = CallQuick("ds_list_add", {Number(l), Number(5), Text("b")});
    EXPECT_TRUE(added.taken);
    EXPECT_EQ(added.result.kind, KIND_UNDEFINED);
    EXPECT_EQ(Contents(l), "1,a,7,4,5,b");
    CallBuiltin("ds_list_destroy", {l});
}

// The entries of two numbers read any number as an id or an index exactly as the built-ins do:
// truncated toward zero with the low 32 bits kept, NaN and numbers past the 64-bit range naming
// 0. Where they decline, the built-in raises its error.
TEST_F(DsListBuiltins, EntriesOfTwoNumbersNameListsAndEntriesAsTheBuiltInsDo)
{
    // Just lists 0 and 1 exist, so the numbers tried below either fall on one of them or on no
    // list.
    ASSERT_EQ(CreateList(), 0);
    const double l = CreateList();
    ASSERT_EQ(l, 1);
    RunDsScript(0, {{"ds_list_add", {40}, Undef()}});
    // Entries of different kinds and one with a mark, so that the comparison covers numbers, a
    // text and a stripped mark.
    RunDsScript(l, {{"ds_list_add", {10, 11, "a", 13}, Undef()}, {"ds_list_mark_as_list", {3}, Num(13)}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const double wrap = 4294967296.0; // 2^32: the low 32 bits of id + wrap are the id's
    // As an id or index, 1.7 names 1 and -0.5 names 0. Both wrap + 1 = 4294967297 and -wrap + 1 =
    // -4294967295 keep 1 in their low 32 bits. NaN, the infinities and 1e300 name 0. Numbers such
    // as -1, 2.9 and 4 name no list, so as ids they must be declined.
    const double numbers[] = {0, 1, 1.7, -0.5, -1, 2, 2.9, 3, 4, nan, infinity, -infinity, 1e300, wrap + 1, -wrap + 1};
    for (double id : numbers)
        for (double index : numbers) {
            SCOPED_TRACE("list " + std::to_string(id) + ", index " + std::to_string(index));
            QuickCall quick = CallQuickNumbers("ds_list_find_value", id, index);
            BuiltinCall full = CallBuiltin("ds_list_find_value", {id, index});
            // Taking the call and raising no error must go together for each pair, whichever list
            // or entry the two numbers name.
            EXPECT_EQ(quick.taken, full.errors.empty());
            if (!quick.taken)
                continue;
            EXPECT_EQ(quick.result.kind, full.result.kind);
            if (full.Kind() == KIND_NUMBER) {
                EXPECT_EQ(quick.result.val, full.result.val);
            } else if (full.Kind() == KIND_STRING) {
                EXPECT_STREQ(quick.result.pRefString->m_pText, full.Text().c_str());
            }
            // Needed for a text result, which holds a reference; it is reached only when the call
            // was taken.
            RValue_Free(&quick.result);
        }

    // Appends through every form of an id, across the list's growth.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(CallQuickNumbers("ds_list_add", i % 2 == 0 ? l + 0.5 : l + wrap, i).taken);
    // NaN names list 0, so 41 lands behind the 40 there and not in l.
    EXPECT_TRUE(CallQuickNumbers("ds_list_add", nan, 41).taken);
    EXPECT_FALSE(CallQuickNumbers("ds_list_add", -1, 0).taken);
    EXPECT_FALSE(CallQuickNumbers("ds_list_add", 2, 0).taken);
    EXPECT_EQ(Contents(0), "40,41");
    // Even i went in through 1.5 and odd i through 4294967297, and both name list 1, so the twenty
    // numbers stand in order behind the first four entries.
    EXPECT_EQ(Contents(l), "10,11,a,13,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19");
}

// Destroying a list releases the strings it holds and destroys the map a marked entry names;
// its plain numbers need nothing.
TEST_F(DsListBuiltins, DestroyReleasesWhatTheEntriesHold)
{
    RValue text = Text("kept");
    const double l = CreateList();
    const double map = CallBuiltin("ds_map_create").Number();
    RValue held = Raw(KIND_UNDEFINED);
    // Makes the second reference to the text. CallQuick releases the one in held after the call,
    // so it is not freed again here.
    RValue_Copy(&held, &text);
    EXPECT_TRUE(CallQuick("ds_list_add", {Number(l), Number(1), held, Number(map)}).taken);
    RunDsScript(l, {{"ds_list_mark_as_map", {2}, Num(map)}});
    // One reference is the test's own and the other the list's, which shows that adding took its
    // own before the argument was released.
    EXPECT_EQ(text.pRefString->m_refCount, 2u);
    CallBuiltin("ds_list_destroy", {l});
    // Back to the test's own reference, so the list gave up its share exactly once.
    EXPECT_EQ(text.pRefString->m_refCount, 1u);
    EXPECT_EQ(CallBuiltin("ds_exists", {map, 1}).Number(), 0); // kind 1: a map
    RValue_Free(&text);
}
