/*
 * Runs small assembled programs through the interpreter to check calls, returns, branches, with
 * blocks, call stack text and profiler scopes. The fixture registers a few built-ins whose ids
 * follow from their order; programs call them by that number, and scripts as 100000 plus their
 * index. The built-ins report through their result or through file-level globals, and the tests
 * read the rest from variable cells of self. Tests that switch a global, such as the debugger
 * flag, the call trace or the current room, put it back, since the next test runs in the same
 * process.
 */
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Call.h"
#include "Files/Debug/Profiler.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "VM_TestSupport.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace vmrun;

namespace {
// The same slot number is used on self, on structs, on room instances and for locals; the scope in
// the instruction decides whose variable it is.
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;

int32_t g_lastArgc = -1;
// Holds only the first four arguments; sum adds up the later ones without recording them.
double g_lastArgs[4];
bool g_argumentsAligned = false;

// Returns the sum of its number arguments and remembers them.
void Sum(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    g_lastArgc = argc;
    // Looks at the address the arguments really arrive at, which is what the alignment test needs
    // to know.
    g_argumentsAligned = reinterpret_cast<uintptr_t>(args) % alignof(RValue) == 0;
    double total = 0;
    for (int32_t i = 0; i < argc; ++i) {
        // Keeps the nine-argument call from writing past g_lastArgs.
        if (i < 4)
            g_lastArgs[i] = args[i].val;
        total += args[i].val;
    }
    *result = Number(total);
}

// 100 x the argument count + 10 x the kinds of arguments 0 and 1 of the running level.
void ArgInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    *result = Number(100.0 * g_ArgCount + 10.0 * (g_pArgs[0].kind & KIND_MASK) + (g_pArgs[1].kind & KIND_MASK));
}

void CallStack(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The text is owned by the caller, so it is freed here once the result string has been set
    // from it.
    char* text = GetCallstackString();
    KKSetString(result, text);
    MemoryManager::Free(text);
}

// The prototype link of the running level's self.
KKObjectBase* g_prototypeSeen = nullptr;
void SeePrototype(RValue* result, CInstance* self, CInstance*, int32_t, RValue*)
{
    // Has to be read during the call: for constructor code the interpreter puts the old link back
    // on return.
    g_prototypeSeen = reinterpret_cast<KKObjectBase*>(self)->m_pPrototype;
    *result = Number(0);
}

// Takes the prepared tables away from the code in g_tablesTaken, as a reload of its code would, and
// counts its calls.
CCode* g_tablesTaken = nullptr;
// Also the result of the call, so a stored value tells which call it came from.
int32_t g_takeCalls = 0;
void TakeTables(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Runs while the caller is suspended in the middle of its own code, so the return has to cope
    // with tables that are gone.
    if (g_tablesTaken != nullptr)
        g_tablesTaken->bytecode->Release();
    *result = Number(++g_takeCalls);
}

class VMCalls : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        // The order gives the ids used in CallI: sum 0, callstack 1, debug_get_callstack 2,
        // arginfo 3, seeprototype 4, taketables 5. Inserting an entry anywhere but at the end
        // shifts the later ones and breaks the programs. The count -1 lets sum be called with
        // different numbers of arguments.
        Function_Add("sum", Sum, -1);
        Function_Add("callstack", CallStack, 0);
        Function_Add("debug_get_callstack", F_DebugGetCallstack, -1);
        Function_Add("arginfo", ArgInfo, 0);
        Function_Add("seeprototype", SeePrototype, 0);
        Function_Add("taketables", TakeTables, 0);
    }
    void TearDown() override
    {
        VMTest::TearDown();
    }

private:
    // As a member it is constructed before SetUp registers the built-ins and destroyed after
    // TearDown has finished.
    ScopedBuiltinTable m_builtins;
};
} // namespace

