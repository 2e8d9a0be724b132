// A built-in's quick entry runs in the fast loop in place of the built-in for the arguments it
// takes; for any others, under the debug loop, and once the built-in is replaced, the built-in runs.
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_FusedSites.h"
#include "VM_TestSupport.h"
#include "VM_ValueKinds.h"

#include <gtest/gtest.h>

#include <string>

using namespace vmrun;

namespace {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;
constexpr int32_t Z = 100003;

int g_fullCalls = 0;
int g_quickCalls = 0;
uint32_t g_textReferences = 0; // the string argument's reference count as the quick entry saw it

// 100 + the number of its arguments.
void Full(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*)
{
    ++g_fullCalls;
    *result = Number(100 + argc);
}

void Replacement(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    *result = Number(-1);
}

// The sum of two arguments whose first is a number not below 0, the second a number or a string
// (as 0.5); true (a bool) for a first argument of 7; declines everything else.
bool Quick(RValue* result, RValue* args, int32_t argc)
{
    ++g_quickCalls;
    if (argc != 2 || RValue_Kind(args[0]) != KIND_NUMBER || args[0].val < 0)
        return false;
    if (args[0].val == 7) {
        *result = VM_MakeValue(KIND_BOOL);
        result->val = 1;
        return true;
    }
    double second = 0.5;
    if (RValue_Kind(args[1]) == KIND_STRING)
        g_textReferences = args[1].pRefString->m_refCount;
    else if (RValue_Kind(args[1]) == KIND_NUMBER)
        second = args[1].val;
    else
        return false;
    *result = Number(args[0].val + second);
    return true;
}

int g_numberCalls = 0;
RValue g_heldText{}; // the string the entry of two numbers returns for a first number of 9

// Quick's rules for two numbers, with a copy of g_heldText for a first number of 9.
bool QuickNumbers(RValue* result, double first, double second)
{
    ++g_numberCalls;
    if (first < 0)
        return false;
    if (first == 9) {
        RValue_Copy(result, &g_heldText);
        return true;
    }
    if (first == 7) {
        *result = VM_MakeValue(KIND_BOOL);
        result->val = 1;
        return true;
    }
    *result = Number(first + second);
    return true;
}

class VMQuickBuiltins : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        Function_Add("pick", Full, -1);
        Function_SetQuick(Full, Quick);
        g_fullCalls = g_quickCalls = 0;
    }

    // pick(first, 2) into x; a double pushed before the call and stored after it shows the stack
    // balanced. With `slot`, a 4-byte value lies below the arguments.
    CCode* PickCode(double first, bool slot = false)
    {
        Asm a;
        if (slot)
            a.PushInt(7);
        a.PushD(42).PushInt(2).ConvIV().PushD(first);
        a.Add(Word(0x07, 0, 5)); // conv.d.v
        a.CallI(0, 2).PopVar(-1, X).PopIVar(-1, Y, 0);
        if (slot)
            a.ConvIV().Popz(5);
        return Code(a.Exit());
    }

    // Runs the code in the debug loop or the fast one with self.x and self.y copies of x and y,
    // counting the quick entry's calls from 0; self.x and self.y are undefined again after it.
    void RunOn(CCode* code, const RValue& x, const RValue& y, bool debugLoop)
    {
        g_quickCalls = 0;
        RValue_Copy(Cell(self, X), &x);
        RValue_Copy(Cell(self, Y), &y);
        g_VMDebuggerAttached = debugLoop;
        Run(code);
        g_VMDebuggerAttached = false;
        EXPECT_TRUE(Fatals().empty()) << (Fatals().empty() ? std::string() : Fatals()[0]);
        RValue_SetUndefined(Cell(self, X));
        RValue_SetUndefined(Cell(self, Y));
    }

private:
    ScopedBuiltinTable m_builtins;
};

