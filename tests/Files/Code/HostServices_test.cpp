// The interpreter reaches the host (the message pump, the native debugger, the error box) only
// through its services: fakes put there see every call.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorText.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace vmrun;

namespace {
struct HostCalls {
    int pumps = 0;
    int debuggerStops = 0;
    int boxes = 0;
    std::string boxText;
    bool boxCanContinue = false;
    int answer = 0;
};
HostCalls g_host;

// What the built-in run_inner runs, for which self, and how many times, one run after another.
CCode* g_innerCode = nullptr;
KKObjectBase* g_innerSelf = nullptr;
int32_t g_innerRuns = 0;

void RunInner(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    for (int32_t i = 0; i < g_innerRuns; ++i) {
        RValue ignored = VM_MakeValue(KIND_UNDEFINED);
        VM_ExecCode(g_innerCode, g_innerSelf, g_innerSelf, &ignored, nullptr, 0, nullptr);
    }
    *result = VM_MakeValue(KIND_UNDEFINED);
}

class InterpreterHost : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        m_saved = g_VMServices;
        g_host = HostCalls{};
        g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;
        g_VMServices.pumpMessages = [] { ++g_host.pumps; };
        g_VMServices.breakIntoDebugger = [] { ++g_host.debuggerStops; };
        g_VMServices.runErrorDialog = [](const char* text, bool canContinue) {
            ++g_host.boxes;
            g_host.boxText = text;
            g_host.boxCanContinue = canContinue;
            return g_host.answer;
        };
    }
    void TearDown() override
    {
        g_VMServices = m_saved;
        g_BreakOnError = false;
        g_VMDebuggerAttached = false;
        VMTest::TearDown();
    }

private:
    VMServices m_saved;
};
} // namespace

TEST_F(InterpreterHost, TheErrorBoxIsAskedThroughTheServices)
{
    const struct {
        const char* name;
        bool breakOnError;
        bool canContinue;
        int answer;
    } cases[] = {
        {"abort", false, false, 1},
        {"ignore", false, true, 0},
        {"break on error stops in the native debugger first", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_host = HostCalls{};
        g_host.answer = c.answer;
        g_BreakOnError = c.breakOnError;
        g_ErrorBoxRequest = {"ERROR in action number 1", c.canContinue};
        EXPECT_EQ(ShowErrorDialog(), c.answer);
        EXPECT_EQ(g_host.boxes, 1);
        EXPECT_EQ(g_host.boxText, "ERROR in action number 1");
        EXPECT_EQ(g_host.boxCanContinue, c.canContinue);
        EXPECT_EQ(g_host.debuggerStops, c.breakOnError ? 1 : 0);
        EXPECT_EQ(g_host.pumps, 2) << "the window stays responsive before the box opens";
    }
}

TEST_F(InterpreterHost, LongLoopsPumpMessagesInBothLoops)
{
    // for (i = 0; i < 3 * VM_BRANCHES_PER_PUMP; i++) {}
    constexpr uint32_t I = 2;
    Asm loop;
    loop.PushI(0);
    const int32_t top = loop.Here();
    loop.Dup(I, 0).PushI(int32_t(3 * VM_BRANCHES_PER_PUMP)).Add(Word(0x15, I, I, 1 << 8));
    const int32_t exit = loop.BranchForward(0xB8);
    loop.PushI(1).Add(Word(0x0C, I, I)).Branch(0xB6, top - loop.Here());
    loop.Patch(exit);
    loop.Popz(I).Exit();
    CCode* code = Code(loop);
    for (const bool debugLoop : {false, true}) {
        SCOPED_TRACE(debugLoop ? "debug loop" : "fast loop");
        g_host = HostCalls{};
        g_VMDebuggerAttached = debugLoop;
        Run(code);
        g_VMDebuggerAttached = false;
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Fatals().empty());
        EXPECT_GE(g_host.pumps, 2);
    }
}

TEST_F(InterpreterHost, ALoopOfAStepAndItsTestAlonePumpsAsOftenAsAnyLoop)
{
    // var x = 1; do { x = x <op> c } while (x <kind> limit): a round is one branch.
    constexpr int32_t X = 100001;
    const struct {
        const char* name;
        Asm step;
        uint32_t opcode;
        Asm limit;
        uint32_t kind;
        int pumps;
    } loops[] = {
        {"x += 1 while x < 3 * VM_BRANCHES_PER_PUMP + 1", Asm().PushI(1), 0x0C,
         Asm().PushInt(int32_t(3 * VM_BRANCHES_PER_PUMP + 1)), 1, 3},
        // The second round's difference, inf - inf, is NaN, which ends the loop as the handlers
        // decide it: no round runs after it.
        {"x *= -1e300 while x < inf", Asm().PushD(-1e300), 0x08, Asm().PushD(std::numeric_limits<double>::infinity()),
         1, 0},
    };
    for (const auto& l : loops) {
        SCOPED_TRACE(l.name);
        Asm loop;
        loop.PushI(1).PopVar(-7, X);
        const int32_t top = loop.Here();
        loop.PushVar(-7, X);
        for (uint32_t w : l.step.words)
            loop.Add(w);
        loop.Add(Word(l.opcode, (l.step.words[0] >> 16) & 0xF, 5)).PopVar(-7, X);
        loop.PushLocal(X);
        for (uint32_t w : l.limit.words)
            loop.Add(w);
        loop.Add(Word(0x15, (l.limit.words[0] >> 16) & 0xF, 5, l.kind << 8));
        loop.Branch(0xB7, top - loop.Here());
        loop.Exit();
        g_host = HostCalls{};
        Run(Code(loop));
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(g_host.pumps, l.pumps) << "the fast loop counts every round, and no more";
    }
}

// Runs of one branch each: the window messages are pumped once every VM_BRANCHES_PER_PUMP branches
// however the branches are spread over runs, over the fast loop and the handlers, and over runs
// nested in a built-in's call.
TEST_F(InterpreterHost, BranchesArePumpedAcrossRunsAsOneCount)
{
    ScopedBuiltinTable builtins;
    Function_Add("run_inner", RunInner, 0);
    constexpr int32_t kRuns = int32_t(3 * VM_BRANCHES_PER_PUMP);
    CCode* const oneBranch = Code(Asm().PushI(1).Branch(0xB8, 1).Exit(), "zvl_OneBranch");
    CCode* const nesting = Code(Asm().CallI(0, 0).Popz(5).Exit(), "zvl_Nesting");
    const struct {
        const char* name;
        bool (*debugLoop)(int32_t run); // null: the runs are nested in one run of run_inner
    } cases[] = {
        {"one after another in the fast loop", [](int32_t) { return false; }},
        {"one after another in the handlers", [](int32_t) { return true; }},
        {"the two loops in turn", [](int32_t run) { return run % 2 == 1; }},
        {"nested in a built-in's call", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_host = HostCalls{};
        g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;
        if (c.debugLoop == nullptr) {
            g_innerCode = oneBranch;
            g_innerSelf = self;
            g_innerRuns = kRuns;
            Run(nesting);
        } else {
            for (int32_t run = 0; run < kRuns; ++run) {
                g_VMDebuggerAttached = c.debugLoop(run);
                Run(oneBranch);
            }
            g_VMDebuggerAttached = false;
        }
        EXPECT_TRUE(Errors().empty());
        EXPECT_TRUE(Fatals().empty());
        EXPECT_EQ(g_host.pumps, 3);
    }
}
