/*
 * Tests the ds_map builtins by calling them by name and comparing the result and the reported
 * error. Many checks are tables of calls run in order on one map, so a row relies on what the rows
 * above it left behind. They pin which key kinds are equal, how ids are handed out and reused, and
 * how an entry marked as a nested list or map ties that structure's life to its holder. The last
 * tests cover the hex text form and the registration order.
 */
#include "DsFamilyFixture.h"
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/ExpectedResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Passes a true int32. A bare C++ number becomes the plain number kind, and some builtins, such as
// ds_map_add_list, treat the two differently.
BuiltinArg Int32(int32_t v)
{
    return BuiltinArg::Raw(KIND_INT32, v);
}
BuiltinArg Int64(int64_t v)
{
    return BuiltinArg::Raw(KIND_INT64, v);
}
BuiltinArg True()
{
    RValue v{};
    v.val = 1.0;
    v.kind = KIND_BOOL;
    return BuiltinArg(v);
}
BuiltinArg UndefinedArg()
{
    return BuiltinArg::Raw(KIND_UNDEFINED);
}

class DsMapBuiltins : public DsFamilyTest {
protected:
    static double Call(const char* name, const std::vector<BuiltinArg>& args = {}) { return Run(name, args).Number(); }
    // The kind picks the table to look in: 1 for maps, 2 for lists. A map and a list can have the
    // same id, so the kind must match.
    static double Exists(double id, int kind) { return Call("ds_exists", {id, kind}); }
};

// The elements of an array result as text ("1", "a", ...), or "<not an array>".
std::vector<std::string> ElementsWithKinds(const BuiltinCall& call)
{
    // Strings stay as they are and other values become value/kind, so the number 1 reads "1/0" and
    // differs from the string "1". The cast drops any fraction.
    return ArrayResultItems(call, [](const RValue& item) {
        return RValue_Kind(item) == KIND_STRING
                   ? std::string(item.pRefString->m_pText)
                   : std::to_string(static_cast<int>(item.val)) + "/" + std::to_string(item.kind);
    });
}
} // namespace

TEST_F(DsMapBuiltins, AddSetReplaceAndFindWithKeysOfMixedKinds)
{
    const double m = Call("ds_map_create");
    // Add keeps an existing value and returns 0; replace stores either way and returns 1 if the
    // key was there. set_pre returns the new value, set_post the old one, or the new one for an
    // absent key, so setting 8 and then 9 gives 8 twice. The size of 6 counts "k", "new", 1,
    // undefined, 0.0 and -0.0: the two zeros are separate keys.
    RunBuiltinCases({
        {"ds_map_empty", {m}, Num(1)},
        {"ds_map_add", {m, "k", 1}, Num(1)},
        {"ds_map_add", {m, "k", 2}, Num(0)},
        {"ds_map_find_value", {m, "k"}, Num(1)},
        {"ds_map_replace", {m, "new", 5}, Num(0)},
        {"ds_map_replace", {m, "new", 6}, Num(1)},
        {"ds_map_find_value", {m, "new"}, Num(6)},
        {"ds_map_add", {m, 1, "one"}, Num(1)},
        // The int32, int64 and bool 1 are the number key 1; the string "1" is another key.
        {"ds_map_find_value", {m, Int32(1)}, Str("one")},
        {"ds_map_find_value", {m, Int64(1)}, Str("one")},
        {"ds_map_find_value", {m, True()}, Str("one")},
        {"ds_map_exists", {m, "1"}, Num(0)},
        {"ds_map_find_value", {m, "1"}, Undef()},
        {"ds_map_add", {m, UndefinedArg(), "nothing"}, Num(1)},
        {"ds_map_find_value", {m, UndefinedArg()}, Str("nothing")},
        {"ds_map_add", {m, 0.0, "zero"}, Num(1)},
        {"ds_map_add", {m, -0.0, "minus zero"}, Num(1)},
        {"ds_map_size", {m}, Num(6)},
        {"ds_map_set", {m, "k", "set"}, Undef()},
        {"ds_map_find_value", {m, "k"}, Str("set")},
        {"ds_map_set_pre", {m, "pre", 7}, Num(7)},
        {"ds_map_set_post", {m, "post", 8}, Num(8)},
        {"ds_map_set_post", {m, "post", 9}, Num(8)},
        {"ds_map_find_value", {m, "post"}, Num(9)},
        {"ds_map_delete", {m, "post"}, Undef()},
        {"ds_map_delete", {m, "absent"}, Undef()},
        {"ds_map_exists", {m, "post"}, Num(0)},
        {"ds_map_exists", {m, "pre"}, Num(1)},
        {"ds_map_empty", {m}, Num(0)},
        {"ds_map_clear", {m}, Undef()},
        {"ds_map_size", {m}, Num(0)},
    });
}