TEST_F(VMCalls, BuiltinCallPopsArgumentsAndPushesResult)
{
    struct Case {
        int32_t argc;
        double expected;
    } cases[] = {{0, 0}, {1, 1}, {3, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argc);
        Asm a;
        // Pushes the highest number first, so 1 ends up on top as argument 0. For three arguments
        // the pushes are 3, 2, 1 and the sum is 6. Each int is converted because a call takes
        // whole variable values.
        for (int32_t i = c.argc; i >= 1; --i)
            a.PushInt(i).ConvIV();
        a.CallI(0, c.argc).PopVar(-1, X);
        a.PushD(42).PopIVar(-1, Y, 0); // the stack is balanced: this store sees its own value
        Run(Code(a.Exit()));
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(g_lastArgc, c.argc);
        EXPECT_EQ(Cell(self, X)->val, c.expected);
        if (c.argc == 3) {
            EXPECT_EQ(g_lastArgs[0], 1); // argument 0 is the top value
            EXPECT_EQ(g_lastArgs[2], 3);
        }
    }
}

// A 4-byte slot below the arguments leaves them off RValue's alignment on the stack: the built-in
// still gets aligned records, and the stack around the call is what it was.
TEST_F(VMCalls, BuiltinArgumentsAreAlignedAboveA4ByteSlot)
{
    // One argument fits the g_lastArgs record and nine exceed it; the sums are 1 and 9 * 10 / 2 =
    // 45.
    for (int32_t argc : {1, 9}) {
        SCOPED_TRACE(argc);
        Asm a;
        // This int stays unconverted below the arguments during the call and is what shifts them
        // by 4 bytes.
        a.PushInt(7);
        for (int32_t i = argc; i >= 1; --i)
            a.PushInt(i).ConvIV();
        a.CallI(0, argc).PopVar(-1, X);
        // Only now is the 7 converted and stored; Y shows that the call neither moved nor
        // overwrote it.
        a.ConvIV().PopVar(-1, Y);
        // Cleared before the run so that a result left by the previous count cannot pass for this
        // one.
        g_argumentsAligned = false;
        Run(Code(a.Exit()));
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_TRUE(g_argumentsAligned);
        EXPECT_EQ(g_lastArgs[0], 1);
        EXPECT_EQ(Cell(self, X)->val, argc * (argc + 1) / 2);
        EXPECT_EQ(Cell(self, Y)->val, 7);
    }
}

TEST_F(VMCalls, ScriptCallPadsArgumentsAndReturnsValue)
{
    // A script declaring three arguments called with one sees 3 slots, the added ones undefined.
    const int32_t script = Script(Asm().CallI(3, 0).Ret(5), "zvl_Script_args", 3);
    Asm a;
    a.PushD(42).PopIVar(-1, Y, 0);
    a.PushInt(1).ConvIV().CallI(100000 + script, 1).PopVar(-1, X);
    a.PushVar(-1, Y).PopVar(-1, 100003); // the caller's stack is where it was
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    // Three slots give 300, argument 0 is the number passed, and argument 1 was added by the call
    // and is undefined.
    EXPECT_EQ(Cell(self, X)->val, 3 * 100 + KIND_NUMBER * 10 + KIND_UNDEFINED);
    EXPECT_EQ(Cell(self, 100003)->val, 42);
}

