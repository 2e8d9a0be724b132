/*
 * Checks the table of built-in functions and the lookups and calls that go through it.
 * Function_Add appends records to the global g_BuiltinFunctions, and a record's index is the id
 * that Function_Find gives back and that Function_Get, Function_GetArgCount and
 * Function_CallBuiltin take. Script ids start at 100000, so several tests probe the borders
 * between the id ranges. This state is global, so the fixture empties it around each test. The
 * call tests register built-ins that write what they saw into two trace structs, which the test
 * reads afterwards.
 */
#include "Files/Code/Code_Function.h"

#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Services.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Two empty bodies: the tests compare their addresses to see which function a record holds.
void BuiltinA(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void BuiltinB(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// An empty registry and script table for each test.
class FunctionRegistry : public testing::Test {
protected:
    void SetUp() override { Function_Free(); }
    void TearDown() override
    {
        // The table may point into m_scripts, which dies with the fixture, so the count and the
        // pointer are cleared here.
        Function_Free();
        g_ScriptCount = 0;
        g_ppScriptNames = nullptr;
    }

    // Points the script table at the given names for the rest of the test.
    void SetScripts(std::vector<char*> names)
    {
        // The vector is kept in the fixture because g_ppScriptNames points straight into its
        // buffer. The name texts stay the caller's and must outlive the lookups.
        m_scripts = std::move(names);
        g_ScriptCount = static_cast<int32_t>(m_scripts.size());
        g_ppScriptNames = m_scripts.data();
        // The table changed under the script lookup's index.
        ++g_ScriptTableVersion;
        ++g_ScriptNamesVersion;
    }

    std::vector<char*> m_scripts;
};

TEST_F(FunctionRegistry, RecordHoldsNameFunctionCountAndReservedWord)
{
    // A reserved word of true is stored as -1, which the second record shows is also what false
    // with an argument count of -1 gives.
    Function_Add("ds_list_create", BuiltinA, 0, true);
    Function_Add("string_length", BuiltinB, -1, false);

    ASSERT_EQ(g_BuiltinFunctions.count, 2);
    const FunctionRecord& second = g_BuiltinFunctions.records[1];
    EXPECT_STREQ(second.name, "string_length");
    EXPECT_EQ(second.function, BuiltinB);
    EXPECT_EQ(second.argumentCount, -1);
    EXPECT_EQ(second.reserved, -1);

    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    // 99 is no count used here, so the 0 expected below must have been written by Function_Get.
    int32_t argc = 99;
    Function_Get(0, &name, &function, &argc);
    EXPECT_EQ(name, g_BuiltinFunctions.records[0].name);
    EXPECT_EQ(function, BuiltinA);
    EXPECT_EQ(argc, 0);
}

TEST_F(FunctionRegistry, TableGrowsByFiveHundredRecords)
{
    Function_Add("f0", BuiltinA, 0);
    ASSERT_EQ(g_BuiltinFunctions.capacity, 500);
    EXPECT_EQ(MemoryManager::GetSize(g_BuiltinFunctions.records), 500 * sizeof(FunctionRecord));
    // The first registration allocates room for 500 records, so f1 to f499 must leave this pointer
    // unchanged; f500, the 501st, is the one that makes the table grow to 1000.
    const FunctionRecord* first = g_BuiltinFunctions.records;

    for (int i = 1; i < 500; ++i)
        Function_Add(("f" + std::to_string(i)).c_str(), BuiltinA, i);
    EXPECT_EQ(g_BuiltinFunctions.records, first) << "registrations up to 500 must not reallocate";
    EXPECT_EQ(g_BuiltinFunctions.capacity, 500);

    Function_Add("f500", BuiltinB, 500);
    EXPECT_EQ(g_BuiltinFunctions.capacity, 1000);
    EXPECT_EQ(g_BuiltinFunctions.count, 501);
    EXPECT_EQ(MemoryManager::GetSize(g_BuiltinFunctions.records), 1000 * sizeof(FunctionRecord));

    // Every record survives the move, so ids stay valid.
    for (int i = 0; i <= 500; ++i) {
        // -5 is neither a real id nor the -1 that a failed lookup writes, so a lookup that leaves
        // its output alone is noticed.
        int32_t id = -5;
        ASSERT_TRUE(Function_Find(("f" + std::to_string(i)).c_str(), &id));
        EXPECT_EQ(id, i);
        // Each function was registered with its own index as argument count, so a record that
        // moved to the wrong place shows up here too.
        EXPECT_EQ(Function_GetArgCount(i), i);
    }
}

TEST_F(FunctionRegistry, DuplicateNameFindsAndReplacesOnlyTheFirst)
{
    // The record in front gives the first "twice" id 1, which tells a real match from a default of
    // 0.
    Function_Add("other", BuiltinA, 1);
    Function_Add("twice", BuiltinA, 2);
    Function_Add("twice", BuiltinA, 3);

    int32_t id = -5;
    ASSERT_TRUE(Function_Find("twice", &id));
    EXPECT_EQ(id, 1);

    Function_Replace("twice", BuiltinB);
    EXPECT_EQ(g_BuiltinFunctions.records[1].function, BuiltinB);
    EXPECT_EQ(g_BuiltinFunctions.records[2].function, BuiltinA);
    EXPECT_EQ(g_BuiltinFunctions.records[0].function, BuiltinA);

    // Replacing a name that is not registered neither changes a record nor adds one.
    Function_Replace("absent", BuiltinB);
    EXPECT_EQ(g_BuiltinFunctions.records[0].function, BuiltinA);
    EXPECT_EQ(g_BuiltinFunctions.count, 3);
}

TEST_F(FunctionRegistry, ScriptShadowsBuiltinOfTheSameName)
{
    Function_Add("alpha", BuiltinA, 0);
    Function_Add("shared", BuiltinA, 0);
    char empty[] = "shared";
    char helper[] = "helper";
    char later[] = "helper";
    // A script's id is 100000 plus its index, and the null entry at index 0 has to be stepped
    // over. "shared" sits at index 1 and gives 100001 although a built-in has that name; "helper"
    // sits at 2 and 3 and gives 100003.
    SetScripts({nullptr, empty, helper, later});

    int32_t id = -5;
    ASSERT_TRUE(Function_Find("shared", &id));
    EXPECT_EQ(id, 100001);
    // Two scripts of one name: the higher index wins.
    ASSERT_TRUE(Function_Find("helper", &id));
    EXPECT_EQ(id, 100003);
    ASSERT_TRUE(Function_Find("alpha", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionRegistry, FindRefusesEmptyNullAndUnknownNames)
{
    Function_Add("", BuiltinA, 0);
    Function_Add("known", BuiltinA, 0);
    // The near misses of "known" show that a match is exact: another case, a missing last letter
    // or a trailing space each fail. On failure the id becomes -1 rather than keeping its 7.
    struct Case {
        const char* name;
    } cases[] = {{nullptr}, {""}, {"unknown"}, {"Known"}, {"know"}, {"known "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        int32_t id = 7;
        EXPECT_FALSE(Function_Find(c.name, &id));
        EXPECT_EQ(id, -1);
    }
}

TEST_F(FunctionRegistry, ArgCountCoversEveryIdRange)
{
    Function_Add("a", BuiltinA, 2);
    Function_Add("b", BuiltinA, -1);
    const int32_t count = g_BuiltinFunctions.count;
    // Ids below the count, here 2, give the record's own value, and 100000 to 499999 give -1
    // whether or not such a script exists. The ids around those ranges give -100, which keeps "no
    // such function" apart from the -1 a record may hold.
    struct Case {
        int32_t id;
        int32_t expected;
    } cases[] = {
        {0, 2},       {1, -1},      {count, -100}, {99999, -100},  {-1, -100},        {INT32_MIN, -100},
        {100000, -1}, {250000, -1}, {499999, -1},  {500000, -100}, {INT32_MAX, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Function_GetArgCount(c.id), c.expected);
    }
}

TEST_F(FunctionRegistry, GetOutsideTheTableLeavesOutputsAlone)
{
    Function_Add("a", BuiltinA, 2);
    // 1 is the first id past the single record; the others are a negative id, the first script id
    // and one beyond the script range.
    for (int32_t id : {-1, 1, 100000, 500000}) {
        SCOPED_TRACE(id);
        const char* name = "untouched";
        BuiltinFunction function = BuiltinB;
        int32_t argc = 42;
        Function_Get(id, &name, &function, &argc);
        EXPECT_STREQ(name, "untouched");
        EXPECT_EQ(function, BuiltinB);
        EXPECT_EQ(argc, 42);
    }
}

TEST_F(FunctionRegistry, OverlongNameIsCutToFitItsRecordAndFoundByItsWholeText)
{
    // 70 characters are cut to 63 when stored. A lookup with all 70 or with exactly 63 finds the
    // record, while 62 does not, so the cut must not turn into a prefix match.
    const std::string longName(70, 'x');
    Function_Add(longName.c_str(), BuiltinA, 1);
    Function_Add("next", BuiltinB, 2);

    EXPECT_EQ(std::string(g_BuiltinFunctions.records[0].name), std::string(63, 'x'));
    EXPECT_STREQ(g_BuiltinFunctions.records[1].name, "next");
    int32_t id = -5;
    ASSERT_TRUE(Function_Find(longName.c_str(), &id));
    EXPECT_EQ(id, 0);
    id = -5;
    ASSERT_TRUE(Function_Find(std::string(63, 'x').c_str(), &id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(Function_Find(std::string(62, 'x').c_str(), &id));
    // A short name gets no such leeway: one extra letter is a different name.
    EXPECT_FALSE(Function_Find("nextx", &id));
}

TEST_F(FunctionRegistry, FreeEmptiesTheTable)
{
    Function_Add("a", BuiltinA, 2);
    Function_Free();
    EXPECT_EQ(g_BuiltinFunctions.records, nullptr);
    EXPECT_EQ(g_BuiltinFunctions.count, 0);
    EXPECT_EQ(g_BuiltinFunctions.capacity, 0);
    int32_t id = -5;
    EXPECT_FALSE(Function_Find("a", &id));
    EXPECT_EQ(Function_GetArgCount(0), -100);

    // After a free the table starts over, with a fresh block of 500 and ids from 0.
    Function_Add("b", BuiltinB, 1);
    EXPECT_EQ(g_BuiltinFunctions.capacity, 500);
    EXPECT_TRUE(Function_Find("b", &id));
    EXPECT_EQ(id, 0);
}

// What a built-in saw when it was called.
struct CallTrace {
    // The defaults are values a correct call would not leave behind, such as flags of 99 and a
    // count of -1, so a built-in that did not run fails the checks.
    const FunctionRecord* current = nullptr;
    uint32_t resultKind = 0;
    int64_t resultPayload = -1;
    uint32_t resultFlags = 99;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int32_t argc = -1;
    RValue* args = nullptr;
    const FunctionRecord* currentAfterInner = nullptr;
};
CallTrace g_outer;
CallTrace g_inner;

void Record(CallTrace& trace, RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // Runs before the built-in writes its result, so the trace shows the result as
    // Function_CallBuiltin handed it over.
    trace.current = g_pCurrentFunction;
    trace.resultKind = result->kind;
    trace.resultPayload = result->v64;
    trace.resultFlags = result->flags;
    trace.self = self;
    trace.other = other;
    trace.argc = argc;
    trace.args = args;
}

void InnerBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    Record(g_inner, result, self, other, argc, args);
    result->kind = KIND_NUMBER;
    result->val = 7.0;
}

// Calls the built-in registered as "inner" from inside its own call.
void OuterBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    Record(g_outer, result, self, other, argc, args);
    int32_t inner = -1;
    Function_Find("inner", &inner);
    RValue innerResult;
    innerResult.kind = KIND_NUMBER;
    // The 3.0 must be gone by the time the inner built-in looks: it is expected to see an
    // undefined result.
    innerResult.val = 3.0;
    Function_CallBuiltin(inner, &innerResult, nullptr, nullptr, 0, nullptr);
    g_outer.currentAfterInner = g_pCurrentFunction;
    result->kind = KIND_NUMBER;
    // 7.0 from the inner call plus the argument 10.0 gives the 17.0 the test expects.
    result->val = innerResult.val + args[0].val;
}

TEST_F(FunctionRegistry, CallFollowsTheCallingConvention)
{
    g_outer = {};
    g_inner = {};
    Function_Add("filler", BuiltinA, 0);
    Function_Add("outer", OuterBuiltin, 1);
    Function_Add("inner", InnerBuiltin, 0);
    // Made-up addresses: the built-ins just store them and the test compares them, so they must
    // not be dereferenced.
    auto* self = reinterpret_cast<CInstance*>(0x1000);
    auto* other = reinterpret_cast<CInstance*>(0x2000);
    RValue args[1];
    args[0].kind = KIND_NUMBER;
    args[0].flags = 0;
    args[0].val = 10.0;
    RValue result;
    result.kind = KIND_NUMBER;
    // The result starts out dirty, with flags 5 and the number 123, to show that the call resets
    // kind, payload and flags before the built-in runs.
    result.flags = 5;
    result.val = 123.0;

    int32_t id = -1;
    ASSERT_TRUE(Function_Find("outer", &id));
    ASSERT_TRUE(Function_CallBuiltin(id, &result, self, other, 1, args));

    EXPECT_EQ(g_outer.current, &g_BuiltinFunctions.records[1]);
    EXPECT_EQ(g_outer.resultKind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(g_outer.resultPayload, 0);
    EXPECT_EQ(g_outer.resultFlags, 0u);
    EXPECT_EQ(g_outer.self, self);
    EXPECT_EQ(g_outer.other, other);
    EXPECT_EQ(g_outer.argc, 1);
    EXPECT_EQ(g_outer.args, args);
    // A nested call names its own record and gives the caller's back.
    EXPECT_EQ(g_inner.current, &g_BuiltinFunctions.records[2]);
    EXPECT_EQ(g_inner.resultKind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(g_outer.currentAfterInner, &g_BuiltinFunctions.records[1]);
    EXPECT_EQ(g_pCurrentFunction, nullptr);

    EXPECT_EQ(result.kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.val, 17.0);
    EXPECT_EQ(args[0].val, 10.0);
}

TEST_F(FunctionRegistry, CallOfAnIdOutsideTheTableRunsNothing)
{
    g_inner = {};
    Function_Add("inner", InnerBuiltin, 0);
    for (int32_t id : {-1, 1, 100000, 500000}) {
        SCOPED_TRACE(id);
        RValue result;
        result.kind = KIND_NUMBER;
        result.flags = 0;
        result.val = 1.0;
        // The call reports failure but still sets the result to undefined, so the caller does not
        // go on with the old 1.0.
        EXPECT_FALSE(Function_CallBuiltin(id, &result, nullptr, nullptr, 0, nullptr));
        EXPECT_EQ(result.kind, uint32_t(KIND_UNDEFINED));
        EXPECT_EQ(g_inner.current, nullptr);
    }
}

TEST_F(FunctionRegistry, AssetIndexOfAnUnknownNameIsMinusOne)
{
    RValue result;
    result.kind = KIND_UNDEFINED;
    result.flags = 3;
    result.v64 = 0;
    // Failure is reported twice: by the return value and by the number -1.0, which replaces the
    // undefined value.
    EXPECT_FALSE(Asset_GetIndexByName("spr_player", &result));
    EXPECT_EQ(result.kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.val, -1.0);
}
} // namespace