TEST_F(DsMapBuiltins, SetRefusesIllegalKeyKinds)
{
    const double m = Call("ds_map_create");
    for (uint32_t kind : {uint32_t(KIND_VEC3), uint32_t(KIND_NULL), uint32_t(KIND_ITERATOR)}) {
        SCOPED_TRACE(kind);
        ExpectCallGives(CallBuiltin("ds_map_set", {m, BuiltinArg::Raw(kind), 1}), Undef("Illegal key type for ds_map"));
        // set_pre has set its result before the refusal.
        ExpectCallGives(CallBuiltin("ds_map_set_pre", {m, BuiltinArg::Raw(kind), 2}),
                        Num(2, "Illegal key type for ds_map"));
    }
    // A refused key leaves no entry behind, even where set_pre returned the value.
    EXPECT_EQ(Call("ds_map_size", {m}), 0);
}

TEST_F(DsMapBuiltins, BadAndDestroyedIdsAreErrors)
{
    const double m = Call("ds_map_create");
    Call("ds_map_destroy", {m});
    // Beside the error, a failing call still has a fixed result: 0 from the add and replace calls,
    // the value passed in from set_pre, and undefined from the others.
    const std::vector<BuiltinCase> steps{
        {"ds_map_size", {m}, Undef(kDsMissing)},
        {"ds_map_add", {m, "k", 1}, Num(0, kDsMissing)},
        {"ds_map_replace", {-1, "k", 1}, Num(0, kDsMissing)},
        {"ds_map_add_list", {99, "k", 0}, Num(0, kDsMissing)},
        {"ds_map_set_pre", {m, "k", 3}, Num(3, kDsMissing)},
        {"ds_map_find_value", {m, "k"}, Undef(kDsMissing)},
        {"ds_map_keys_to_array", {m}, Undef(kDsMissing)},
        {"ds_map_write", {m}, Undef(kDsMissing)},
        {"ds_map_copy", {m, m}, Undef(kDsMissing)},
        // A destroy of an emptied slot inside the table does nothing; outside it is an error.
        {"ds_map_destroy", {m}, Undef()},
        {"ds_map_destroy", {m + 1}, Undef(kDsMissing)},
        {"ds_map_destroy", {-1}, Undef(kDsMissing)},
    };
    RunBuiltinCases(steps);
    EXPECT_EQ(Exists(m, 1), 0);
}

TEST_F(DsMapBuiltins, IdsAreReusedLowestFirst)
{
    std::vector<double> ids;
    // Seventeen maps take ids 0 to 16, one more than 16 slots could hold, and the table then has
    // 32.
    for (int i = 0; i < 17; ++i)
        ids.push_back(Call("ds_map_create"));
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), 16);
    EXPECT_EQ(DsMapTable().Allocated(), 32);
    // Slots are freed as 5 then 2 but handed out as 2 then 5, so the lowest free slot wins, not
    // the latest freed. With no gap left, the next id is 17.
    Call("ds_map_destroy", {5});
    Call("ds_map_destroy", {2});
    EXPECT_EQ(Call("ds_map_create"), 2);
    EXPECT_EQ(Call("ds_map_create"), 5);
    EXPECT_EQ(Call("ds_map_create"), 17);
    // Maps and lists count their ids apart.
    EXPECT_EQ(CreateDsList(), 0);
    // A bucket count of its own, or a count below 1, still makes a working map.
    for (double buckets : {1.0, 3.0, 0.0, -5.0}) {
        SCOPED_TRACE(buckets);
        const double m = CallBuiltin("ds_map_create", {buckets}).Number();
        // Twenty keys in the 1 or 3 buckets asked for must share buckets and still be found: key
        // 13 gives 130.
        for (int k = 0; k < 20; ++k)
            Call("ds_map_add", {m, k, k * 10});
        EXPECT_EQ(Call("ds_map_find_value", {m, 13}), 130);
        EXPECT_EQ(Call("ds_map_size", {m}), 20);
    }
}

