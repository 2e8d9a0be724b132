/*
 * Checks that a fatal error in mid-expression releases what the VM stack still holds, in the
 * failing code and in its caller. Each case pushes counted values, some between plain numbers,
 * runs into a failing division and then compares the reference counts of the shared string and
 * array with 1.
 */
#include "VM_HeldValues.h"

#include <gtest/gtest.h>

using namespace vmrun;

namespace {

// Integer division by zero: a fatal error in the middle of the expression.
Asm& FailingDivision(Asm& a)
{
    // The divisor is pushed last, giving 1 / 0 above whatever the code had already pushed.
    return a.PushI(1).PushI(0).Add(Word(0x09, 2, 2));
}

class VMFatalRelease : public VMHeldValues {};
} // namespace

TEST_F(VMFatalRelease, ValuesOnTheStackOfEveryLevelAreReleased)
{
    struct Case {
        const char* name;
        Asm script; // the called script; fails mid-expression
        Asm caller; // pushes what the caller holds, then calls the script
        // With 2, the last two pushes become arguments while the first Y and the 9 stay on the
        // caller's stack.
        int32_t arguments;
    } cases[] = {
        {"one level: a string and an array under numbers", Asm(),
         Asm().PushD(2.5).PushVar(-1, X).PushI(3).PushVar(-1, Y).PushL(7), 0},
        {"called script: its values and the caller's", Asm().PushVar(-1, Y).PushFloat(1.5f).PushVar(-1, X),
         Asm().PushVar(-1, X).PushI(4).PushVar(-1, Y).PushD(1.0), 0},
        {"called script with arguments", Asm().PushVar(-1, X).PushBool(1),
         Asm().PushVar(-1, Y).PushL(9).PushVar(-1, X).PushVar(-1, Y), 2},
        {"a string made by the expression", Asm().PushVar(-1, X).PushVar(-1, X).Add(Word(0x0C, 5, 5)),
         Asm().PushVar(-1, Y), 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fatals().clear();
        Asm caller = c.caller;
        // An empty script means a single level: the caller itself fails.
        if (c.script.words.empty()) {
            FailingDivision(caller);
        } else {
            Asm script = c.script;
            FailingDivision(script).Popz(2).Exit();
            const int32_t id = Script(script, "zvl_fails");
            caller.CallI(FUNCTION_SCRIPT_BASE + id, c.arguments).Popz(5);
        }
        Run(Code(caller.Exit()));
        ASSERT_EQ(Fatals(), std::vector<std::string>{"DoDiv :: Divide by zero"});
        // A count above 1 means a stacked reference leaked.
        EXPECT_EQ(text->m_refCount, 1u);
        EXPECT_EQ(array->GetRefCount(), 1u);
        EXPECT_EQ(g_pCurrentExec, nullptr);
    }
}
