// The fused forms that change a local or a struct local's field in place: a loop's step with the
// test after it (a loop tested at its bottom), x op= y on two locals, x op= s.f and s.f op= c. Each
// runs through the fast loop and the handlers, which must leave the same values and errors, also
// where the form must leave the work to the instructions one by one.
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "VM_FastLoopFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <vector>

using namespace vmrun;

namespace {
constexpr int32_t W = Z + 1;      // a second local
constexpr int32_t Small = 3;      // a field named like a built-in variable
constexpr int32_t Large = Z + 20; // a field with a variable id
constexpr int32_t T = -9;         // the stack target, in the instruction word or pushed

double Nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

// A local's push: push.v local.x, or pushlocal.v.
Asm& ReadLocal(Asm& a, int32_t slot, bool pushV)
{
    return pushV ? a.PushVar(-7, slot) : a.PushLocal(slot);
}

// The read (or write) of field f of the struct in local s: with the scope in the word, or pushed.
Asm& LocalField(Asm& a, int32_t s, int32_t f, bool pushV, bool inWord, bool write)
{
    ReadLocal(a, s, pushV);
    if (inWord)
        return write ? a.PopVar(T, f) : a.PushVar(T, f);
    a.PushI(T);
    return write ? PopField(a, f) : PushField(a, f);
}

// The form the preparation gives the instruction at word `at`.
uint8_t FormAt(CCode* code, int32_t at)
{
    code->bytecode->Prepare();
    return code->bytecode->fastOpTable[at];
}

// The parts of a loop over local x tested at its bottom, at most 50 rounds (self.y counts them):
//   x = z; do { if (++self.y >= 50) break; [x = 5 as an int64 in round 3]; x = x <op> step; }
//   while (x <kind> limit); self.x = x
struct BottomLoop {
    bool stepPushV; // the step reads x with push.v, else with pushlocal.v
    bool testPushV; // the same for the test
    Asm limit;      // pushes the limit
    uint32_t limitType;
    uint32_t kind;   // comparison kind
    uint32_t branch; // 0xB7 bt (go round while true) or 0xB8 bf (go round while false)
    Asm step;
    uint32_t stepType;
    uint32_t opcode; // 0x0C add, 0x0D sub, 0x08 mul
    bool changes;    // x becomes an int64 in the body of round 3
};

// The loop; *step receives the word where the step starts.
Asm Build(const BottomLoop& l, int32_t* step)
{
    Asm a;
    a.PushVar(-1, Z).PopVar(-7, X).PushI(0).ConvIV().PopVar(-1, Y);
    const int32_t top = a.Here();
    a.PushVar(-1, Y).PushI(1).Add(Word(0x0C, I, V)).PopVar(-1, Y);
    a.PushVar(-1, Y).PushI(50).Add(Word(0x15, I, V, 5 << 8));
    const int32_t leave = a.BranchForward(0xB7);
    if (l.changes) {
        a.PushVar(-1, Y).PushI(3).Add(Word(0x15, I, V, 3 << 8));
        const int32_t skip = a.BranchForward(0xB8);
        a.PushL(5).PopVar(-7, X, L);
        a.Patch(skip);
    }
    *step = a.Here();
    ReadLocal(a, X, l.stepPushV);
    for (uint32_t w : l.step.words)
        a.Add(w);
    a.Add(Word(l.opcode, l.stepType, V)).PopVar(-7, X);
    ReadLocal(a, X, l.testPushV);
    for (uint32_t w : l.limit.words)
        a.Add(w);
    a.Add(Word(0x15, l.limitType, V, l.kind << 8));
    a.Branch(l.branch, top - a.Here());
    a.Patch(leave);
    return a.PushLocal(X).PopVar(-1, X).Exit();
}
} // namespace