TEST_F(DsMapBuiltins, NestedListsAndMapsAreMarkedAndDestroyedWithTheirHolder)
{
    const double holder = Call("ds_map_create");
    const double inner = Call("ds_map_create");
    const double list = CreateDsList();
    const double survivor = CreateDsList();
    // Here list is 0, so list + 0.9 is 0.9 and still names list 0, while the stored value keeps
    // its fraction. The same id as an int32 is refused. The "plain" entry holds survivor's id
    // through ds_map_add, so it gets no mark.
    RunBuiltinCases({
        // The value must be a plain number naming a live structure; 2.9 names list 2 when it lives.
        {"ds_map_add_list", {holder, "int32", Int32(int32_t(list))}, Num(0, "Invalid list index for value")},
        {"ds_map_add_list", {holder, "missing", 40}, Num(0, "Invalid list index for value")},
        {"ds_map_add_map", {holder, "missing", 40}, Num(0, "Invalid map index for value")},
        {"ds_map_add_list", {holder, "list", list + 0.9}, Num(1)},
        {"ds_map_add_list", {holder, "list", list}, Num(0)},
        {"ds_map_find_value", {holder, "list"}, Num(list + 0.9)},
        {"ds_map_is_list", {holder, "list"}, Bool(true)},
        {"ds_map_is_map", {holder, "list"}, Bool(false)},
        {"ds_map_is_map", {holder, "absent"}, Undef()},
        {"ds_map_add_map", {holder, "map", inner}, Num(1)},
        {"ds_map_is_map", {holder, "map"}, Bool(true)},
        {"ds_map_add", {holder, "plain", survivor}, Num(1)},
        {"ds_map_is_list", {holder, "plain"}, Bool(false)},
    });
    // Deleting a marked entry leaves its structure alive.
    Call("ds_map_add_map", {holder, "gone", Call("ds_map_create")});
    // The id is read before the delete because the entry is the only place that holds it.
    const double gone = Call("ds_map_find_value", {holder, "gone"});
    Call("ds_map_delete", {holder, "gone"});
    EXPECT_EQ(Exists(gone, 1), 1);

    Call("ds_map_destroy", {holder});
    EXPECT_EQ(Exists(holder, 1), 0);
    EXPECT_EQ(Exists(inner, 1), 0);
    EXPECT_EQ(Exists(list, 2), 0);
    EXPECT_EQ(Exists(survivor, 2), 1) << "an unmarked id names nothing to destroy";
}

TEST_F(DsMapBuiltins, ReplaceNestedAcceptsIntegerKindsAndRefusesTheMapItself)
{
    const double m = Call("ds_map_create");
    const double other = Call("ds_map_create");
    const double list = CreateDsList();
    // The result tells whether the key existed: 0 for the first "m", 1 for the second. A refused
    // call also returns 0, so only the error sets it apart from a new key. Unlike ds_map_add_list,
    // these calls accept an int32 id.
    RunBuiltinCases({
        {"ds_map_replace_list", {m, "l", Int32(int32_t(list))}, Num(0)},
        {"ds_map_is_list", {m, "l"}, Bool(true)},
        {"ds_map_replace_map", {m, "self", m}, Num(0, "Unable to use same map for replace")},
        {"ds_map_replace_map", {m, "m", 77}, Num(0, "Invalid map index for value")},
        {"ds_map_replace_map", {m, "m", other}, Num(0)},
        {"ds_map_replace_map", {m, "m", other}, Num(1)},
        {"ds_map_is_map", {m, "m"}, Bool(true)},
        // A plain replace takes the mark away without destroying what it named.
        {"ds_map_replace", {m, "m", 3}, Num(1)},
        {"ds_map_is_map", {m, "m"}, Bool(false)},
    });
    EXPECT_EQ(Exists(other, 1), 1);
    // Clearing destroys what is still marked: "l" takes its list along, while "m" is by now the
    // bare number 3, so other stays alive.
    Call("ds_map_clear", {m});
    EXPECT_EQ(Exists(list, 2), 0);
    EXPECT_EQ(Exists(other, 1), 1);
}