TEST_F(VMQuickBuiltins, TakenArgumentsRunTheQuickEntryAndDeclinedOnesTheBuiltIn)
{
    struct Case {
        const char* name;
        double first;
        bool debugLoop;
        bool slot;
        int quickCalls;
        int fullCalls;
        double x;
    } cases[] = {
        {"taken", 3, false, false, 1, 0, 5},
        {"declined", -3, false, false, 1, 1, 102},
        {"debug loop", 3, true, false, 0, 1, 102},
        {"arguments off alignment", 3, false, true, 0, 1, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_fullCalls = g_quickCalls = 0;
        CCode* code = PickCode(c.first, c.slot);
        g_VMDebuggerAttached = c.debugLoop;
        Run(code);
        g_VMDebuggerAttached = false;
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(g_quickCalls, c.quickCalls);
        EXPECT_EQ(g_fullCalls, c.fullCalls);
        EXPECT_EQ(Cell(self, X)->val, c.x);
        EXPECT_EQ(Cell(self, Y)->val, 42);
    }
}

TEST_F(VMQuickBuiltins, AReplacedBuiltInLosesItsQuickEntry)
{
    Function_Replace("pick", Replacement);
    Run(PickCode(3));
    EXPECT_EQ(g_quickCalls, 0);
    EXPECT_EQ(Cell(self, X)->val, -1);
    // Given again, the quick entry belongs to the new function.
    Function_SetQuick(Replacement, Quick);
    Run(PickCode(3));
    EXPECT_EQ(g_quickCalls, 1);
    EXPECT_EQ(Cell(self, X)->val, 5);
}

// The string argument reaches the quick entry as the built-in would get it (held by the stack) and
// its reference goes when the call is over.
TEST_F(VMQuickBuiltins, ArgumentsAreReleasedAfterTheQuickEntry)
{
    RValue text = Undefined();
    KKSetString(&text, "held");
    RValue_Copy(Cell(self, Y), &text);
    const uint32_t before = text.pRefString->m_refCount;
    Asm a;
    a.PushVar(-1, Y).PushInt(1).ConvIV().CallI(0, 2).PopVar(-1, X);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(g_quickCalls, 1);
    EXPECT_EQ(g_textReferences, before + 1);
    EXPECT_EQ(text.pRefString->m_refCount, before);
    EXPECT_EQ(Cell(self, X)->val, 1.5);
    RValue_SetUndefined(Cell(self, Y));
    RValue_Free(&text);
}

// pick(x, y), or pick(x), with x and y copied into locals and pushed from them (pushlocal.v, or
// push.v local.x with `pushV`) into self.z: in the fast loop the quick entry gets the values the
// pushes would leave and the built-in runs where it declines them; the debug loop runs the
// built-in; neither keeps a reference to a string.
TEST_F(VMQuickBuiltins, CallsOfLocalsMatchThePushesAndTheCall)
{
    constexpr int32_t First = 100001, Second = 100002; // the locals
    ValueKinds kinds("held");
    const RValue& structure = kinds.object;
    const RValue& text = kinds.text;
    const struct {
        const char* name;
        RValue x, y;
        int32_t argc;
        bool pushV;
        int quickCalls; // in the fast loop
        double z;       // in the fast loop
    } cases[] = {
        {"taken", Number(3), Number(2), 2, false, 1, 5},
        {"taken through push.v", Number(3), Number(2), 2, true, 1, 5},
        {"a string taken", Number(3), text, 2, false, 1, 3.5},
        {"declined", Number(-3), Number(2), 2, false, 1, 102},
        {"one argument", Number(3), Number(2), 1, true, 1, 101},
        {"a struct local", Number(3), structure, 2, false, 1, 102},
        {"a struct local first", structure, Number(2), 2, false, 1, 102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushVar(-1, X).PopVar(-7, First).PushVar(-1, Y).PopVar(-7, Second);
        for (int32_t local : {Second, First}) {
            if (local == Second && c.argc == 1)
                continue;
            if (c.pushV)
                a.PushVar(-7, local);
            else
                a.PushLocal(local);
        }
        a.CallI(0, c.argc).PopVar(-1, Z);
        CCode* code = Code(a.Exit());
        for (bool debugLoop : {false, true}) {
            SCOPED_TRACE(debugLoop ? "debug loop" : "fast loop");
            const uint32_t references = text.pRefString->m_refCount;
            RunOn(code, c.x, c.y, debugLoop);
            EXPECT_EQ(code->bytecode->fastOpTable[8], VM_FAST_LOCALS_CALL_BUILTIN); // after the locals' stores
            EXPECT_EQ(g_quickCalls, debugLoop ? 0 : c.quickCalls);
            EXPECT_EQ(Cell(self, Z)->val, debugLoop ? 100 + c.argc : c.z);
            EXPECT_EQ(text.pRefString->m_refCount, references);
        }
    }
}

// total op= pick(x, y) on locals (total pushed with pushlocal.v, or push.v local.x with `pushV`),
// then self.z = total: in the fast loop the quick entry's number result changes the total in
// place; a result of another kind, a declined call and arguments the quick entry is not given run
// as the instructions do one by one.
TEST_F(VMQuickBuiltins, ResultsCombinedIntoALocalMatchThePushesTheCallAndTheOperation)
{
    constexpr int32_t First = 100001, Second = 100002, Total = 100003; // the locals
    ValueKinds kinds("held");
    const RValue& structure = kinds.object;
    const RValue& text = kinds.text;
    constexpr uint32_t kAdd = 0x0C, kSub = 0x0D, kMul = 0x08;
    const struct {
        const char* name;
        RValue x, y;
        uint32_t operation;
        bool pushV;
        int quickCalls;  // in the fast loop
        double z, zFull; // in the fast loop and with the built-in (the debug loop)
    } cases[] = {
        {"added", Number(3), Number(2), kAdd, false, 1, 15, 112},
        {"subtracted through push.v", Number(3), Number(2), kSub, true, 1, 5, -92},
        {"multiplied", Number(3), Number(2), kMul, false, 1, 50, 1020},
        {"a string taken", Number(3), text, kAdd, false, 1, 13.5, 112},
        {"a bool result", Number(7), Number(2), kAdd, false, 1, 11, 112},
        {"declined", Number(-3), Number(2), kAdd, false, 1, 112, 112},
        {"a struct argument", structure, Number(2), kAdd, false, 1, 112, 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushVar(-1, X).PopVar(-7, First).PushVar(-1, Y).PopVar(-7, Second); // words 0 to 7
        a.PushInt(10).ConvIV().PopVar(-7, Total);                             // words 8 to 12
        if (c.pushV)
            a.PushVar(-7, Total);
        else
            a.PushLocal(Total);
        a.PushLocal(Second).PushLocal(First).CallI(0, 2).Add(Word(c.operation, 5, 5)).PopVar(-7, Total);
        a.PushLocal(Total).PopVar(-1, Z);
        CCode* code = Code(a.Exit());
        for (bool debugLoop : {false, true}) {
            SCOPED_TRACE(debugLoop ? "debug loop" : "fast loop");
            const uint32_t references = text.pRefString->m_refCount;
            RunOn(code, c.x, c.y, debugLoop);
            EXPECT_EQ(code->bytecode->fastOpTable[13], VM_FAST_LOCALS_ACCUMULATE_BUILTIN);
            EXPECT_EQ(g_quickCalls, debugLoop ? 0 : c.quickCalls);
            EXPECT_EQ(RValue_Kind(*Cell(self, Z)), KIND_NUMBER);
            EXPECT_EQ(Cell(self, Z)->val, debugLoop ? c.zFull : c.z);
            EXPECT_EQ(text.pRefString->m_refCount, references);
        }
    }
}

// pick(x, y) as a statement (its popz.v right after it) between the push of a double and its store:
// the call's fused form drops the result with the popz unless the popz is a branch's target (here
// of a bt not taken), where the popz runs alone; either way the double comes back.
TEST_F(VMQuickBuiltins, ADroppedResultGoesWithThePopzAfterTheCall)
{
    constexpr int32_t First = 100001, Second = 100002; // the locals
    for (bool popzTargeted : {false, true}) {
        SCOPED_TRACE(popzTargeted ? "popz a branch target" : "popz after the call only");
        Asm a;
        a.PushD(42).PushVar(-1, X).PopVar(-7, First).PushVar(-1, Y).PopVar(-7, Second); // words 0 to 10
        a.PushLocal(Second).PushLocal(First).CallI(0, 2).Popz(5);                       // words 11 to 17
        if (popzTargeted)
            a.PushBool(0).Branch(0xB7, -3); // bt back to the popz
        a.PopIVar(-1, Z, 0);
        CCode* code = Code(a.Exit());
        for (bool debugLoop : {false, true}) {
            SCOPED_TRACE(debugLoop ? "debug loop" : "fast loop");
            g_quickCalls = 0;
            *Cell(self, X) = Number(3);
            *Cell(self, Y) = Number(2);
            g_VMDebuggerAttached = debugLoop;
            Run(code);
            g_VMDebuggerAttached = false;
            ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
            EXPECT_EQ(g_quickCalls, debugLoop ? 0 : 1);
            EXPECT_EQ(Cell(self, Z)->val, 42);
        }
        ASSERT_EQ(code->bytecode->fastOpTable[11], VM_FAST_LOCALS_CALL_BUILTIN);
        EXPECT_EQ(VM_FusedSiteAt(code->bytecode->fusedTable, 44).dropsResult, !popzTargeted);
    }
}
// With an entry of two numbers, a call of two number locals runs it in place of the quick entry:
// as a value stored, combined into a local, or dropped by the popz.v after it. Where the entry
// declines the numbers the quick entry (and then the built-in) runs; arguments that are not both
// numbers go to the quick entry alone. A string result keeps its count right when dropped.
TEST_F(VMQuickBuiltins, AnEntryOfTwoNumbersRunsInPlaceOfTheQuickEntry)
{
    constexpr int32_t First = 100001, Second = 100002, Total = 100003; // the locals
    ValueKinds kinds("held");
    const RValue& text = kinds.text;
    RValue_Copy(&g_heldText, &text);
    Function_SetQuickNumbers(Full, QuickNumbers);
    enum Shape { kStored, kCombined, kDropped };
    const struct {
        const char* name;
        Shape shape;
        RValue x, y;
        int numberCalls, quickCalls, fullCalls;
        double z; // self.z: the stored result, the total, or the double kept under a dropped result
    } cases[] = {
        {"stored", kStored, Number(3), Number(2), 1, 0, 0, 5},
        {"stored, declined", kStored, Number(-3), Number(2), 1, 1, 1, 102},
        {"stored, a string argument", kStored, Number(3), text, 0, 1, 0, 3.5},
        {"combined", kCombined, Number(3), Number(2), 1, 0, 0, 15},
        {"combined, a bool result", kCombined, Number(7), Number(2), 1, 0, 0, 11},
        {"combined, declined", kCombined, Number(-3), Number(2), 1, 1, 1, 112},
        {"dropped", kDropped, Number(3), Number(2), 1, 0, 0, 42},
        {"dropped, a string result", kDropped, Number(9), Number(2), 1, 0, 0, 42},
        {"dropped, declined", kDropped, Number(-3), Number(2), 1, 1, 1, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushD(42).PushVar(-1, X).PopVar(-7, First).PushVar(-1, Y).PopVar(-7, Second); // words 0 to 10
        a.PushInt(10).ConvIV().PopVar(-7, Total);                                       // words 11 to 15
        if (c.shape == kCombined)
            a.PushLocal(Total);
        a.PushLocal(Second).PushLocal(First).CallI(0, 2);
        if (c.shape == kStored)
            a.PopVar(-1, Z).Popz(0);
        if (c.shape == kCombined)
            a.Add(Word(0x0C, 5, 5)).PopVar(-7, Total).PushLocal(Total).PopVar(-1, Z).Popz(0);
        if (c.shape == kDropped)
            a.Popz(5).PopIVar(-1, Z, 0);
        CCode* code = Code(a.Exit());
        const uint32_t references = text.pRefString->m_refCount;
        g_numberCalls = g_fullCalls = 0;
        RunOn(code, c.x, c.y, false);
        EXPECT_EQ(code->bytecode->fastOpTable[16],
                  c.shape == kCombined ? VM_FAST_LOCALS_ACCUMULATE_BUILTIN : VM_FAST_LOCALS_CALL_BUILTIN);
        EXPECT_EQ(g_numberCalls, c.numberCalls);
        EXPECT_EQ(g_quickCalls, c.quickCalls);
        EXPECT_EQ(g_fullCalls, c.fullCalls);
        EXPECT_EQ(Cell(self, Z)->val, c.z);
        EXPECT_EQ(text.pRefString->m_refCount, references);
    }
    // A replaced built-in loses the entry too.
    Function_Replace("pick", Replacement);
    g_numberCalls = 0;
    Asm a;
    a.PushVar(-1, X).PopVar(-7, First).PushVar(-1, Y).PopVar(-7, Second);
    a.PushLocal(Second).PushLocal(First).CallI(0, 2).PopVar(-1, Z);
    RunOn(Code(a.Exit()), Number(3), Number(2), false);
    EXPECT_EQ(g_numberCalls, 0);
    RValue_SetUndefined(&g_heldText);
}
// The access state a built-in sees: clear, as a push.v leaves it, or still set by the nested array
// write around the call. Each probe below answers the sum of its arguments when it finds the state
// clear and -1000 when not, and counts the calls that found it set.
int g_setStateCalls = 0;

bool AccessStateClear()
{
    const bool clear = g_pCurrentVariableOwner == nullptr && g_pWrittenArray == nullptr;
    if (!clear)
        ++g_setStateCalls;
    return clear;
}

double ProbeAnswer(double first, double second)
{
    return AccessStateClear() ? first + second : -1000;
}

template <int Id> void Probe(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    *result = Number(ProbeAnswer(args[0].val, argc > 1 ? args[1].val : 0));
}

bool ProbeQuick(RValue* result, RValue* args, int32_t argc)
{
    *result = Number(ProbeAnswer(args[0].val, argc > 1 ? args[1].val : 0));
    return true;
}

bool ProbeNumbers(RValue* result, double first, double second)
{
    *result = Number(ProbeAnswer(first, second));
    return true;
}

// The number at value[i][j], -1 when there is none.
double StoredAt(const RValue& value, int32_t i, int32_t j)
{
    if (RValue_Kind(value) != KIND_ARRAY || i >= value.pArray->GetLength())
        return -1;
    const RValue* inner = value.pArray->GetItem(i);
    if (RValue_Kind(*inner) != KIND_ARRAY || j >= inner->pArray->GetLength())
        return -1;
    return inner->pArray->GetItem(j)->val;
}

// self.x[2][i] = 7, its index i a built-in's result on locals pushed with push.v: between the
// container's push and the element's store the access state names the inner array, and the pushes
// clear it before the call. Every fused form of the call (a built-in with an entry of two numbers,
// with a quick entry, given numbers or other plain values; one argument; the result combined into
// a local) must clear it as the pushes would, in the fast loop and the debug loop alike.
TEST_F(VMQuickBuiltins, CallsOfLocalsInsideANestedArrayWriteSeeTheAccessStateCleared)
{
    constexpr int32_t First = 100001, Second = 100002, Total = 100003; // the locals
    Function_Add("probe_quick", Probe<1>, -1);
    Function_Add("probe_numbers", Probe<2>, -1);
    Function_SetQuick(Probe<1>, ProbeQuick);
    Function_SetQuick(Probe<2>, ProbeQuick);
    Function_SetQuickNumbers(Probe<2>, ProbeNumbers);
    const struct {
        const char* name;
        int32_t function;
        int32_t argc;
        bool firstBool; // a bool (1) in place of the number 1: a plain value, but no number
        bool combined;
        int32_t index; // where 7 lands: the probe's answer (plus the total's 10 when combined)
    } cases[] = {
        {"an entry of two numbers", 2, 2, false, false, 3},
        {"a quick entry", 1, 2, false, false, 3},
        {"a quick entry, a bool argument", 1, 2, true, false, 3},
        {"one argument", 1, 1, false, false, 1},
        {"combined into a local", 2, 2, false, true, 13},
        {"combined, a quick entry", 1, 2, false, true, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushD(0).PushI(0).PopVarIndexed(-1, X, 0);                   // self.x = [0]
        if (c.firstBool)
            a.PushBool(1).Add(Word(0x07, 4, 5)).PopVar(-7, First);
        else
            a.PushI(1).ConvIV().PopVar(-7, First);
        a.PushI(2).ConvIV().PopVar(-7, Second);
        a.PushI(10).ConvIV().PopVar(-7, Total);
        a.PushD(7).PushVar(-1, X).PushI(2).Break(0xFFFC); // the value, then x[2]'s container
        const int32_t call = a.Here();
        if (c.combined)
            a.PushVar(-7, Total);
        if (c.argc == 2)
            a.PushVar(-7, Second);
        a.PushVar(-7, First).CallI(c.function, c.argc);
        if (c.combined)
            a.Add(Word(0x0C, 5, 5)).PopVar(-7, Total).PushVar(-7, Total);
        a.Add(Word(0x07, 5, 2)).Break(0xFFFD); // conv.v.i, the store
        CCode* code = Code(a.Exit());
        for (bool debugLoop : {false, true}) {
            SCOPED_TRACE(debugLoop ? "debug loop" : "fast loop");
            g_setStateCalls = 0;
            Errors().clear();
            Fatals().clear();
            g_VMDebuggerAttached = debugLoop;
            Run(code);
            g_VMDebuggerAttached = false;
            EXPECT_TRUE(Fatals().empty()) << Fatals()[0];
            EXPECT_TRUE(Errors().empty()) << Errors()[0];
            EXPECT_EQ(g_setStateCalls, 0);
            EXPECT_EQ(StoredAt(*Cell(self, X), 2, c.index), 7);
            RValue_SetUndefined(Cell(self, X));
        }
        EXPECT_EQ(code->bytecode->fastOpTable[call],
                  c.combined ? VM_FAST_LOCALS_ACCUMULATE_BUILTIN : VM_FAST_LOCALS_CALL_BUILTIN);
    }
}
} // namespace