TEST_F(VMFastLoop, ALoopTestedAtItsBottomMatchesTheHandlers)
{
    Variable_BuiltIn_Init();
    const int32_t argument0 = VM_Argument0Id();
    const BottomLoop loops[] = {
        {true, false, Asm().PushI(10), I, 5, 0xB8, Asm().PushI(1), I, 0x0C, false},
        {false, true, Asm().PushInt(100000), I, 1, 0xB7, Asm().PushInt(30000), I, 0x0C, false},
        {true, true, Asm().PushD(7.5), D, 1, 0xB7, Asm().PushD(0.5), D, 0x0C, false},
        {false, false, Asm().PushI(-5), I, 6, 0xB7, Asm().PushI(3), I, 0x0D, false},
        {true, false, Asm().PushI(1000), I, 2, 0xB7, Asm().PushD(1.5), D, 0x08, false},
        {true, true, Asm().PushVar(-15, argument0), V, 1, 0xB7, Asm().PushI(2), I, 0x0C, false},
        {true, false, Asm().PushI(10), I, 1, 0xB7, Asm().PushI(1), I, 0x0C, true},
        {false, true, Asm().PushD(1e300), D, 1, 0xB7, Asm().PushD(1e300), D, 0x08, false},
    };
    const struct {
        const char* name;
        RValue z;
        std::vector<RValue> args;
    } starts[] = {
        {"number", Number(0), {Number(9)}},
        {"fraction", Number(0.5), {Number(9.5)}},
        {"large", Number(1e300), {Number(9)}},
        {"int64 runs the instructions one by one", Int64Value(1), {Number(9)}},
        {"NaN", Number(Nan()), {Number(9)}},
        {"undefined", Undefined(), {Number(9)}},
        {"argument NaN", Number(0), {Number(Nan())}},
        {"argument int64", Number(0), {Int64Value(5)}},
        {"argument past the count", Number(0), {}},
    };
    for (const auto& start : starts) {
        for (size_t i = 0; i < std::size(loops); ++i) {
            SCOPED_TRACE(testing::Message() << start.name << ", loop " << i);
            m_z = start.z;
            int32_t step = 0;
            ExpectSameInBothLoops(Build(loops[i], &step), start.args);
        }
    }
    // The step runs the test after it: x counts from 0 to 10 in ten rounds.
    m_z = Number(0);
    int32_t step = 0;
    ExpectSameInBothLoops(Build(loops[0], &step));
    EXPECT_EQ(m_last.cells[0].val, 10);
    EXPECT_EQ(m_last.cells[1].val, 10);
    CCode* code = Code(Build(loops[0], &step), "zvl_Bottom");
    EXPECT_EQ(FormAt(code, step), VM_FAST_LOCAL_STEP_TEST);
    const int32_t test = step + 6; // past push.v local.x, pushi.e 1, add.i.v, pop.v.v local.x
    EXPECT_EQ(code->bytecode->fastOpTable[test], VM_FAST_LOCAL_COMPARE_BRANCH);
    const VMFusedSite& site = VM_FusedSiteAt(code->bytecode->fusedTable, step * 4);
    EXPECT_EQ(site.target, test * 4);
    EXPECT_EQ(site.targetForm, VM_FAST_LOCAL_COMPARE_BRANCH);
    // x turns into an int64 in round 3: the rest runs one by one, 5 + 1 up to 10.
    ExpectSameInBothLoops(Build(loops[6], &step));
    EXPECT_EQ(RValue_Kind(m_last.cells[0]), KIND_INT64);
    EXPECT_EQ(m_last.cells[0].v64, 10);
    // A test of another local keeps the step apart.
    Asm other;
    other.PushVar(-1, Z).PopVar(-7, X).PushI(0).PopVar(-7, W);
    const int32_t top = other.Here();
    other.PushVar(-7, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, X);
    other.PushLocal(W).PushI(0).Add(Word(0x15, I, V, 3 << 8));
    other.Branch(0xB8, top - other.Here());
    other.PushLocal(X).PopVar(-1, X).Exit();
    EXPECT_EQ(FormAt(Code(other, "zvl_OtherTest"), top), VM_FAST_LOCAL_ARITH_CONSTANT);
    ForgetLentValues();
}