TEST_F(DsMapBuiltins, MapsThatHoldThemselvesOrEachOtherAreDestroyedOnce)
{
    // A map marked as holding itself: clearing it must not destroy it, destroying it ends.
    const double self = Call("ds_map_create");
    // ds_map_add_map accepts the map itself as the value, which ds_map_replace_map refuses, so
    // such a cycle can arise.
    Call("ds_map_add_map", {self, "me", self});
    Call("ds_map_clear", {self});
    EXPECT_EQ(Exists(self, 1), 1);
    EXPECT_EQ(Call("ds_map_size", {self}), 0);
    Call("ds_map_add_map", {self, "me", self});
    Call("ds_map_destroy", {self});
    EXPECT_EQ(Exists(self, 1), 0);

    // Two maps naming each other, and a copy that names them a second time.
    const double a = Call("ds_map_create");
    const double b = Call("ds_map_create");
    const double copy = Call("ds_map_create");
    // Slot 0 is free again, so a is 0, b is 1 and copy is 2. The marks will run from a to b, from
    // b to a and from copy to b.
    Call("ds_map_add_map", {a, "b", b});
    Call("ds_map_add_map", {b, "a", a});
    Call("ds_map_copy", {copy, a});
    EXPECT_TRUE(CallBuiltin("ds_map_is_map", {copy, "b"}).Number() == 1) << "copies keep the marks";
    // Clearing a destroys b through the mark. b's own mark leads back to a, which must survive
    // because only its contents are being cleared.
    Call("ds_map_clear", {a});
    EXPECT_EQ(Exists(a, 1), 1);
    EXPECT_EQ(Exists(b, 1), 0);
    // The copy's mark now names an empty slot: destroying it destroys nothing else.
    const double unrelated = Call("ds_map_create");
    EXPECT_EQ(unrelated, b) << "the slot was freed";
    Call("ds_map_destroy", {copy});
    EXPECT_EQ(Exists(unrelated, 1), 0) << "the copy's mark names the slot, whatever now lives there";
    EXPECT_EQ(Exists(a, 1), 1);
}

TEST_F(DsMapBuiltins, SteppingThroughKeysFollowsIterationOrder)
{
    // One bucket keeps insertion order.
    const double m = CallBuiltin("ds_map_create", {1}).Number();
    for (const char* key : {"zeta", "alpha", "mid"})
        Call("ds_map_add", {m, key, key});
    // find_next gives undefined both after the last key and for an absent key, so the result alone
    // does not tell the two apart.
    RunBuiltinCases({
        {"ds_map_find_first", {m}, Str("zeta")},
        {"ds_map_find_next", {m, "zeta"}, Str("alpha")},
        {"ds_map_find_next", {m, "alpha"}, Str("mid")},
        {"ds_map_find_next", {m, "mid"}, Undef()},
        {"ds_map_find_next", {m, "absent"}, Undef()},
        {"ds_map_find_previous", {m, "mid"}, Str("alpha")},
        {"ds_map_find_previous", {m, "zeta"}, Undef()},
        {"ds_map_find_last", {m}, Str("mid")},
    });
    const double empty = Call("ds_map_create");
    ExpectCallGives(CallBuiltin("ds_map_find_first", {empty}), Undef());
    ExpectCallGives(CallBuiltin("ds_map_find_last", {empty}), Undef());
}