// A string passed to a script is released when the script returns, whether it is the only
// argument or one of two, in the fast loop and in the debug loop.
TEST_F(VMCalls, ScriptArgumentsAreReleasedOnReturn)
{
    RValue text = Undefined();
    KKSetString(&text, "passed");
    RValue_Copy(Cell(self, Y), &text);
    // Taken after the copy into Y, so the references that last through the test are already in it.
    // What a call adds for its argument has to be gone when the run ends.
    const uint32_t before = text.pRefString->m_refCount;
    for (const int32_t argc : {1, 2}) {
        const int32_t script = Script(Asm().PushInt(7).ConvIV().Ret(5), "zvl_Script_takes", uint32_t(argc));
        // Two calls: the first prepares the script, the second enters it the quick way.
        Asm a;
        for (int32_t call = 0; call < 2; ++call) {
            // Pushed before the string, so with two arguments the string is still argument 0 and
            // this number is argument 1.
            if (argc == 2)
                a.PushInt(1).ConvIV();
            a.PushVar(-1, Y).CallI(100000 + script, argc).PopVar(-1, X);
        }
        CCode* code = Code(a.Exit());
        for (const bool debugLoop : {false, true}) {
            SCOPED_TRACE(testing::Message() << argc << (debugLoop ? " arguments, debug loop" : " arguments, fast loop"));
            // An attached debugger makes Run use the debug loop; the same code object goes through
            // both loops.
            g_VMDebuggerAttached = debugLoop;
            Run(code);
            g_VMDebuggerAttached = false;
            ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
            EXPECT_EQ(Cell(self, X)->val, 7);
            EXPECT_EQ(text.pRefString->m_refCount, before);
        }
    }
    // The cell lets go of the string before the test's own value is freed.
    RValue_SetUndefined(Cell(self, Y));
    RValue_Free(&text);
}

// A script whose caller's prepared tables went away while it ran returns into the caller's code
// prepared again: the caller goes on after its call with the result pushed, or dropped by the
// popz.v after the call, whether the call entered the script the quick way or not.
TEST_F(VMCalls, ReturnIntoACallerWhoseTablesWentAwayGoesOnAfterTheCall)
{
    // Returns the running count from taketables, so the three calls below yield 1, 2 and 3.
    const int32_t script = Script(Asm().CallI(5, 0).Ret(5), "zvl_Script_takes_tables", 1);
    Asm a;
    a.PushInt(7).ConvIV().CallI(100000 + script, 1).PopVar(-1, X);
    // The result 2 is dropped, not stored. Going on at the wrong word after this call would upset
    // the stack or the third store.
    a.PushInt(8).ConvIV().CallI(100000 + script, 1).Popz(5);
    a.PushInt(9).ConvIV().CallI(100000 + script, 1).PopVar(-1, Y);
    CCode* caller = Code(a.Exit());
    g_tablesTaken = caller;
    // The second run finds the script already used and the caller's tables taken by the last call
    // of the first run.
    for (int32_t run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        g_takeCalls = 0;
        Run(caller);
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(Cell(self, X)->val, 1);
        EXPECT_EQ(Cell(self, Y)->val, 3);
        EXPECT_EQ(g_takeCalls, 3);
    }
    // Otherwise a later call of taketables would release this caller's tables again.
    g_tablesTaken = nullptr;
}

TEST_F(VMCalls, ConstructorCodeSwitchesThePrototypeOfSelfForItsCallOnly)
{
    KKObjectBase* own = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    self->m_pPrototype = own;
    // Both scripts have the same body; only the constructor flag set below makes them differ.
    const int32_t plain = Script(Asm().CallI(4, 0).Ret(5), "zvl_Script_plain");
    const int32_t constructor = Script(Asm().CallI(4, 0).Ret(5), "zvl_Script_constructor");
    CCode* constructorCode = Script_GetCode(Script_Data(constructor));
    constructorCode->flags |= CODE_FLAG_CONSTRUCTOR;
    // Fetched before the runs so the expected prototype is known; the call must use this same
    // struct and not another one.
    KKObjectBase* statics = VM_GetStaticStruct(constructorCode);
    struct Case {
        const char* name;
        int32_t script;
        bool debugLoop;
        KKObjectBase* seen;
    } cases[] = {
        {"plain code, fast loop", plain, false, own},
        {"plain code, debug loop", plain, true, own},
        {"constructor code, fast loop", constructor, false, statics},
        {"constructor code, debug loop", constructor, true, statics},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_prototypeSeen = nullptr;
        g_VMDebuggerAttached = c.debugLoop;
        Run(Code(Asm().CallI(100000 + c.script, 0).Popz(5).Exit()));
        g_VMDebuggerAttached = false;
        EXPECT_TRUE(Fatals().empty());
        EXPECT_EQ(g_prototypeSeen, c.seen);
        // The switch lasts for the call only, so self has its own prototype again in all four
        // cases.
        EXPECT_EQ(self->m_pPrototype, own);
    }
    // Both links are cut before the objects behind them are freed, so neither self nor the code
    // keeps a dead pointer.
    self->m_pPrototype = nullptr;
    constructorCode->staticObject = nullptr;
    KKObjectBase::FreeObject(statics, false);
    KKObjectBase::FreeObject(own, false);
}

