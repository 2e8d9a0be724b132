// Loops whose whole body is a local's step and its test, or those with one local combined into
// another before the step, tested at the top or at the bottom: the fast loop runs their rounds on
// the locals' numbers without going through their cells, and must leave what the handlers leave,
// whatever the start, the bound, the comparison and the way out (the test's outcome, a NaN
// difference, a value the forms do not serve).
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "VM_FastLoopFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <utility>
#include <vector>

using namespace vmrun;

namespace {
double Nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

double Infinity()
{
    return std::numeric_limits<double>::infinity();
}

struct StepLoop {
    const char* name;
    bool bottom;    // do { step } while (test); else while (test) { step }
    bool stepPushV; // the step reads x with push.v, else with pushlocal.v
    bool testPushV;
    Asm limit; // pushes the bound
    uint32_t limitType;
    uint32_t kind;   // comparison kind
    uint32_t branch; // 0xB7 bt or 0xB8 bf: at the bottom, back to the step; at the top, out of the loop
    Asm step;
    uint32_t stepType;
    uint32_t opcode; // 0x0C add, 0x0D sub, 0x08 mul
};

// x = self.z; the loop; self.x = x. *step receives the word where the step starts.
Asm Build(const StepLoop& l, int32_t* step)
{
    Asm a;
    a.PushVar(-1, Z).PopVar(-7, X);
    const auto addStep = [&] {
        *step = a.Here();
        l.stepPushV ? a.PushVar(-7, X) : a.PushLocal(X);
        for (uint32_t w : l.step.words)
            a.Add(w);
        a.Add(Word(l.opcode, l.stepType, V)).PopVar(-7, X);
    };
    const auto addTest = [&] {
        l.testPushV ? a.PushVar(-7, X) : a.PushLocal(X);
        for (uint32_t w : l.limit.words)
            a.Add(w);
        a.Add(Word(0x15, l.limitType, V, l.kind << 8));
    };
    if (l.bottom) {
        addStep();
        addTest();
        a.Branch(l.branch, *step - a.Here());
    } else {
        const int32_t test = a.Here();
        addTest();
        const int32_t leave = a.BranchForward(l.branch);
        addStep();
        a.Branch(0xB6, test - a.Here());
        a.Patch(leave);
    }
    return a.PushLocal(X).PopVar(-1, X).Exit();
}

struct BodyLoop {
    const char* name;
    bool bottom;      // do { y op= w; x += c } while (test); else while (test) { y op= w; x += c }
    bool bodyPushV;   // the body reads y and w with push.v, else with pushlocal.v
    int32_t combined; // the local w combined into y: X (the stepped local), Y itself or Z
    uint32_t opcode;  // the body's: 0x0C add, 0x0D sub, 0x08 mul
    Asm step;         // pushes the step's constant (type I)
    Asm limit;        // pushes the bound (type I)
    uint32_t kind;    // comparison kind
    uint32_t branch;  // at the bottom, back to the body; at the top, out of the loop
};

// x = 0; y = self.y; z = self.z; the loop; self.x = x; self.y = y. *step and *body receive the
// words where the step and the body start.
Asm BuildBodyLoop(const BodyLoop& l, int32_t* step, int32_t* body)
{
    Asm a;
    a.PushI(0).PopVar(-7, X, I).PushVar(-1, Y).PopVar(-7, Y).PushVar(-1, Z).PopVar(-7, Z);
    const auto addBody = [&] {
        *body = a.Here();
        l.bodyPushV ? a.PushVar(-7, Y).PushVar(-7, l.combined) : a.PushLocal(Y).PushLocal(l.combined);
        a.Add(Word(l.opcode, V, V)).PopVar(-7, Y);
    };
    const auto addStep = [&] {
        *step = a.Here();
        a.PushVar(-7, X);
        for (uint32_t w : l.step.words)
            a.Add(w);
        a.Add(Word(0x0C, I, V)).PopVar(-7, X);
    };
    const auto addTest = [&] {
        a.PushLocal(X);
        for (uint32_t w : l.limit.words)
            a.Add(w);
        a.Add(Word(0x15, I, V, l.kind << 8));
    };
    if (l.bottom) {
        addBody();
        addStep();
        addTest();
        a.Branch(l.branch, *body - a.Here());
    } else {
        const int32_t test = a.Here();
        addTest();
        const int32_t leave = a.BranchForward(l.branch);
        addBody();
        addStep();
        a.Branch(0xB6, test - a.Here());
        a.Patch(leave);
    }
    return a.PushLocal(X).PopVar(-1, X).PushLocal(Y).PopVar(-1, Y).Exit();
}
} // namespace

