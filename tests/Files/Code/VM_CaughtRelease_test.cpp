// A caught exception releases what the levels it leaves, and the catching level above its try,
// held on the value stack; what the catching level held below the try stays for the catch.
#include "Files/Code/Code_Exception.h"
#include "Files/Function/Function_Resource_Family.h"
#include "VM_HeldValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace vmrun;

namespace {
constexpr int32_t Caught = 100003;
constexpr int32_t Kept = 100004;
constexpr uint32_t kValue = 5;

int32_t BuiltinId(const char* name, BuiltinFunction function, int32_t argc)
{
    int32_t id = -1;
    if (!Function_Find(name, &id)) {
        Function_Add(name, function, argc);
        Function_Find(name, &id);
    }
    return id;
}

// An integer as a value: push.i then conv.i.v.
Asm& PushNumber(Asm& a, int32_t v)
{
    return a.PushI(v).ConvIV();
}

Asm& Throw(Asm& a, int32_t v)
{
    return PushNumber(a, v).CallI(BuiltinId("@@throw@@", F_JS_Throw, 1), 1).Popz(kValue);
}

class VMCaughtRelease : public VMHeldValues {
protected:
    // 77 below the try; try { body } catch (e) { self.caught = e; self.kept = 77 from below }.
    template <typename Body> Asm Catching(Body body)
    {
        Asm a;
        PushNumber(a, 77);
        a.PushI(-1).ConvIV(); // no finally
        const int32_t catchAt = a.Here();
        a.PushI(-1).ConvIV();
        a.CallI(BuiltinId("@@try_hook@@", F_JS_TryHook, 2), 2).Popz(kValue);
        body(a);
        a.Exit();
        a.words[size_t(catchAt)] = Word(0x84, 2, 0, uint32_t(a.Here() * 4));
        a.CallI(BuiltinId("@@try_unhook@@", F_JS_TryUnhook, 0), 0).Popz(kValue);
        a.CallI(BuiltinId("@@finish_catch@@", F_JS_FinishCatch, 0), 0).Popz(kValue);
        return a.PopVar(-1, Caught).PopVar(-1, Kept).Exit();
    }

    // Calls the script with the arguments self.x, self.y, ... and drops the result; through
    // script_execute when how is 'x'.
    static void Call(Asm& a, char how, int32_t script, int32_t arguments)
    {
        for (int32_t i = 0; i < arguments; ++i)
            a.PushVar(-1, i % 2 == 0 ? X : Y);
        if (how == 'x') {
            int32_t execute = -1;
            if (!Function_Find("script_execute", &execute)) {
                InitScriptFunctions();
                Function_Find("script_execute", &execute);
            }
            a.PushInt(FUNCTION_SCRIPT_BASE + script).ConvIV().CallI(execute, arguments + 1);
        } else {
            a.CallI(FUNCTION_SCRIPT_BASE + script, arguments);
        }
        a.Popz(kValue);
    }
};

double NumberIn(const RValue* cell)
{
    return cell != nullptr && (cell->kind & KIND_MASK) == KIND_NUMBER ? cell->val : -999.0;
}
} // namespace