TEST_F(VMCalls, ScriptRunningOffItsEndReturnsZeroAndExitReturnsUndefined)
{
    // Has no return instruction: the 1 is popped again and execution passes the last word. The
    // result must be the number 0, not something left on the stack.
    const int32_t offEnd = Script(Asm().PushD(1).Popz(0), "zvl_Script_off");
    const int32_t exits = Script(Asm().Exit(), "zvl_Script_exit");
    Asm a;
    a.CallI(100000 + offEnd, 0).PopVar(-1, X);
    a.CallI(100000 + exits, 0).PopVar(-1, Y);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, X)->kind & KIND_MASK, KIND_NUMBER);
    EXPECT_EQ(Cell(self, X)->val, 0);
    // The kind tells the two endings apart, since the value alone would not show whether it is
    // undefined or 0.
    EXPECT_EQ(Cell(self, Y)->kind & KIND_MASK, KIND_UNDEFINED);
}

TEST_F(VMCalls, ScriptLocalsAreItsOwnAndFreedOnReturn)
{
    const int32_t script = Script(Asm().PushD(3).PopVar(-7, X, 0).PushLocal(X).Ret(5), "zvl_Script_local");
    Asm a;
    // The caller's local uses the same slot as the script's. If the levels shared locals, the
    // script's 3 would replace this 9 and Y would show it.
    a.PushD(9).PopVar(-7, X, 0);
    a.CallI(100000 + script, 0).PopVar(-1, X);
    a.PushLocal(X).PopVar(-1, Y);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, X)->val, 3);
    EXPECT_EQ(Cell(self, Y)->val, 9);
}

TEST_F(VMCalls, CallThroughIdOnStackRunsTheNamedScript)
{
    const int32_t script = Script(Asm().PushD(11).Ret(0), "zvl_Script_eleven");
    Asm a;
    // The id 499999 names no script itself: the callee's id is taken from the stack, and the count
    // of 1 covers just that id.
    a.PushInt(100000 + script).ConvIV().CallI(499999, 1).PopVar(-1, X);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, X)->val, 11);
}

// The call site keeps its callee and the form the callee's first instruction starts: after the
// table changes it finds the new code, whether the old or the new starts a fused form or not.
TEST_F(VMCalls, ScriptCallSiteFollowsAChangedScriptTable)
{
    // Appends a push of argument 0: scope 0xFFF3 is -13 as a signed 16-bit number, with slot 0. It
    // works on a copy of the list and returns that.
    const auto argument = [](Asm a) { return a.Add(Word(0xC0, 5, 0, 0xFFF3)).Add(0xA0000000u); };
    const struct {
        const char* name;
        Asm code;
        double expected; // called with 7
    } codes[] = {
        {"zvl_Script_one", Asm().PushD(1).Ret(5), 1},
        {"zvl_Script_argument", argument(Asm()).Ret(5), 7},
        {"zvl_Script_next", argument(Asm()).PushI(1).Add(Word(0x0C, 2, 5)).Ret(5), 8},
        {"zvl_Script_two", Asm().PushD(2).Ret(5), 2},
    };
    const int32_t script = Script(codes[0].code, codes[0].name, 1);
    // Built once, outside the loop, so that one call site lives through the changes of the script;
    // a new caller per round would have nothing stale to find.
    CCode* caller = Code(Asm().PushInt(7).ConvIV().CallI(100000 + script, 1).PopVar(-1, X).Exit());
    for (const auto& c : codes) {
        SCOPED_TRACE(c.name);
        // The first round puts in the same code again; the next ones change what the first
        // instruction is, from a constant to an argument push and back. With 7 passed, the results
        // are 1, 7, 7 + 1 = 8 and 2.
        ReplaceScriptCode(script, c.code, c.name);
        Run(caller);
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(Cell(self, X)->val, c.expected);
    }
}