TEST_F(VMFastLoop, ALoopOfAStepAndItsTestAloneMatchesTheHandlers)
{
    Variable_BuiltIn_Init();
    const int32_t argument0 = VM_Argument0Id();
    const StepLoop loops[] = {
        // Past the rounds between two pumps of the window messages.
        {"x += 1 until x >= 10000", true, true, false, Asm().PushInt(10000), I, 5, 0xB8, Asm().PushI(1), I, 0x0C},
        {"x += 0.5 while x < 7.5", true, false, true, Asm().PushD(7.5), D, 1, 0xB7, Asm().PushD(0.5), D, 0x0C},
        {"x -= 3 while x > -5", true, false, false, Asm().PushI(-5), I, 6, 0xB7, Asm().PushI(3), I, 0x0D},
        {"x *= 1.5 while x <= 1000", true, true, true, Asm().PushI(1000), I, 2, 0xB7, Asm().PushD(1.5), D, 0x08},
        // Ends within the epsilon band, 3 never being reached exactly.
        {"x += 0.1 until x == 3", true, true, false, Asm().PushD(3), D, 3, 0xB8, Asm().PushD(0.1), D, 0x0C},
        {"x += 0.1 while x != 3", true, false, false, Asm().PushD(3), D, 4, 0xB7, Asm().PushD(0.1), D, 0x0C},
        {"x += 2 while x < argument0", true, true, true, Asm().PushVar(-15, argument0), V, 1, 0xB7, Asm().PushI(2), I,
         0x0C},
        // The difference with an infinite bound turns NaN when x reaches it.
        {"x *= 1e300 while x < inf", true, true, false, Asm().PushD(Infinity()), D, 1, 0xB7, Asm().PushD(1e300), D,
         0x08},
        {"while x < 10000: x += 1", false, true, false, Asm().PushInt(10000), I, 1, 0xB8, Asm().PushI(1), I, 0x0C},
        {"while !(x >= 7.5): x += 0.5", false, false, true, Asm().PushD(7.5), D, 5, 0xB7, Asm().PushD(0.5), D, 0x0C},
        {"while x < argument0: x += 2", false, false, false, Asm().PushVar(-15, argument0), V, 1, 0xB8, Asm().PushI(2),
         I, 0x0C},
        {"while x < inf: x *= 1e300", false, true, true, Asm().PushD(Infinity()), D, 1, 0xB8, Asm().PushD(1e300), D,
         0x08},
    };
    const struct {
        const char* name;
        RValue z;
        std::vector<RValue> args;
    } starts[] = {
        {"one", Number(1), {Number(9)}},
        {"fraction", Number(0.5), {Number(9.5)}},
        {"int64 runs the instructions one by one", Int64Value(2), {Number(9)}},
        {"undefined", Undefined(), {Number(9)}},
        {"argument NaN", Number(1), {Number(Nan())}},
        {"argument int64", Number(1), {Int64Value(5)}},
        {"argument past the count", Number(1), {}},
    };
    for (const auto& start : starts) {
        for (const StepLoop& loop : loops) {
            SCOPED_TRACE(testing::Message() << start.name << ", " << loop.name);
            m_z = start.z;
            int32_t step = 0;
            ExpectSameInBothLoops(Build(loop, &step), start.args);
        }
    }
    // The rounds run on to the bound, across the pumps, at the top and at the bottom. The window
    // messages are pumped at every 4096th branch instruction: one a round at the bottom, two (the
    // step's jump and the test's branch) at the top.
    const struct {
        size_t loop;
        double start;
        double x;
        int32_t pumps;
    } ends[] = {{0, 1, 10000, 2}, {8, 0.5, 10000.5, 4}, {1, 1, 7.5, 0}, {9, 1, 7.5, 0}, {2, 1, -5, 0}};
    for (const auto& end : ends) {
        SCOPED_TRACE(loops[end.loop].name);
        m_z = Number(end.start);
        int32_t step = 0;
        ExpectSameInBothLoops(Build(loops[end.loop], &step));
        EXPECT_EQ(RValue_Kind(m_last.cells[0]), KIND_NUMBER);
        EXPECT_EQ(m_last.cells[0].val, end.x);
        EXPECT_EQ(m_last.pumps, end.pumps);
    }
    // Which outcome of the test goes back to the step.
    for (const auto& [loop, repeats] :
         {std::pair{0, VM_REPEATS_WHEN_TAKEN}, std::pair{1, VM_REPEATS_WHEN_TAKEN},
          std::pair{8, VM_REPEATS_WHEN_NOT_TAKEN}, std::pair{9, VM_REPEATS_WHEN_NOT_TAKEN}}) {
        SCOPED_TRACE(loops[loop].name);
        int32_t step = 0;
        CCode* code = Code(Build(loops[loop], &step), "zvl_StepLoop");
        code->bytecode->Prepare();
        ASSERT_EQ(code->bytecode->fastOpTable[step], VM_FAST_LOCAL_STEP_TEST);
        EXPECT_EQ(VM_FusedSiteAt(code->bytecode->fusedTable, step * 4).repeats, repeats);
    }
    ForgetLentValues();
}