TEST_F(DsMapBuiltins, KeysAndValuesToArray)
{
    const double m = CallBuiltin("ds_map_create", {1}).Number();
    Call("ds_map_add", {m, "a", 1});
    Call("ds_map_add", {m, "b", 2});
    Call("ds_map_add_list", {m, "l", CreateDsList()});
    EXPECT_EQ(ElementsWithKinds(CallBuiltin("ds_map_keys_to_array", {m})), (std::vector<std::string>{"a", "b", "l"}));
    // Values come without their marks.
    EXPECT_EQ(ElementsWithKinds(CallBuiltin("ds_map_values_to_array", {m})),
              (std::vector<std::string>{"1/0", "2/0", "0/0"}));

    // An array passed as second argument becomes the start of the result: the keys follow its 7
    // instead of replacing it.
    RValue start{};
    start.kind = KIND_ARRAY;
    start.pArray = CreateArray();
    RValue_SetNumber(start.pArray->ItemForWrite(0), 7);
    EXPECT_EQ(ElementsWithKinds(CallBuiltin("ds_map_keys_to_array", {m, BuiltinArg(start)})),
              (std::vector<std::string>{"7/0", "a", "b", "l"}));
    RValue_Free(&start);

    ExpectCallGives(CallBuiltin("ds_map_keys_to_array", {m, 5}), Undef("expected array got number\n"));
    // A map without entries gives undefined, not an array of length 0, so the result must be
    // checked before it is indexed.
    const double empty = Call("ds_map_create");
    ExpectCallGives(CallBuiltin("ds_map_keys_to_array", {empty}), Undef());
}

TEST_F(DsMapBuiltins, TextFormRoundTripsAndReadsTheExamples)
{
    const double m = Call("ds_map_create");
    // An empty map is 16 hex digits: eight for the version and eight for the count.
    EXPECT_EQ(CallBuiltin("ds_map_write", {m}).Text(), "9301000000000000");
    Call("ds_map_add", {m, "s", "text"});
    // An int64 too wide for 32 bits, an int32 key and an undefined value make the text carry kinds
    // as well as values.
    Call("ds_map_add", {m, 2.5, Int64(1LL << 40)});
    Call("ds_map_add", {m, Int32(-3), UndefinedArg()});
    Call("ds_map_add_list", {m, "nested", CreateDsList()});
    const std::string text = CallBuiltin("ds_map_write", {m}).Text();

    const double copy = Call("ds_map_create");
    ExpectCallGives(CallBuiltin("ds_map_read", {copy, text.c_str()}), Undef());
    // Writing the copy again must give the same text, which compares the entries and their order
    // at once.
    EXPECT_EQ(CallBuiltin("ds_map_write", {copy}).Text(), text);
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {copy, "s"}).Text(), "text");
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {copy, 2.5}).Kind(), uint32_t(KIND_INT64));
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {copy, Int32(-3)}).Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(CallBuiltin("ds_map_exists", {copy, -3}).Number(), 1);
    // Marks are not written.
    ExpectCallGives(CallBuiltin("ds_map_is_list", {copy, "nested"}), Bool(false));

    // The colon form; a third argument is read and changes nothing.
    const double colon = Call("ds_map_create");
    // A record is a flag, then a key and a value in hex. Flag 1 means a text key with a number
    // value, so 61 is "a" and the eight bytes after it are the number 2.
    ExpectCallGives(CallBuiltin("ds_map_read", {colon, "1:61,4000000000000000:", 1}), Undef());
    EXPECT_EQ(Call("ds_map_size", {colon}), 1);
    EXPECT_EQ(Call("ds_map_find_value", {colon, "a"}), 2);
    // Flag 3 has text on both sides and gives "k" with "v"; flag 0 has numbers on both sides and
    // gives 1 with 2. The closing colon may be left out.
    ExpectCallGives(CallBuiltin("ds_map_read", {colon, "3:6B,76:0:3FF0000000000000,4000000000000000"}), Undef());
    EXPECT_EQ(CallBuiltin("ds_map_find_value", {colon, "k"}).Text(), "v");
    EXPECT_EQ(Call("ds_map_find_value", {colon, 1}), 2);
    EXPECT_EQ(Call("ds_map_size", {colon}), 2) << "the read replaces what the map held";
}