TEST_F(VMCalls, MissingScriptIsFatal)
{
    // Id 100007 means script index 7, which does not exist in this test.
    Run(Code(Asm().CallI(100007, 0).Popz(5).Exit()));
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_EQ(Fatals()[0], "call to non-existent script\n");
}

TEST_F(VMCalls, ScriptWithoutBytecodeDropsItsArgumentsAndGivesUndefined)
{
    const int32_t script = Script(Asm().PushD(1).Ret(5), "zvl_Script_empty", 2);
    CCode* code = Script_GetCode(Script_Data(script));
    delete code->bytecode;
    // Set to null after the delete because a missing bytecode pointer is the state being tested.
    code->bytecode = nullptr;
    Asm a;
    a.PushD(42).PopIVar(-1, Y, 0);
    a.PushD(1).PushD(2).CallI(100000 + script, 2).PopVar(-1, X);
    a.PushVar(-1, Y).PopVar(-1, 100003); // the caller's stack is where it was
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, X)->kind & KIND_MASK, KIND_UNDEFINED);
    EXPECT_EQ(Cell(self, 100003)->val, 42);
}

TEST_F(VMCalls, TracedCallsWriteTheirNameAndStillRun)
{
    const int32_t script = Script(Asm().PushD(11).Ret(0), "zvl_Script_traced");
    Asm a;
    a.CallI(100000 + script, 0).PopVar(-1, X);
    g_ScriptCallTrace = true;
    testing::internal::CaptureStdout();
    Run(Code(a.Exit()));
    const std::string printed = testing::internal::GetCapturedStdout();
    // Switched off before the first assertion, because a failing ASSERT leaves the test at once
    // and would leave tracing on for the tests after it.
    g_ScriptCallTrace = false;
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(self, X)->val, 11);
    EXPECT_NE(printed.find("script call = zvl_Script_traced\n"), std::string::npos) << printed;
}

TEST_F(VMCalls, RunawayRecursionStopsTheRun)
{
    // The script calls itself before anything else, so only the depth limit ends it.
    const int32_t id = 100000 + g_ScriptCount;
    const int32_t script = Script(Asm().CallI(id, 0).Ret(5), "zvl_Script_runaway");
    ASSERT_EQ(100000 + script, id);
    // The overflow is also printed to stdout, so the output is captured for the check at the end.
    testing::internal::CaptureStdout();
    Run(Code(Asm().CallI(100000 + script, 0).Popz(5).Exit()));
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_EQ(Fatals()[0], "Stack overflow detected - zvl_Script_runaway");
    EXPECT_NE(printed.find("Stack Overflow detected!!! exiting...\n"), std::string::npos);
}

TEST_F(VMCalls, RepeatedScriptCallsLeaveTheStackBalanced)
{
    Asm body;
    // Dup leaves a second copy of the sum on the script's stack, and nothing in the script pops
    // it. The return has to drop it, or each of the 300 calls would leave one more value behind.
    body.PushVar(-1, Y).PushVar(-1, X).CallI(0, 2).Dup(5, 0).PopVar(-1, Y); // y = y + x (x = -1)
    body.PushD(0).PopIVar(-1, 100003, 0);
    const int32_t script = Script(body, "zvl_Script_rec");
    Asm a;
    a.PushD(-1).PopIVar(-1, X, 0).PushD(300).PopIVar(-1, Y, 0);
    for (int i = 0; i < 300; ++i)
        a.CallI(100000 + script, 0).Popz(5);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    // Y starts at 300 and each call adds -1, so after 300 calls it is 0.
    EXPECT_EQ(Cell(self, Y)->val, 0);
}