TEST_F(VMFastLoop, ALoopOfOneLocalCombinedIntoAnotherBeforeItsStepMatchesTheHandlers)
{
    const BodyLoop loops[] = {
        // Past the rounds between two pumps of the window messages.
        {"while x < 10000: y += x; x += 1", false, true, X, 0x0C, Asm().PushI(1), Asm().PushInt(10000), 1, 0xB8},
        {"while x < 50: y -= z; x += 2", false, false, Z, 0x0D, Asm().PushI(2), Asm().PushInt(50), 1, 0xB8},
        {"while x < 40: y *= y; x += 3", false, true, Y, 0x08, Asm().PushI(3), Asm().PushInt(40), 1, 0xB8},
        {"do y += x; x += 1 while x < 10000", true, false, X, 0x0C, Asm().PushI(1), Asm().PushInt(10000), 1, 0xB7},
        {"do y *= z; x -= 1 until x <= -20", true, true, Z, 0x08, Asm().PushI(-1), Asm().PushI(-20), 2, 0xB8},
    };
    const struct {
        const char* name;
        RValue y;
        RValue z;
    } starts[] = {
        {"numbers", Number(0.5), Number(1.5)},
        {"y grows to infinity, then NaN", Number(1e300), Number(-1e300)},
        {"int64 y runs the body one by one", Int64Value(2), Number(1)},
        {"undefined y", Undefined(), Number(1)},
        {"int64 z", Number(1), Int64Value(3)},
    };
    for (const auto& start : starts) {
        for (const BodyLoop& loop : loops) {
            SCOPED_TRACE(testing::Message() << start.name << ", " << loop.name);
            m_y = start.y;
            m_z = start.z;
            int32_t step = 0;
            int32_t body = 0;
            ExpectSameInBothLoops(BuildBodyLoop(loop, &step, &body));
        }
    }
    // The sum of the whole numbers below 10000, across the pumps (two branches a round at the top,
    // one at the bottom), at the top and at the bottom.
    for (const auto& [loop, pumps] : {std::pair{size_t{0}, 4}, std::pair{size_t{3}, 2}}) {
        SCOPED_TRACE(loops[loop].name);
        m_y = Number(0);
        m_z = Number(0);
        int32_t step = 0;
        int32_t body = 0;
        ExpectSameInBothLoops(BuildBodyLoop(loops[loop], &step, &body));
        EXPECT_EQ(m_last.cells[0].val, 10000);
        EXPECT_EQ(m_last.cells[1].val, 0.5 * 10000 * 9999);
        EXPECT_EQ(m_last.pumps, pumps);
    }
    // The step names the body its test goes back to; a body that combines into the stepped local is
    // left to its own form.
    for (const auto& [loop, repeats] :
         {std::pair{size_t{0}, VM_REPEATS_WHEN_NOT_TAKEN}, std::pair{size_t{3}, VM_REPEATS_WHEN_TAKEN}}) {
        SCOPED_TRACE(loops[loop].name);
        int32_t step = 0;
        int32_t body = 0;
        CCode* code = Code(BuildBodyLoop(loops[loop], &step, &body), "zvl_BodyLoop");
        code->bytecode->Prepare();
        ASSERT_EQ(code->bytecode->fastOpTable[step], VM_FAST_LOCAL_STEP_TEST);
        const VMFusedSite& site = VM_FusedSiteAt(code->bytecode->fusedTable, step * 4);
        EXPECT_EQ(site.repeats, repeats);
        EXPECT_EQ(site.bodySite, code->bytecode->fusedTable[body]);
    }
    int32_t step = 0;
    int32_t body = 0;
    Asm a = BuildBodyLoop(loops[2], &step, &body);         // made x *= y
    a.words[size_t(body) + 1] = a.words[size_t(step) + 1]; // the body's first push reads x
    a.words[size_t(body) + 6] = a.words[size_t(step) + 1]; // and its pop writes x
    CCode* code = Code(a, "zvl_IntoTheCounter");
    code->bytecode->Prepare();
    ASSERT_EQ(code->bytecode->fastOpTable[step], VM_FAST_LOCAL_STEP_TEST);
    EXPECT_EQ(VM_FusedSiteAt(code->bytecode->fusedTable, step * 4).repeats, VM_REPEATS_NEVER);
    m_y = Undefined();
    ForgetLentValues();
}