TEST_F(VMCaughtRelease, ValuesOfTheLeftLevelsAndAboveTheTryAreReleased)
{
    struct Case {
        const char* name;
        // The calls from the try's level to the thrower, outermost first: 'c' a script call, 'x' a
        // script run through script_execute, a run of the interpreter of its own.
        const char* calls;
        int32_t arguments; // of each call
    } cases[] = {
        {"thrown and caught in the same level", "", 0},
        {"thrown by a called script, caught by its caller", "c", 0},
        {"thrown two levels deep", "cc", 0},
        {"thrown two levels deep through calls with arguments", "cc", 2},
        {"thrown by a script a built-in runs, caught by the built-in's caller", "x", 0},
        {"thrown by a script called in a built-in's run", "xc", 2},
        {"thrown through a built-in by a called script", "cx", 2},
        {"thrown two runs of the interpreter deep", "xx", 1},
        {"thrown below a left level of an outer run", "cxc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string calls = c.calls;
        int32_t callee = -1;
        for (size_t level = calls.size(); level-- > 0;) {
            Asm script;
            script.PushVar(-1, Y).PushD(1.5).PushVar(-1, X);
            if (callee < 0)
                Throw(script, 42);
            else
                Call(script, calls[level + 1], callee, c.arguments);
            script.Popz(kValue).Popz(0).Popz(kValue).PushI(0).ConvIV().Ret(kValue);
            callee = Script(script, callee < 0 ? "zvl_throws" : "zvl_calls_thrower");
        }
        Asm main = Catching([&](Asm& a) {
            a.PushVar(-1, X).PushL(3).PushVar(-1, Y).PushFloat(2.0f);
            if (callee < 0)
                Throw(a, 42);
            else
                Call(a, calls[0], callee, c.arguments);
        });
        Run(Code(main));
        EXPECT_TRUE(Fatals().empty());
        EXPECT_EQ(Errors(), std::vector<std::string>{});
        EXPECT_EQ(NumberIn(Cell(self, Caught)), 42.0);
        EXPECT_EQ(NumberIn(Cell(self, Kept)), 77.0);
        EXPECT_EQ(text->m_refCount, 1u);
        EXPECT_EQ(array->GetRefCount(), 1u);
        EXPECT_EQ(g_JSException.pending, 0);
        EXPECT_EQ(g_JSException.unwinding, 0);
        EXPECT_EQ(g_pCurrentExec, nullptr);
    }
}

namespace {
// Raises a run-time error as the game does with a try active: as a thrown exception of the text.
void ThrowRuntimeError(const char* text)
{
    RValue value = VM_MakeValue(KIND_UNDEFINED);
    KKSetString(&value, text);
    const KKZVLException thrown(&value);
    RValue_Free(&value);
    throw thrown;
}

constexpr uint32_t kDouble = 0, kInt = 2, kVar = 5, kString = 6;
} // namespace

// An instruction that takes its operands off the stack and then raises: the operands are released
// once, by the instruction, and the rest of the level by the catch.
TEST_F(VMCaughtRelease, AnInstructionThatRaisesReleasesItsOperandsOnce)
{
    struct Case {
        const char* name;
        void (*raise)(Asm&);
    } cases[] = {
        {"typed subtract of a string value and a double",
         [](Asm& a) { a.PushVar(-1, X).PushD(1.0).Add(Word(0x0D, kDouble, kVar)); }},
        {"typed subtract of a string slot and a double",
         [](Asm& a) { a.PushVar(-1, X).Add(Word(0x07, kVar, kString)).PushD(1.0).Add(Word(0x0D, kDouble, kString)); }},
        {"typed subtract of a double and a string slot",
         [](Asm& a) { a.PushD(1.0).PushVar(-1, X).Add(Word(0x07, kVar, kString)).Add(Word(0x0D, kString, kDouble)); }},
        {"bitwise and of a string value and an int",
         [](Asm& a) { a.PushVar(-1, X).PushI(1).Add(Word(0x0E, kInt, kVar)); }},
        {"negation of a string value", [](Asm& a) { a.PushVar(-1, X).Add(Word(0x11, kVar)); }},
        {"negation of a string slot",
         [](Asm& a) { a.PushVar(-1, X).Add(Word(0x07, kVar, kString)).Add(Word(0x11, kString)); }},
        {"conversion of a string value to a double", [](Asm& a) { a.PushVar(-1, X).Add(Word(0x07, kVar, kDouble)); }},
        {"conversion of a string slot to an int",
         [](Asm& a) { a.PushVar(-1, X).Add(Word(0x07, kVar, kString)).Add(Word(0x07, kString, kInt)); }},
    };
    KKError_SetHandler(ThrowRuntimeError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm main = Catching([&](Asm& a) {
            a.PushVar(-1, X); // held by the level across the error
            c.raise(a);
        });
        Run(Code(main));
        EXPECT_TRUE(Fatals().empty());
        EXPECT_EQ(Text(*Cell(self, Caught)).rfind("unable to convert string \"held by self.x\"", 0), 0u)
            << Text(*Cell(self, Caught));
        EXPECT_EQ(NumberIn(Cell(self, Kept)), 77.0);
        EXPECT_EQ(text->m_refCount, 1u);
        EXPECT_EQ(g_JSException.pending, 0);
        EXPECT_EQ(g_pCurrentExec, nullptr);
    }
}

// Hand-made code whose catch target leaves without finishing the catch: the throw ends with the
// run. A later run's "@@finish_finally@@" finds nothing to throw again (it once threw the stale
// value, whose object a collection may have freed).
TEST_F(VMCaughtRelease, AThrowLeftUnfinishedEndsWithTheRun)
{
    Asm left;
    left.PushI(-1).ConvIV(); // no finally
    const int32_t catchAt = left.Here();
    left.PushI(-1).ConvIV();
    left.CallI(BuiltinId("@@try_hook@@", F_JS_TryHook, 2), 2).Popz(kValue);
    Throw(left, 42);
    left.Exit();
    left.words[size_t(catchAt)] = Word(0x84, 2, 0, uint32_t(left.Here() * 4));
    left.Exit(); // the catch target: no "@@finish_catch@@"
    Run(Code(left));
    EXPECT_EQ(g_JSException.pending, 0);
    EXPECT_EQ(g_JSException.unwinding, 0);
    EXPECT_EQ(g_JSException.handlingFrame, nullptr);
    EXPECT_EQ(RValue_Kind(g_JSException.pendingValue), KIND_UNDEFINED);

    Asm later;
    later.CallI(BuiltinId("@@finish_finally@@", F_JS_FinishFinally, 0), 0).Popz(kValue).Exit();
    Run(Code(later));
    EXPECT_TRUE(Fatals().empty());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}