TEST_F(VMCalls, CallStackListsLevelsInnermostFirst)
{
    const int32_t inner = Script(Asm().CallI(1, 0).Ret(5), "zvl_Script_inner");
    Asm a;
    a.CallI(100000 + inner, 0).PopVar(-1, X);
    Run(Code(a.Exit(), "zvl_Object_outer"));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Text(*Cell(self, X)), "zvl_Script_inner:-1\nzvl_Object_outer:-1\n");
    // With no code running there are no levels to list, so a fixed entry without a line break
    // comes back; it is freed by the caller just the same.
    char* outside = GetCallstackString();
    EXPECT_STREQ(outside, "allocated_outside_vm:-1");
    MemoryManager::Free(outside);
}

TEST_F(VMCalls, DebugGetCallstackLimitsEntriesAndEndsWithZero)
{
    // The argument 1 limits the list to one entry.
    const int32_t inner = Script(Asm().PushInt(1).ConvIV().CallI(2, 1).Ret(5), "zvl_Script_inner");
    const int32_t middle = Script(Asm().CallI(100000 + inner, 0).Ret(5), "zvl_Script_middle");
    Run(Code(Asm().CallI(100000 + middle, 0).PopVar(-1, X).Exit(), "zvl_Object_outer"));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    const RValue* x = Cell(self, X);
    ASSERT_EQ(x->kind & KIND_MASK, KIND_ARRAY);
    // Three levels are running, but the limit keeps only the innermost; the closing 0 makes the
    // length 2.
    ASSERT_EQ(x->pArray->GetLength(), 2);
    EXPECT_EQ(Text(*x->pArray->GetItem(0)), "zvl_Script_inner");
    EXPECT_EQ(x->pArray->GetItem(1)->val, 0);
}