// A round whose difference with the bound turns NaN leaves the test to its own form, its step's
// jump counted all the same. 2043 rounds of a loop tested at its top take 4087 branches; x *= 1e300
// while x < inf from 1e-300 takes 7, its third step making x infinite; a loop tested at its bottom
// takes the last 2, the 4096th of which pumps the window messages.
TEST_F(VMFastLoop, TheRoundThatTurnsTheDifferenceNaNCountsItsJump)
{
    Asm a;
    const auto topTestedLoop = [&a](int32_t local, const Asm& bound, uint32_t boundType, const Asm& step,
                                    uint32_t stepType, uint32_t opcode) {
        const int32_t test = a.Here();
        a.PushLocal(local);
        for (uint32_t w : bound.words)
            a.Add(w);
        a.Add(Word(0x15, boundType, V, 1 << 8));
        const int32_t leave = a.BranchForward(0xB8);
        a.PushLocal(local);
        for (uint32_t w : step.words)
            a.Add(w);
        a.Add(Word(opcode, stepType, V)).PopVar(-7, local);
        a.Branch(0xB6, test - a.Here());
        a.Patch(leave);
    };
    a.PushI(0).PopVar(-7, Y, I);
    topTestedLoop(Y, Asm().PushInt(2043), I, Asm().PushI(1), I, 0x0C);
    a.PushD(1e-300).PopVar(-7, X, D);
    topTestedLoop(X, Asm().PushD(Infinity()), D, Asm().PushD(1e300), D, 0x08);
    // do z += 1 while z < 2, from 0
    a.PushI(0).PopVar(-7, Z, I);
    const int32_t body = a.Here();
    a.PushLocal(Z).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, Z);
    a.PushLocal(Z).PushI(2).Add(Word(0x15, I, V, 1 << 8)).Branch(0xB7, body - a.Here());
    a.PushLocal(X).PopVar(-1, X).PushLocal(Y).PopVar(-1, Y).PushLocal(Z).PopVar(-1, Z).Exit();
    ExpectSameInBothLoops(a);
    EXPECT_EQ(m_last.cells[0].val, Infinity());
    EXPECT_EQ(m_last.cells[1].val, 2043);
    EXPECT_EQ(m_last.cells[2].val, 2);
    EXPECT_EQ(m_last.pumps, 1);
    ForgetLentValues();
}