TEST_F(VMFastLoop, ALocalCombinedWithAnotherInPlaceMatchesTheHandlers)
{
    ValueKinds kinds("local text");
    // x = self.z; w = self.y; x = x <op> w; self.x = x; self.z = w
    const auto program = [](uint32_t opcode, bool xPushV, bool wPushV, bool same) {
        Asm a;
        a.PushVar(-1, Z).PopVar(-7, X).PushVar(-1, Y).PopVar(-7, W);
        ReadLocal(a, X, xPushV);
        ReadLocal(a, same ? X : W, wPushV);
        return a.Add(Word(opcode, V, V)).PopVar(-7, X).PushLocal(X).PopVar(-1, X).PushLocal(W).PopVar(-1, Z).Exit();
    };
    const std::vector<ValueKinds::Case> values =
        kinds.Cases({{"large", Number(1e308)}, {"NaN", Number(Nan())}, {"int32", VM_MakeValue(KIND_INT32, 3)}});
    for (const ValueKinds::Case& x : values) {
        for (const ValueKinds::Case& w : values) {
            for (uint32_t opcode : {0x0Cu, 0x0Du, 0x08u}) {
                for (int variant = 0; variant < 4; ++variant) {
                    SCOPED_TRACE(testing::Message()
                                 << x.name << " op " << w.name << ", opcode " << opcode << ", variant " << variant);
                    RValue_Copy(&m_z, &x.z);
                    RValue_Copy(&m_y, &w.z);
                    ExpectSameInBothLoops(program(opcode, (variant & 1) != 0, (variant & 2) != 0, false));
                    ExpectSameInBothLoops(program(opcode, (variant & 1) != 0, (variant & 2) != 0, true));
                    RValue_SetUndefined(&m_y);
                    ForgetLentValues();
                }
            }
        }
    }
    m_z = Number(2.5);
    m_y = Number(4);
    ExpectSameInBothLoops(program(0x0D, true, false, false));
    EXPECT_EQ(m_last.cells[0].val, -1.5);
    ExpectSameInBothLoops(program(0x08, false, true, true));
    EXPECT_EQ(m_last.cells[0].val, 6.25);
    EXPECT_EQ(FormAt(Code(program(0x0C, true, true, false), "zvl_LocalArith"), 8), VM_FAST_LOCAL_ARITH_LOCAL);
    // The result stored into another local is no combination in place.
    Asm apart;
    apart.PushVar(-1, Z).PopVar(-7, X).PushVar(-1, Y).PopVar(-7, W);
    apart.PushLocal(X).PushLocal(W).Add(Word(0x0C, V, V)).PopVar(-7, W).PushLocal(W).PopVar(-1, X).Exit();
    ExpectSameInBothLoops(apart);
    EXPECT_EQ(m_last.cells[0].val, 6.5);
    EXPECT_NE(FormAt(Code(apart, "zvl_Apart"), 8), VM_FAST_LOCAL_ARITH_LOCAL);
    m_y = Undefined();
    ForgetLentValues();
}

namespace {
// A struct local's field accumulated into another local in a loop of `rounds` rounds, and stepped
// in place: s = self.y; s.f = self.z; x = 10; repeat { x = x <op> s.f; s.f = s.f <op2> c } ;
// self.x = x; self.z = s.f. In round 2 (when reshaped) eight more fields go into s first, which
// moves its cells; in round 3 (when retyped) s.f becomes the string constant 0.
struct FieldLoop {
    int32_t field;
    bool inWord;
    bool pushV;
    uint32_t opcode; // combines x with s.f
    Asm step;        // pushes c
    uint32_t stepType;
    uint32_t stepOpcode;
    bool reshaped;
    bool retyped;
};

Asm Build(const FieldLoop& l, int32_t* accumulate, int32_t* fieldStep)
{
    constexpr int32_t rounds = 4;
    Asm a;
    a.PushVar(-1, Y).PopVar(-7, W);
    a.PushVar(-1, Z);
    LocalField(a, W, l.field, false, l.inWord, true);
    a.PushInt(10).ConvIV().PopVar(-7, X).PushI(0).ConvIV().PopVar(-1, X);
    const int32_t top = a.Here();
    a.PushVar(-1, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-1, X);
    if (l.reshaped) {
        a.PushVar(-1, X).PushI(2).Add(Word(0x15, I, V, 3 << 8));
        const int32_t skip = a.BranchForward(0xB8);
        for (int32_t k = 1; k <= 8; ++k) {
            a.PushInt(k).ConvIV();
            LocalField(a, W, Large + k, false, false, true);
        }
        a.Patch(skip);
    }
    if (l.retyped) {
        a.PushVar(-1, X).PushI(3).Add(Word(0x15, I, V, 3 << 8));
        const int32_t skip = a.BranchForward(0xB8);
        a.PushS(0).Add(Word(0x07, 6, 5));
        LocalField(a, W, l.field, true, l.inWord, true);
        a.Patch(skip);
    }
    *accumulate = a.Here();
    ReadLocal(a, X, l.pushV);
    LocalField(a, W, l.field, !l.pushV, l.inWord, false);
    a.Add(Word(l.opcode, V, V)).PopVar(-7, X);
    *fieldStep = a.Here();
    LocalField(a, W, l.field, l.pushV, l.inWord, false);
    for (uint32_t w : l.step.words)
        a.Add(w);
    a.Add(Word(l.stepOpcode, l.stepType, V));
    LocalField(a, W, l.field, !l.pushV, l.inWord, true);
    a.PushVar(-1, X).PushI(rounds).Add(Word(0x15, I, V, 1 << 8));
    a.Branch(0xB7, top - a.Here());
    a.PushLocal(X).PopVar(-1, X);
    LocalField(a, W, l.field, false, l.inWord, false);
    return a.PopVar(-1, Z).Exit();
}
} // namespace