TEST_F(VMCalls, BranchesFollowTheirConditions)
{
    struct Case {
        const char* name;
        uint32_t opcode;
        int32_t condition;
        double expected;
    } cases[] = {
        {"bt taken", 0xB7, 1, 2},
        {"bt not taken", 0xB7, 0, 1},
        {"bf taken", 0xB8, 0, 2},
        {"bf not taken", 0xB8, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushI(c.condition);
        // The target is not known yet, so the index of the branch word is kept and its offset
        // filled in by Patch.
        const int32_t jump = a.BranchForward(c.opcode);
        a.PushD(1).PopIVar(-1, X, 0).Exit();
        // The offset counts words from the branch itself. The branch is word 1, push.d takes words
        // 2 to 4, the store 5 and 6 and exit 7, so the target is word 8 and the offset 7.
        a.Patch(jump);
        a.PushD(2).PopIVar(-1, X, 0).Exit();
        Run(Code(a));
        ASSERT_TRUE(Fatals().empty());
        EXPECT_EQ(Cell(self, X)->val, c.expected);
    }
}

TEST_F(VMCalls, BranchOutsideTheCodeIsFatal)
{
    // The code is only two words long, so an offset of 40 points far past its end.
    Run(Code(Asm().Branch(0xB6, 40).Exit()));
    ASSERT_EQ(Fatals().size(), 1u);
    // Finding the prefix at position 0 means the message starts with it; the rest of the text is
    // left open.
    EXPECT_EQ(Fatals()[0].rfind("Branch target", 0), 0u);
}

TEST_F(VMCalls, BranchIntoAnOperandIsFatal)
{
    Asm a;
    a.Branch(0xB6, 2).PushD(1).Exit(); // offset 2 lands on the first operand word of push.d
    Run(Code(a));
    ASSERT_EQ(Fatals().size(), 1u);
}

TEST_F(VMCalls, WithBlockOverStructRunsOnceWithSelfAndOtherSwitched)
{
    KKObjectBase* target = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue value;
    value.pObj = target;
    value.flags = 0;
    value.kind = KIND_OBJECT;
    *Cell(self, Y) = value;
    Asm a;
    a.PushVar(-1, Y);
    a.Add(0xBA800000u | 3);       // pushenv (struct form), skip 3 words when none
    a.PushD(5).PopIVar(-1, X, 0); // runs with self = target
    a.Add(0xBB000000u | (0x7FFFFF & uint32_t(-4)));
    a.PushD(6).PopIVar(-1, X, 0); // after the block self is restored
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    // Block and following code write the same slot with the same scope, so 5 on the target and 6
    // on self show whose turn it was each time.
    EXPECT_EQ(target->GetOrAddSlot(X)->val, 5);
    EXPECT_EQ(Cell(self, X)->val, 6);
    Cell(self, Y)->kind = KIND_UNDEFINED;
    KKObjectBase::FreeObject(target, false);
}

TEST_F(VMCalls, WithAllVisitsTheRoomsActiveInstancesAndBreakOutRestores)
{
    // Five active instances of the current room, with a destroyed and a deactivated one among them
    // that the block must pass over.
    CRoom room;
    // The block looks for instances in the current room, so the local room takes its place until
    // the end of the test.
    CRoom* savedRoom = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    std::vector<CInstance*> active;
    std::vector<CInstance*> all;
    for (int32_t i = 0; i < 7; ++i) {
        auto* instance = new CInstance();
        if (i == 1)
            instance->m_instanceFlags |= INSTANCE_DESTROYED;
        else if (i == 4)
            instance->m_instanceFlags |= INSTANCE_DEACTIVATED;
        else
            active.push_back(instance);
        // Linked behind the current tail, so the room's list has the same order as the vectors.
        // Instances 0, 2, 3, 5 and 6 stay active.
        room.LinkActive(instance, room.m_pActiveTail);
        all.push_back(instance);
    }
    // The counts must not rise: each case removes instances from the end and none are put back.
    struct Case {
        int32_t count; // active instances left in the room
        bool breakOut;
    } cases[] = {{5, true}, {5, false}, {3, false}, {2, false}, {1, false}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << (c.breakOut ? " break" : ""));
        while (static_cast<int32_t>(active.size()) > c.count) {
            room.UnlinkInstance(active.back());
            active.pop_back();
        }
        // The two skipped instances are reset as well, so a 0 on them after the run means they
        // were not visited.
        for (auto* instance : all)
            *instance->GetOrAddSlot(X) = Number(0);
        *Cell(self, Y) = Number(0);
        Asm a;
        // The target -3 stands for all instances.
        a.PushI(-3);
        const int32_t skip = a.BranchForward(0xBA);
        const int32_t start = a.Here();
        // y += 1 on the outer self through other, and x = y on the visited instance
        a.PushVar(-2, Y).PushInt(1).ConvIV().CallI(0, 2).Dup(5, 0).PopVar(-2, Y).PopVar(-1, X);
        if (c.breakOut)
            a.Add(0xBBF00000u);
        else
            a.Add(0xBB000000u | (0x7FFFFF & uint32_t(start - a.Here())));
        // Sends an empty block past its closing instruction; the case with no instances left
        // depends on it.
        a.Patch(skip);
        a.PushD(9).PopIVar(-1, 100003, 0);
        Run(Code(a.Exit()));
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(Cell(self, 100003)->val, 9); // self restored after the block
        const int32_t visits = c.breakOut ? (c.count > 0 ? 1 : 0) : c.count;
        EXPECT_EQ(Cell(self, Y)->val, visits);
        // one or two in list order; three or more from the last backwards
        for (int32_t i = 0; i < c.count && !c.breakOut; ++i) {
            // With five instances the last one is visited first, so active[4] holds 1 and
            // active[0] holds 5. With two, active[0] holds 1 and active[1] holds 2.
            const int32_t order = c.count <= 2 ? i + 1 : c.count - i;
            EXPECT_EQ(active[i]->GetOrAddSlot(X)->val, order) << i;
        }
        EXPECT_EQ(all[1]->GetOrAddSlot(X)->val, 0);
        EXPECT_EQ(all[4]->GetOrAddSlot(X)->val, 0);
    }
    for (auto* instance : all) {
        // Unlinked before the delete, so the room's list does not hold a deleted instance.
        room.UnlinkInstance(instance);
        delete instance;
    }
    Run_CurrentRoom = savedRoom;
}