TEST_F(DsMapBuiltins, BadTextIsAnErrorAndLeavesTheMapUnchanged)
{
    const double m = Call("ds_map_create");
    Call("ds_map_add", {m, "keep", 1});
    // This text is both the source of the truncated case and the state the map must still have
    // after each read.
    const std::string good = CallBuiltin("ds_map_write", {m}).Text();
    const char* const kMalformed = "ds_map_read: the text is truncated or malformed; the data structure is unchanged";
    struct Case {
        std::string text;
        const char* error;
    };
    const std::vector<Case> cases{
        {good.substr(0, good.size() - 4), kMalformed},              // truncated inside the last value
        {"93010000FFFFFF7F", kMalformed},                           // a count far beyond the data
        {"93010000FFFFFFFF", kMalformed},                           // a negative count
        {"930100000100000001000000FFFFFF7F", kMalformed},           // a string longer than the data
        {"93010000", kMalformed},                                   // no count
        {"2F01000000000000", ""},                                   // a list's version: not a map text
        {"", ""},                                                   // too short to be a text
        {"1:61", kMalformed},                                       // a record without its value
        {"1:6,4000000000000000:", kMalformed},                      // an odd number of digits
        {"1:61,40:", kMalformed},                                   // a number of one byte
        {"9:61,4000000000000000:", kMalformed},                     // a flag beyond 3
        {"1:61,4000000000000000:1:62,40000000000000zz", kMalformed} // a bad digit after a good record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BuiltinCall call = CallBuiltin("ds_map_read", {m, c.text.c_str()});
        // An empty error marks a text that is turned down without a report.
        if (c.error[0] == '\0')
            EXPECT_TRUE(call.errors.empty());
        else
            EXPECT_EQ(call.errors, std::vector<std::string>{c.error});
        // Comparing the whole text catches a partial read: the last case has a good record for "a"
        // before the bad one, and even that must not reach the map.
        EXPECT_EQ(CallBuiltin("ds_map_write", {m}).Text(), good);
    }
}

TEST_F(DsMapBuiltins, RegisteredInTheFamilyOrder)
{
    const char* const names[] = {
        "ds_map_create",
        "ds_map_destroy",
        "ds_map_clear",
        "ds_map_copy",
        "ds_map_size",
        "ds_map_empty",
        "ds_map_add",
        "ds_map_set",
        "ds_map_set_pre",
        "ds_map_set_post",
        "ds_map_add_list",
        "ds_map_add_map",
        "ds_map_replace",
        "ds_map_replace_list",
        "ds_map_replace_map",
        "ds_map_delete",
        "ds_map_exists",
        "ds_map_keys_to_array",
        "ds_map_values_to_array",
        "ds_map_find_value",
        "ds_map_is_map",
        "ds_map_is_list",
        "ds_map_find_previous",
        "ds_map_find_next",
        "ds_map_find_first",
        "ds_map_find_last",
        "ds_map_write",
        "ds_map_read",
        "ds_map_secure_save",
        "ds_map_secure_load",
        "ds_map_secure_load_buffer",
        "ds_map_secure_save_buffer",
    };
    // Matches names by position, so a new builtin needs an entry in both arrays. The two -1
    // entries are the array builtins, which are called with one or two arguments. The 0 for
    // ds_map_create does not stop other tests from passing a bucket count.
    const int counts[] = {0, 1,  1,  2, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2,
                          2, -1, -1, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2, 1, 1, 2};
    int32_t previous = -1;
    ASSERT_TRUE(Function_Find("ds_list_set_pre", &previous)); // maps follow lists
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        int32_t index = -1;
        ASSERT_TRUE(Function_Find(names[i], &index));
        // The indices must run on without a gap, so a function registered in between or out of
        // order fails here, and the trace names the builtin that moved.
        EXPECT_EQ(index, previous + 1);
        EXPECT_EQ(Function_GetArgCount(index), counts[i]);
        previous = index;
    }
}
