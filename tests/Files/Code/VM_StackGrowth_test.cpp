// The value stack grows by doubling: values pushed before a growth keep their contents, call
// records and argument arrays stay reachable through their distances from the top, and deep but
// finite recursion returns what it computes, in both interpreter loops.

#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Script/Script_Main.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

using namespace vmrun;

namespace {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;
constexpr int32_t SUM = 0;
constexpr int32_t STACK_SIZE = 1;

void Sum(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    double total = 0;
    for (int32_t i = 0; i < argc; ++i)
        total += args[i].val;
    *result = Number(total);
}

// The byte size of the running frame's value stack.
void StackSize(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    *result = Number(g_pCurrentExec->stackSize);
}

// push.v of argument k of the running level.
Asm& PushArg(Asm& a, uint32_t k)
{
    return a.Add(Word(0xC0, 5, 0, 0xFFF3)).Add(0xA0000000u | k);
}

struct Loop {
    const char* name;
    bool debug;
};
const Loop kLoops[] = {{"fast loop", false}, {"debug loop", true}};

class VMStackGrowth : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        Function_Add("sum", Sum, -1);
        Function_Add("stack_size", StackSize, 0);
    }
    void TearDown() override
    {
        g_VMDebuggerAttached = false;
        VMTest::TearDown();
    }

    // tri(n) = n + tri(n - 1), tri(0) = 0: n stays on the caller's stack below every deeper level.
    int32_t TriangleScript()
    {
        const int32_t id = 100000 + g_ScriptCount;
        Asm a;
        PushArg(a, 0).PushI(0).Add(Word(0x15, 2, 5, 2 << 8)); // n <= 0
        const int32_t recurse = a.BranchForward(0xB8);
        a.PushInt(0).ConvIV().Ret(5);
        a.Patch(recurse);
        PushArg(a, 0); // kept: n
        a.PushInt(-1).ConvIV();
        PushArg(a, 0).CallI(SUM, 2); // n - 1
        a.CallI(id, 1);              // tri(n - 1)
        a.CallI(SUM, 2).Ret(5);      // n + tri(n - 1)
        return Script(a, "zvl_Script_tri", 1);
    }

private:
    ScopedBuiltinTable m_builtins;
};
} // namespace

TEST_F(VMStackGrowth, PushedValuesKeepTheirContentsAcrossEachDoubling)
{
    // Each value takes 16 bytes; the stack starts at 32768 bytes and doubles when fewer than 1024
    // bytes are left below the stack pointer.
    struct Case {
        int32_t values;
        double size;
    } cases[] = {{1000, 32768}, {2000, 65536}, {6000, 131072}, {9000, 262144}};
    for (const Loop& loop : kLoops) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(loop.name) + ", " + std::to_string(c.values) + " values");
            g_VMDebuggerAttached = loop.debug;
            Asm a;
            for (int32_t i = 0; i < c.values; ++i)
                a.PushInt(i).ConvIV();
            a.CallI(STACK_SIZE, 0).PopVar(-1, X);
            PushArg(a, 1).PopVar(-1, 100003); // the argument array moved with the stack
            for (int32_t i = c.values - 1; i > 0; --i)
                a.PopVar(-1, i == c.values - 1 ? Y : 100004);
            a.PopVar(-1, 100005);
            RValue args[2] = {Number(7), Number(8)};
            Run(Code(a.Exit(), "zvl_Test", 2), 2, args);
            ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
            EXPECT_EQ(Cell(self, X)->val, c.size);
            EXPECT_EQ(Cell(self, 100003)->val, 8);
            EXPECT_EQ(Cell(self, Y)->val, c.values - 1); // the newest value
            EXPECT_EQ(Cell(self, 100004)->val, 1);
            EXPECT_EQ(Cell(self, 100005)->val, 0); // the first value pushed, at the far top
        }
    }
}

TEST_F(VMStackGrowth, DeepButFiniteRecursionReturnsItsValue)
{
    const int32_t tri = 100000 + TriangleScript();
    struct Case {
        int32_t n;
    } cases[] = {{0}, {1}, {150}, {5000}, {40000}};
    for (const Loop& loop : kLoops) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(loop.name) + ", n = " + std::to_string(c.n));
            g_VMDebuggerAttached = loop.debug;
            Asm a;
            a.PushD(0.5).PushInt(c.n).ConvIV().CallI(tri, 1).PopVar(-1, X);
            a.CallI(STACK_SIZE, 0).PopVar(-1, 100003);
            a.PopIVar(-1, Y, 0); // the double pushed first is still there
            Run(Code(a.Exit()));
            ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
            EXPECT_EQ(Cell(self, X)->val, double(c.n) * (c.n + 1) / 2);
            EXPECT_EQ(Cell(self, Y)->val, 0.5);
            EXPECT_EQ(g_pCurrentExec, nullptr);
            if (c.n >= 5000) {
                EXPECT_GT(Cell(self, 100003)->val, 32768) << "the recursion grew the stack";
            }
        }
    }
}