TEST_F(VMCalls, WithGlobalOrLocalIsFatalAndNooneSkips)
{
    struct Case {
        int32_t target;
        const char* fatal;
    } cases[] = {
        {-5, "Cannot use global in with statement"}, {-7, "Cannot use local in with statement"}, {-4, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Fatals().clear();
        *Cell(self, X) = Number(0);
        Asm a;
        a.PushI(c.target);
        // The target -4 matches nothing and takes this jump over the whole block, which leaves X
        // at 0; the other two end the run with a fatal.
        const int32_t skip = a.BranchForward(0xBA);
        a.PushD(1).PopIVar(-1, X, 0).Add(0xBB000000u | (0x7FFFFF & uint32_t(-3)));
        a.Patch(skip);
        Run(Code(a.Exit()));
        if (c.fatal != nullptr) {
            ASSERT_EQ(Fatals().size(), 1u);
            EXPECT_EQ(Fatals()[0], c.fatal);
        } else {
            EXPECT_TRUE(Fatals().empty());
            EXPECT_EQ(Cell(self, X)->val, 0);
        }
    }
}

TEST_F(VMCalls, ScriptAndBuiltinCallsOpenProfilerScopesWhileTheProfilerRuns)
{
    // The script calls sum(1); the profile tree must hold the script's code (kind 1) with the
    // built-in (kind 0) below it, each called once.
    const int32_t script = Script(Asm().PushInt(1).ConvIV().CallI(0, 1).Ret(5), "zvl_Script_profiled", 0);
    Asm a;
    a.CallI(100000 + script, 0).PopVar(-1, X);
    CCode* code = Code(a.Exit());
    char path[] = "/tmp/zv_vmprofile_XXXXXX";
    // Replaces the X's in path with a unique name, which is why path is a writable array. Only the
    // name is needed, so the descriptor is closed again.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    g_Profiler.Init(path, 0, nullptr);
    g_Profiler.BeginFrame();
    ASSERT_TRUE(g_ProfilerActive);
    Run(code);
    g_Profiler.EndFrame();
    // A key has the kind in its top four bits and the index below. Sum has id 0, so its key is the
    // kind alone.
    const uint32_t scriptKey = PROFILE_CODE << 28 | static_cast<uint32_t>(Script_GetCode(Script_Data(script))->index);
    const uint32_t builtinKey = PROFILE_BUILTIN << 28;
    const ProfileNode* nodes = g_Profiler.Nodes();
    const ProfileNode* scriptNode = nullptr;
    for (uint32_t i = 0; i < g_Profiler.NodeCount(); ++i)
        if (nodes[i].key == scriptKey)
            scriptNode = &nodes[i];
    ASSERT_NE(scriptNode, nullptr) << "no scope for the script";
    EXPECT_EQ(scriptNode->calls, 1u);
    // Used as an index into nodes right after, so a negative value has to stop the test here.
    ASSERT_GE(scriptNode->firstChild, 0);
    EXPECT_EQ(nodes[scriptNode->firstChild].key, builtinKey) << "the built-in runs inside the script's scope";
    EXPECT_EQ(nodes[scriptNode->firstChild].calls, 1u);
    // Done last because nodes and scriptNode point into the profiler's data.
    g_Profiler.Free();
    g_ProfilerActive = false;
    std::remove(path);
}