TEST_F(VMFastLoop, AStructLocalsFieldReadIntoALocalAndSteppedInPlaceMatchesTheHandlers)
{
    ValueKinds kinds("field text");
    ValueKinds target("unused");
    RValue zero = Undefined();
    KKSetString(&zero, "0");
    const char* strings[] = {zero.pRefString->m_pText};
    g_ppStrings = strings;
    g_StringCount = 1;
    const FieldLoop loops[] = {
        {Large, false, false, 0x0C, Asm().PushI(1), I, 0x0C, false, false},
        {Small, true, true, 0x0D, Asm().PushInt(70000), I, 0x0D, false, false},
        {Large, true, false, 0x08, Asm().PushD(0.5), D, 0x08, false, false},
        {Small, false, true, 0x0C, Asm().PushD(1e308), D, 0x08, false, false},
        {Large, false, true, 0x0C, Asm().PushI(1), I, 0x0C, true, false},
        {Large, true, false, 0x0C, Asm().PushI(1), I, 0x0C, false, true},
    };
    const std::vector<ValueKinds::Case> values = kinds.Cases({{"large", Number(1e308)}, {"NaN", Number(Nan())}});
    // s is a struct, or (for the last) no struct at all.
    const ValueKinds::Case targets[] = {{"a struct", target.object}, {"a number", Number(1)}};
    for (const ValueKinds::Case& s : targets) {
        for (const ValueKinds::Case& z : values) {
            for (size_t i = 0; i < std::size(loops); ++i) {
                SCOPED_TRACE(testing::Message() << s.name << ", " << z.name << ", loop " << i);
                RValue_Copy(&m_y, &s.z);
                RValue_Copy(&m_z, &z.z);
                int32_t accumulate = 0, fieldStep = 0;
                ExpectSameInBothLoops(Build(loops[i], &accumulate, &fieldStep));
                RValue_SetUndefined(&m_y);
                ForgetLentValues();
                RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Small));
                RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Large));
            }
        }
    }
    // x = 10 + 2.5 + 3.5 + 4.5 + 5.5, s.f from 2.5 by 1 a round; each is one form.
    RValue_Copy(&m_y, &target.object);
    m_z = Number(2.5);
    int32_t accumulate = 0, fieldStep = 0;
    ExpectSameInBothLoops(Build(loops[0], &accumulate, &fieldStep));
    EXPECT_EQ(m_last.cells[0].val, 26);
    EXPECT_EQ(m_last.cells[2].val, 6.5);
    CCode* code = Code(Build(loops[0], &accumulate, &fieldStep), "zvl_FieldLoop");
    EXPECT_EQ(FormAt(code, accumulate), VM_FAST_LOCAL_FIELD_ACCUMULATE);
    EXPECT_EQ(FormAt(code, fieldStep), VM_FAST_LOCAL_FIELD_ARITH_CONSTANT);
    code = Code(Build(loops[1], &accumulate, &fieldStep), "zvl_FieldLoopInWord");
    EXPECT_EQ(FormAt(code, accumulate), VM_FAST_LOCAL_FIELD_ACCUMULATE);
    EXPECT_EQ(FormAt(code, fieldStep), VM_FAST_LOCAL_FIELD_ARITH_CONSTANT);
    // Reshaped in round 2: the sites find the field's new cell.
    ExpectSameInBothLoops(Build(loops[4], &accumulate, &fieldStep));
    EXPECT_EQ(m_last.cells[0].val, 26);
    EXPECT_EQ(m_last.cells[2].val, 6.5);
    // Turned into a string in round 3: the handlers add, and then report the string plus a number.
    ExpectSameInBothLoops(Build(loops[5], &accumulate, &fieldStep));
    EXPECT_FALSE(m_last.fatals.empty() && m_last.errors.empty());
    // A write to another field, or of another local's struct, is no step in place.
    for (const bool otherField : {true, false}) {
        Asm a;
        a.PushVar(-1, Y).PopVar(-7, W).PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z);
        LocalField(a, W, Large, false, false, true);
        const int32_t at = a.Here();
        LocalField(a, W, Large, false, false, false).PushI(1).Add(Word(0x0C, I, V));
        LocalField(a, otherField ? W : X, otherField ? Small : Large, false, false, true);
        LocalField(a, W, Large, false, false, false).PopVar(-1, X);
        LocalField(a, W, Small, false, false, false).PopVar(-1, Z).Exit();
        m_z = Number(2);
        ExpectSameInBothLoops(a);
        EXPECT_EQ(m_last.cells[0].val, otherField ? 2 : 3);
        EXPECT_EQ(FormAt(Code(a, "zvl_OtherWrite"), at), VM_FAST_LOCAL_FIELD_READ);
        RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Small));
    }
    for (int32_t k = 0; k <= 8; ++k)
        RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Large + k));
    RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Small));
    RValue_SetUndefined(&m_y);
    ForgetLentValues();
    EXPECT_EQ(kinds.text.pRefString->m_refCount, 1u);
    g_ppStrings = nullptr;
    g_StringCount = 0;
    RValue_Free(&zero);
}
