// The fast loop runs frequent instructions inline; the debug loop always calls the handlers. Every
// program here runs through both and must leave the same values, errors and fatal errors.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Code/VM_FastOps.h"
#include "Files/Code/VM_FusedSites.h"
#include "Files/Code/VM_Access.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_RunningCode.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Variable/Variable_Access.h"
#include "Files/Function/Function_BuiltInVariables.h"
#include "VM_FastLoopFixture.h"
#include "VM_TestSupport.h"
#include "VM_ValueKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

using namespace vmrun;

namespace {
// The built-in id of argument0, for the programs that read argumentN (scope -15); set by the tests
// that register the built-ins.
uint32_t g_argument0 = 0;

// The slot id of argumentN.
int32_t ArgumentN(uint32_t n)
{
    // The ids of argument0, argument1 and so on follow one another, so an offset from the first is
    // enough. With g_argument0 at 40, ArgumentN(2) gives 42. The result is signed because the
    // program builders take slot ids as int32_t.
    return int32_t(g_argument0 + n);
}

double Nan()
{
    // Negating this value flips its sign bit and leaves it a NaN. That gives the tests two NaNs
    // which can be told apart by their bits, although neither compares equal to anything, itself
    // included.
    return std::numeric_limits<double>::quiet_NaN();
}

// set with comparison kind k.
uint32_t Set(uint32_t right, uint32_t left, uint32_t k)
{
    // The operand types are named right first, although the left operand is pushed first and so
    // lies below the right one. The comparison kind sits in bits 8 to 15 of the word's low half:
    // Set(I, V, 1) has 0x0100 there and asks whether a value is less than the int32 on top of it.
    // Kinds run from 1 to 6; the selection table expects 0 and 7 to get no fast form.
    return Word(0x15, right, left, k << 8);
}
} // namespace

// VM_SelectFastOp looks at one instruction word and the word after it and names the inline form,
// or VM_FAST_NONE to leave the instruction to its handler. An inline form covers one exact
// meaning, so most cases here come as neighbours: a word that qualifies, then the same word with
// one flag, type or id changed, which must fall back. A looser match would run the wrong inline
// code without any error, which is why the near misses are listed as carefully as the hits.
TEST_F(VMFastLoop, SelectionNamesOnlyTheExactForms)
{
    // An operand word is a group of flags in the top bits joined with a variable id below. This
    // group marks a plain read or write, and the cases swap it for others to get the indexed,
    // for-writing and scope-on-the-stack meanings that their notes name.
    const uint32_t argRef = 0xA0000000u;
    struct Case {
        // The low half of the word holds the scope as a signed 16-bit number, so 0xFFFF is scope
        // -1, 0xFFF9 is -7, 0xFFF3 is -13 and 0xFFF1 is -15, the same scopes that PushVar and
        // PopVar take as arguments in the other tests. For a constant, a count or a comparison the
        // same bits hold that instead.
        uint32_t word;
        uint32_t operand;
        VMFastOp op;
    } cases[] = {
        {Word(0x84, I, 0, 5), 0, VM_FAST_PUSH_I16},
        {Word(0xC0, I), 0, VM_FAST_PUSH_4},
        {Word(0xC0, L), 0, VM_FAST_PUSH_8},
        {Word(0xC0, V, 0, 0xFFF3), argRef | 2, VM_FAST_PUSH_ARG},
        {Word(0xC0, V, 0, 0xFFF3), argRef | 0x100, VM_FAST_NONE},  // depth 1
        {Word(0xC0, V, 0, 0xFFF3), 0x20000000u | 2, VM_FAST_NONE}, // indexed
        {Word(0xC0, V, 0, 0xFFFF), argRef | 2, VM_FAST_NONE},      // self, built-in id
        {Word(0xC0, V, 0, 0xFFFF), argRef | X, VM_FAST_PUSH_SELF},
        {Word(0xC0, V, 0, 0xFFF9), argRef | X, VM_FAST_PUSH_LOCAL},
        {Word(0xC0, V, 0, 0xFFF9), 0x20000000u | X, VM_FAST_PUSH_LOCAL_ITEM},
        {Word(0xC0, V, 0, 0xFFF9), 0x30000000u | X, VM_FAST_NONE}, // local item for writing
        {Word(0xC0, V, 0, 0xFFF9), 0x00000000u | X, VM_FAST_NONE}, // scope on the stack
        {Word(0xC0, V, 0, 0xFFF9), 0xB0000000u | X, VM_FAST_NONE}, // local for writing
        {Word(0xC1, V, 0, 0xFFF9), uint32_t(X), VM_FAST_PUSH_LOCAL},
        {Word(0xC1, I, 0, 0xFFF9), uint32_t(X), VM_FAST_NONE},
        {Word(0x45, V, V, 0xFFF9), argRef | X, VM_FAST_POP_LOCAL},
        {Word(0x45, V, V, 0xFFF9), 0x20000000u | X, VM_FAST_POP_LOCAL_ITEM},
        {Word(0x45, V, I, 0xFFF9), 0x20000000u | X, VM_FAST_NONE}, // int32 value
        {Word(0x45, V, I, 0xFFF9), argRef | X, VM_FAST_NONE},      // int32 value
        {Word(0x45, V, V, 0xFFF8), argRef | X, VM_FAST_NONE},      // other
        {Word(0xC0, V, 0, 0xFFF1), argRef | 2, VM_FAST_PUSH_ARGUMENT},
        {Word(0xC0, V, 0, 0xFFF1), 0x20000000u | 2, VM_FAST_NONE}, // argument[i]
        {Word(0xC0, I, 0, 0xFFF1), argRef | 2, VM_FAST_PUSH_4},    // not a variable
        {Word(0xC0, V, 0, 0xFFFE), argRef | X, VM_FAST_NONE},      // other
        {Word(0xC0, V, 0, 0xFFFF), 0x20000000u | X, VM_FAST_PUSH_SELF_ITEM},
        {Word(0xC0, V, 0, 0xFFFF), 0x20000000u | 2, VM_FAST_NONE}, // indexed built-in id
        {Word(0xC0, V, 0, 0xFFFF), 0x30000000u | X, VM_FAST_NONE}, // indexed for writing
        {Word(0xC0, V, 0, 0xFFFF), 0x00000000u | X, VM_FAST_NONE}, // scope on the stack
        {Word(0xC0, V, 0, 0xFFFF), 0xB0000000u | X, VM_FAST_NONE}, // for writing
        {Word(0x45, V, V, 0xFFFF), argRef | X, VM_FAST_POP_SELF},
        {Word(0x45, V, V, 0xFFFF), argRef | 2, VM_FAST_NONE},      // built-in id
        {Word(0x45, V, I, 0xFFFF), argRef | X, VM_FAST_NONE},      // int32 value
        {Word(0x45, V, V, 0xFFFF), 0x20000000u | X, VM_FAST_NONE}, // indexed value
        {Word(0x45, I, I, 0xFFFF), 0x20000000u | X, VM_FAST_POP_SELF_ITEM},
        {Word(0x45, I, D, 0xFFFF), 0x20000000u | X, VM_FAST_POP_SELF_ITEM},
        {Word(0x45, I, V, 0xFFFF), 0x20000000u | X, VM_FAST_NONE}, // value with references
        {Word(0x45, I, I, 0xFFFE), 0x20000000u | X, VM_FAST_NONE}, // other
        {Word(0x45, I, I, 0xFFFF), 0xA0000000u | X, VM_FAST_NONE}, // no index
        {Word(0x45, V, V, 0xFFFF), 0xE0000000u | X, VM_FAST_NONE}, // scope + 100000
        {Word(0xC0, V), 0x80000000u | X, VM_FAST_PUSH_FIELD},
        {Word(0xC0, V), 0x80000000u | 3, VM_FAST_PUSH_FIELD}, // a field named like a built-in
        {Word(0xC0, V), 0x90000000u | X, VM_FAST_NONE},       // for writing
        {Word(0xC0, V), 0x00000000u | X, VM_FAST_NONE},       // indexed
        {Word(0x45, V, V), 0x80000000u | X, VM_FAST_POP_FIELD},
        {Word(0x45, V, V), 0xC0000000u | X, VM_FAST_NONE}, // scope + 100000
        {Word(0x45, V, I), 0x80000000u | X, VM_FAST_NONE}, // int32 value
        {Word(0x86, I), 0, VM_FAST_DUP_4},
        {Word(0x86, I, 0, 1), 0, VM_FAST_NONE}, // two slots
        {Word(0x86, V), 0, VM_FAST_NONE},
        {Word(0x9E, D), 0, VM_FAST_POPZ_8},
        {Word(0x9E, V), 0, VM_FAST_POPZ_V},
        {Word(0x9E, 6), 0, VM_FAST_NONE}, // a string slot
        {Word(0xD9, I, 0, 1), 100000, VM_FAST_CALL_SCRIPT},
        {Word(0xD9, I, 0, 1), 5, VM_FAST_CALL_BUILTIN},
        {Word(0xD9, I, 0, 1), 499999, VM_FAST_NONE}, // the script id on the stack
        {Word(0x9C, V), 0, VM_FAST_RET_V},
        {Word(0x9C, I), 0, VM_FAST_NONE},
        {Word(0x9D, 9), 0, VM_FAST_EXIT},
        {Word(0x99, V, 0, 1), 0, VM_FAST_CALL_METHOD},
        {Word(0x99, I, 0, 1), 100000, VM_FAST_NONE}, // call.i without its operand flag
        {Word(0x0C, I, I), 0, VM_FAST_ADD_II},
        {Word(0x0C, I, I, 0x100), 0, VM_FAST_NONE}, // the language's add
        {Word(0x0C, I, V), 0, VM_FAST_ADD_VI},
        {Word(0x0C, V, I), 0, VM_FAST_NONE},
        {Set(I, I, 1), 0, VM_FAST_SET_II},
        {Set(I, I, 7), 0, VM_FAST_NONE},
        {Set(I, I, 0), 0, VM_FAST_NONE},
        {Word(0x07, I, V), 0, VM_FAST_CONV_IV},
        {Word(0x07, I, V, 0x100), 0, VM_FAST_NONE},
        {Word(0x07, V, I), 0, VM_FAST_CONV_VI},
        {Word(0x07, V, D), 0, VM_FAST_CONV_VD},
        {Word(0x07, V, D, 0x200), 0, VM_FAST_NONE}, // to a number by the language's rules
        {Word(0x07, V, L), 0, VM_FAST_NONE},
        {Word(0x08, V, V), 0, VM_FAST_MUL_VV},
        {Word(0x08, I, V), 0, VM_FAST_MUL_VI},
        {Word(0x08, D, V), 0, VM_FAST_ARITH_VD},
        {Word(0x08, D, V, 0x100), 0, VM_FAST_NONE},
        {Word(0x08, I, I), 0, VM_FAST_NONE},
        {Word(0x0C, D, V), 0, VM_FAST_ARITH_VD},
        {Word(0x0D, D, V), 0, VM_FAST_ARITH_VD},
        {Word(0x0D, V, D), 0, VM_FAST_NONE},
        {0xB6000001u, 0, VM_FAST_B},
        {0xFFFF0000u, 0, VM_FAST_NONE},
    };
    // The trace prints the word and the operand in hexadecimal, since a failing case is found in
    // the table by those two numbers and has no name of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " " << c.operand);
        // The selector reads the operand through a pointer, as it would from the word after an
        // instruction in a code. The case's own field serves as that next word, so no program has
        // to be assembled.
        EXPECT_EQ(VM_SelectFastOp(c.word, &c.operand), c.op);
    }
}

// Each program computes with typed stack slots and pops the result into self variables, where the
// two loops can be compared. The inputs sit at the edges of the inline arithmetic: INT32_MAX + 1
// has to come out as INT32_MIN, infinity minus infinity as a NaN, and 3e10 has to convert to int32
// as the handler does it. The int64 programs cover the way out of an inline form, where the
// operand types in the word fit but the kind of the value does not.
TEST_F(VMFastLoop, TypedArithmeticMatchesTheHandlers)
{
    struct Case {
        const char* name;
        // The programs lack their final exit, which the loop below adds. A program that reads
        // self.z gets an int64 from it.
        Asm program;
    } cases[] = {
        {"int32 add wraps", Asm().PushInt(INT32_MAX).PushI(1).Add(Word(0x0C, I, I)).PopIVar(-1, X, I)},
        {"int32 sub wraps", Asm().PushInt(INT32_MIN).PushI(1).Add(Word(0x0D, I, I)).PopIVar(-1, X, I)},
        {"double add", Asm().PushD(0.1).PushD(0.2).Add(Word(0x0C, D, D)).PopIVar(-1, X, D)},
        {"double sub of infinities", Asm().PushD(INFINITY).PushD(INFINITY).Add(Word(0x0D, D, D)).PopIVar(-1, X, D)},
        {"number values", Asm().PushInt(7).ConvIV().PushInt(-2).ConvIV().Add(Word(0x0D, V, V)).PopVar(-1, X)},
        {"number value and int32",
         Asm().PushInt(7).ConvIV().PushI(3).Add(Word(0x0C, I, V)).PushI(1).Add(Word(0x0D, I, V)).PopVar(-1, X)},
        {"int64 value and int32 take the handler", Asm().PushVar(-1, Z).PushI(3).Add(Word(0x0C, I, V)).PopVar(-1, X)},
        {"int64 values take the handler", Asm().PushVar(-1, Z).PushVar(-1, Z).Add(Word(0x0D, V, V)).PopVar(-1, X)},
        {"number values multiplied",
         Asm().PushInt(7).ConvIV().PushInt(-3).ConvIV().Add(Word(0x08, V, V)).PopVar(-1, X)},
        {"number value times int32", Asm().PushInt(7).ConvIV().PushI(-3).Add(Word(0x08, I, V)).PopVar(-1, X)},
        {"int64 value times int32 takes the handler",
         Asm().PushVar(-1, Z).PushI(3).Add(Word(0x08, I, V)).PopVar(-1, X)},
        {"number value and double", Asm()
                                        .PushInt(7)
                                        .ConvIV()
                                        .PushD(0.5)
                                        .Add(Word(0x08, D, V))
                                        .PushD(0.25)
                                        .Add(Word(0x0C, D, V))
                                        .PushD(8)
                                        .Add(Word(0x0D, D, V))
                                        .PopVar(-1, X)},
        {"int64 value and double take the handler", Asm()
                                                        .PushVar(-1, Z)
                                                        .PushD(0.5)
                                                        .Add(Word(0x08, D, V))
                                                        .PushVar(-1, Z)
                                                        .PushD(2)
                                                        .Add(Word(0x0C, D, V))
                                                        .Add(Word(0x0C, V, V))
                                                        .PopVar(-1, X)},
        {"number value to int32", Asm().PushD(-7.9).Add(Word(0x07, D, V)).Add(Word(0x07, V, I)).PopIVar(-1, X, I)},
        {"number value past int32 to int32",
         Asm().PushD(3e10).Add(Word(0x07, D, V)).Add(Word(0x07, V, I)).PopIVar(-1, X, I)},
        {"NaN value to int32", Asm().PushD(Nan()).Add(Word(0x07, D, V)).Add(Word(0x07, V, I)).PopIVar(-1, X, I)},
        {"bool value to int32 and double", Asm()
                                               .PushBool(1)
                                               .Add(Word(0x07, B, V))
                                               .Dup(V, 0)
                                               .Add(Word(0x07, V, I))
                                               .PopIVar(-1, X, I)
                                               .Add(Word(0x07, V, D))
                                               .PopIVar(-1, Y, D)},
        {"number value to double", Asm().PushD(2.75).Add(Word(0x07, D, V)).Add(Word(0x07, V, D)).PopIVar(-1, X, D)},
        {"int64 value to int32 and double take the handler", Asm()
                                                                 .PushVar(-1, Z)
                                                                 .Add(Word(0x07, V, I))
                                                                 .PopIVar(-1, X, I)
                                                                 .PushVar(-1, Z)
                                                                 .Add(Word(0x07, V, D))
                                                                 .PopIVar(-1, Y, D)},
        {"constants, dup and popz",
         Asm().PushL(-5).Dup(L, 0).Popz(L).PopIVar(-1, X, L).PushInt(9).Dup(I, 0).Popz(I).PopIVar(-1, Y, I)},
    };
    // z is an int64 with the value 40 in every case, so an operand read from it has a kind that
    // the number forms must refuse. In the program that mixes it with doubles, 40 * 0.5 and 40 + 2
    // give 20 and 42, and their sum is 62.
    m_z = Int64Value(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exit adds a word to the program it is called on, and the table is const here, so the
        // exit goes onto a copy.
        Asm a = c.program;
        ExpectSameInBothLoops(a.Exit());
    }
}

// Each pair of operands is compared with each of the six kinds, as the result of one kind doesn't
// follow from another's. A NaN shows why: "less" and "greater or equal" are not each other's
// opposite for it, so an inline form that negated one to get the other would pass with plain
// numbers and fail here. The doubles 1.0 and 1.000001 lie close enough for a tolerant comparison
// and an exact one to disagree.
TEST_F(VMFastLoop, ComparisonsMatchTheHandlersForEveryKind)
{
    struct Pair {
        const char* name;
        Asm operands; // left, then right
        // These two types go into the comparison word and must describe what the operands program
        // leaves on the stack: right is the slot on top, left the one below. A wrong type would
        // make the comparison take slots of another size.
        uint32_t right;
        uint32_t left;
    } pairs[] = {
        {"equal int32", Asm().PushI(3).PushI(3), I, I},
        {"int32 extremes", Asm().PushInt(INT32_MIN).PushInt(INT32_MAX), I, I},
        {"doubles within epsilon", Asm().PushD(1.0).PushD(1.000001), D, D},
        {"doubles apart", Asm().PushD(2.0).PushD(1.0), D, D},
        {"NaN double", Asm().PushD(Nan()).PushD(1.0), D, D},
        {"NaN doubles", Asm().PushD(Nan()).PushD(Nan()), D, D},
        {"number values", Asm().PushInt(1).ConvIV().PushInt(2).ConvIV(), V, V},
        {"int64 values", Asm().PushVar(-1, Z).PushVar(-1, Z), V, V},
        {"number value and int32", Asm().PushInt(5).ConvIV().PushI(5), I, V},
        {"int64 value and int32", Asm().PushVar(-1, Z).PushI(40), I, V},
    };
    m_z = Int64Value(40);
    for (const Pair& p : pairs) {
        // Kinds 1 to 6 are the whole valid range.
        for (uint32_t kind = 1; kind <= 6; ++kind) {
            SCOPED_TRACE(testing::Message() << p.name << " kind " << kind);
            Asm a = p.operands;
            // The comparison leaves a bool slot, so it is popped as type B. The pairs are shared
            // by the six kinds, hence the copy made for each before the comparison is added.
            a.Add(Set(p.right, p.left, kind)).PopIVar(-1, X, B);
            ExpectSameInBothLoops(a.Exit());
        }
    }
}

TEST_F(VMFastLoop, BranchesLoopsAndBadTargetsMatchTheHandlers)
{
    // x = 0; for (i = 0; i < 100; i++) x += 1
    Asm loop;
    // The counter stays on the stack for the whole loop while x lives in self. Nothing in the body
    // may leave a slot above the counter, or the dup at the top would copy the wrong one on the
    // next round.
    loop.PushInt(0).ConvIV().PopVar(-1, X).PushI(0);
    const int32_t top = loop.Here();
    loop.Dup(I, 0).PushI(100).Add(Set(I, I, 1));
    // The distance to the exit is not known yet. BranchForward gives back a handle to the
    // unfinished branch, and Patch later points it at the word that is next when Patch is called.
    const int32_t exit = loop.BranchForward(0xB8);
    loop.PushVar(-1, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-1, X);
    // A branch counts words from its own position. Since C++17 the calls chained before Branch are
    // evaluated before its arguments, so Here() already gives the word of the branch itself. The
    // loop's top is word 6 and this branch is word 18, which gives an offset of -12. Computing the
    // offset ahead of the chain would make it two words wrong.
    loop.PushI(1).Add(Word(0x0C, I, I)).Branch(0xB6, top - loop.Here());
    loop.Patch(exit);
    // The test works on a copy of the counter, so the counter itself is still on the stack when
    // the loop is left and has to be dropped.
    loop.Popz(I);
    ExpectSameInBothLoops(loop.Exit());
    EXPECT_EQ(m_last.cells[0].val, 100);

    struct Case {
        const char* name;
        // Bad targets are compared as well as good ones: a branch that leaves the code or lands
        // between instructions must have the same outcome in both loops. In "inside an
        // instruction" the bf is word 1 and goes to word 3, the operand of the 32-bit push at word
        // 2. In "to the end of the code" the branch is word 3 and the exit added below is word 4,
        // so +2 lands just past the last word.
        Asm program;
    } cases[] = {
        {"bt on zero falls through", Asm().PushI(7).PushI(0).Branch(0xB7, 3).PopIVar(-1, X, I)},
        {"bf on one falls through", Asm().PushI(7).PushI(1).Branch(0xB8, 3).PopIVar(-1, X, I)},
        {"past the end", Asm().Branch(0xB6, 100).PushI(1).PopIVar(-1, X, I)},
        {"before the start", Asm().PushI(1).Branch(0xB7, -5).PushI(1).PopIVar(-1, X, I)},
        {"inside an instruction", Asm().PushI(0).Branch(0xB8, 2).PushInt(77).PopIVar(-1, X, I)},
        {"to the end of the code", Asm().PushI(1).PopIVar(-1, Y, I).Branch(0xB6, 2)},
    };
    // The exit is added to the table's own program, which works because each program runs once.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameInBothLoops(c.program.Exit());
    }
}

// A counter kept on the stack as an int32: its test (dup.i, push c, set.i.i, bf/bt) and its step
// (push c, add.i.i, b) each run as one form, with the handlers' results, wrapping included.
TEST_F(VMFastLoop, ACounterOnTheStackMatchesTheHandlers)
{
    // Each program counts its rounds in self.x and leaves the final counter in self.y, so both a
    // wrong test and a wrong step show. From 50 in steps of -3 while at least -7, the counter
    // reaches -7 after 19 steps, still passes the test there, and ends at -10 after 20 rounds.
    // From 2147483645 it takes five steps to -2147483646, passing from the largest int32 to the
    // smallest on the third.
    struct Case {
        const char* name;
        int32_t start;
        int32_t bound;
        uint32_t kind; // comparison kind of the test
        // The sense of the branch belongs with the kind of the test: 0xB8 leaves the loop when the
        // comparison is false, 0xB7 when it is true. "Until equal" therefore uses 0xB7, and the
        // others name the condition for going on.
        uint32_t branch;
        int32_t step;
        // The two pushes leave the same int32 but differ in length: the wide one takes a word for
        // its operand. The step's form has to find the add and the branch at the right distance in
        // both.
        bool wideStep; // push.i in place of pushi.e
    } cases[] = {
        {"up while below", 0, 100, 1, 0xB8, 1, false},
        {"down while above, a wide step", 50, -7, 5, 0xB8, -3, true},
        {"until equal, bt", 3, 30, 3, 0xB7, 3, false},
        {"wrapping past the largest int32", 2147483645, -2147483646, 4, 0xB8, 1, true},
        {"a test that fails at once", 9, 9, 1, 0xB8, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushInt(0).ConvIV().PopVar(-1, X).PushInt(c.start);
        const int32_t top = a.Here();
        a.Dup(I, 0).PushInt(c.bound).Add(Set(I, I, c.kind));
        const int32_t exit = a.BranchForward(c.branch);
        a.PushVar(-1, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-1, X);
        // The word where the step starts is kept for the look into the form table below. It
        // differs between the cases, because the start of the program is the same but the bound is
        // followed by bodies of other lengths once the step is wide.
        const int32_t step = a.Here();
        if (c.wideStep)
            a.PushInt(c.step);
        else
            a.PushI(c.step);
        // Here() is evaluated after the add has been appended, so it is the position of the branch
        // itself.
        a.Add(Word(0x0C, I, I)).Branch(0xB6, top - a.Here());
        a.Patch(exit);
        // The counter is popped into y in place of being dropped, which makes the value it had on
        // leaving the loop part of the comparison.
        a.PopIVar(-1, Y, I);
        ExpectSameInBothLoops(a.Exit());
        // Equal results alone would also come from a loop that fell back to the handlers
        // throughout. The code is therefore built once more and prepared, and its form table,
        // which has an entry for each word, must show the two fused forms at the start of the test
        // and of the step.
        CCode* code = Code(a, "zvl_Counter", 0);
        code->bytecode->Prepare();
        EXPECT_EQ(code->bytecode->fastOpTable[top], VM_FAST_TOP_COMPARE_BRANCH);
        EXPECT_EQ(code->bytecode->fastOpTable[step], VM_FAST_TOP_ADD_JUMP);
    }
    // m_last still holds the last case, where 9 < 9 fails before the first round: x was never
    // increased and the counter is still 9.
    EXPECT_EQ(RValue_ToReal(&m_last.cells[0]), 0);
    EXPECT_EQ(RValue_ToReal(&m_last.cells[1]), 9);
}

// push.v argscope.#k gets the argument forms: compared with a constant and branched on,
// combined with a constant, returned; an argument that is no number runs the push alone.
TEST_F(VMFastLoop, ArgscopeArgumentFormsMatchTheHandlers)
{
    // fib(n) through argscope.#0
    const auto argument = [](Asm& a) -> Asm& { return a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u); };
    // The script is assembled with calls to 100000, that is to script 0, before it is registered.
    // It recurses into itself just when it gets index 0, which the assertion on Script's result
    // makes sure of.
    Asm body;
    argument(body).PushI(2).Add(Set(I, V, 1));
    const int32_t recurse = body.BranchForward(0xB8);
    argument(body).Ret(V);
    body.Patch(recurse);
    argument(body).PushI(1).Add(Word(0x0D, I, V)).CallI(100000, 1);
    argument(body).PushI(2).Add(Word(0x0D, I, V)).CallI(100000, 1);
    body.Add(Word(0x0C, V, V)).Ret(V);
    ASSERT_EQ(Script(body, "zvl_Script_fibArgscope", 1), 0);
    RValue text = Undefined();
    KKSetString(&text, "1");
    struct Case {
        const char* name;
        RValue n;
        double expected; // NaN: only the same as the handlers
    } cases[] = {
        {"number", Number(12), 144}, {"fraction", Number(4.5), 5.5}, {"string takes the handlers", text, Nan()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue_Copy(&m_z, &c.n);
        ExpectSameInBothLoops(Asm().PushVar(-1, Z).CallI(100000, 1).PopVar(-1, X).Exit());
        // This is false for a NaN alone, which marks the case without an expected number.
        if (c.expected == c.expected) {
            EXPECT_EQ(RValue_ToReal(&m_last.cells[0]), c.expected);
        }
    }
    RValue_Free(&text);
    RValue_Free(&m_z);
    // The value is freed and then overwritten with undefined, so that whatever clears m_z later
    // finds no reference that has already been given up.
    m_z = Undefined();
    CCode* code = Code(body, "zvl_FusedArgscope", 1);
    code->bytecode->Prepare();
    const uint8_t* ops = code->bytecode->fastOpTable;
    // The three argument reads start at words 0, 5 and 8. The test takes four instructions in five
    // words, since the push has an operand word; the read and its return take the next three; and
    // the first recursive call's argument follows at word 8.
    EXPECT_EQ(ops[0], VM_FAST_ARGUMENT_COMPARE_BRANCH);
    EXPECT_EQ(ops[5], VM_FAST_ARGUMENT_RETURN);
    EXPECT_EQ(ops[8], VM_FAST_ARGUMENT_ARITH_CALL);
}

// A quick return goes on after its call, whatever follows it: a fused form, a plain instruction, a
// popz.v that drops the result (a number at once, a string through popz.v's handler, which lets
// it go), or nothing (the calling script then runs off its end and gives 0).
TEST_F(VMFastLoop, AReturnGoesOnAfterItsCallWhateverFollows)
{
    // Script gives back the index of the new script, and a call names it as 100000 plus that
    // index. The indices are kept in variables because every caller below needs its callee's
    // number while it is being assembled.
    const int32_t five = Script(Asm().PushI(5).ConvIV().Ret(V), "zvl_Script_five");
    const int32_t giveY = Script(Asm().PushVar(-1, Y).Ret(V), "zvl_Script_giveY");
    // The call's result is dropped and a fresh 3 returned. If the dropped value stayed on the
    // stack or the 3 were lost, the caller would no longer give 3.
    const auto dropped = [](int32_t script) {
        return Asm().CallI(100000 + script, 0).Popz(V).PushI(3).ConvIV().Ret(V);
    };
    const struct {
        const char* name;
        Asm caller;
        // Both sums come to 7 but join the call's 5 with the 2 on different sides: in the fused
        // form the 2 is already on the stack when the callee returns, in the plain one it is
        // pushed afterwards.
        double expected;
    } cases[] = {
        {"a fused form", Asm().PushI(2).ConvIV().CallI(100000 + five, 0).Add(Word(0x0C, V, V)).Ret(V), 7},
        {"a plain push", Asm().CallI(100000 + five, 0).PushI(2).Add(Word(0x0C, I, V)).Ret(V), 7},
        {"its own return", Asm().CallI(100000 + five, 0).Ret(V), 5},
        {"a popz.v of a number", dropped(five), 3},
        {"a popz.v of a string", dropped(giveY), 3},
        {"the end of the code", Asm().CallI(100000 + five, 0), 0},
    };
    RValue text = Undefined();
    KKSetString(&text, "given");
    // The reference is taken before the count is read, so the count kept next already includes
    // m_y. A copy that a run fails to let go would raise the number above the expected one and
    // show in the case that caused it.
    RValue_Copy(&m_y, &text);
    const uint32_t held = text.pRefString->m_refCount;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new caller is registered for every case. Its first call then finds unprepared code
        // each time, and the second call of the same program finds it prepared.
        const int32_t caller = Script(c.caller, "zvl_Script_caller");
        // Twice: the first call prepares the caller, the second enters it the quick way.
        ExpectSameInBothLoops(Asm().CallI(100000 + caller, 0).Popz(V).CallI(100000 + caller, 0).PopVar(-1, X).Exit());
        EXPECT_TRUE(m_last.fatals.empty());
        EXPECT_EQ(RValue_ToReal(&m_last.cells[0]), c.expected);
        // Only self.y's copy, which each run starts with, holds the string beyond this test's two.
        EXPECT_EQ(text.pRefString->m_refCount, held + 1);
    }
    RValue_SetUndefined(&m_y);
    RValue_Free(&text);
}

// A local's push followed by a call or a fused form goes on into it; a value that is not plain (a
// struct) takes the push's own form. Two pushes before a call: x + x through a script.
TEST_F(VMFastLoop, ALocalsPushGoesOnIntoTheFormAfterIt)
{
    const auto argument = [](Asm& a, uint32_t k) -> Asm& {
        return a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u | k);
    };
    // The script adds its two arguments. Called with the same local twice it gives 2 * x, or the
    // text joined to itself for a string.
    Asm sum;
    argument(argument(sum, 0), 1).Add(Word(0x0C, V, V)).Ret(V);
    const int32_t add = Script(sum, "zvl_Script_sum", 2);
    // x = z; self.x = add(x, x), twice (the second call enters the script the quick way)
    Asm a;
    a.PushVar(-1, Z).PopVar(-7, X);
    // The first local push of the calls is word 4, after the two-word read of z and the two-word
    // store into the local. The second push follows at word 6, and both entries of the form table
    // are checked at the end.
    const int32_t first = a.Here();
    for (int32_t call = 0; call < 2; ++call)
        a.PushLocal(X).PushLocal(X).CallI(100000 + add, 2).PopVar(-1, X);
    ValueKinds kinds("ab");
    const struct {
        const char* name;
        RValue z;
    } cases[] = {{"number", Number(4)}, {"string", kinds.text}, {"undefined", Undefined()}, {"struct", kinds.object}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue_Copy(&m_z, &c.z);
        // Exit goes onto a copy, since the same program is run for every value and once more for
        // the table.
        ExpectSameInBothLoops(Asm(a).Exit());
    }
    // The loop above compares the two loops with each other; these runs pin the results down. 4 +
    // 4 gives 8, and "ab" joined to itself gives "abab". Without them both loops could be wrong in
    // the same way and still agree.
    RValue_Copy(&m_z, &cases[0].z);
    ExpectSameInBothLoops(Asm(a).Exit());
    EXPECT_EQ(m_last.cells[0].val, 8);
    RValue_Copy(&m_z, &kinds.text);
    ExpectSameInBothLoops(Asm(a).Exit());
    EXPECT_EQ(m_last.cellTexts[0], "abab");
    RValue_SetUndefined(&m_z);
    CCode* code = Code(Asm(a).Exit(), "zvl_PushOn");
    code->bytecode->Prepare();
    EXPECT_EQ(code->bytecode->fastOpTable[first], VM_FAST_LOCAL_PUSH_ON);
    EXPECT_EQ(code->bytecode->fastOpTable[first + 2], VM_FAST_LOCAL_PUSH_ON);
}

// An argument's arithmetic pushed as a script call's last argument goes straight into the call: a
// recursion deep enough that the stack grows on the way down, and a call with two arguments.
TEST_F(VMFastLoop, ArgumentArithmeticGoesIntoTheScriptCallAfterIt)
{
    const auto argument = [](Asm& a, uint32_t k) -> Asm& {
        return a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u | k);
    };
    // depth(n): if (n < 1) return 0; return depth(n - 1) + 1
    const int32_t depth = g_ScriptCount;
    Asm body;
    argument(body, 0).PushI(1).Add(Set(I, V, 1));
    const int32_t recurse = body.BranchForward(0xB8);
    // The base case returns a value slot, as ret.v takes one: the int32 0 is converted first.
    body.PushI(0).ConvIV().Ret(V);
    body.Patch(recurse);
    argument(body, 0).PushI(1).Add(Word(0x0D, I, V)).CallI(100000 + depth, 1);
    body.PushI(1).Add(Word(0x0C, I, V)).Ret(V);
    ASSERT_EQ(Script(body, "zvl_Script_depth", 1), depth);
    // difference(a, b): return a - b
    Asm minus;
    argument(argument(minus, 0), 1).Add(Word(0x0D, V, V)).Ret(V);
    const int32_t difference = Script(minus, "zvl_Script_difference", 2);
    Asm twoArguments;
    // argument1 is pushed first and argument0 last, so the fused arithmetic starts at word 2 and
    // feeds the last argument of the call. The other argument is already on the stack at that
    // point, and the fused form has to leave it where the callee expects it.
    argument(argument(twoArguments, 1), 0)
        .PushI(1)
        .Add(Word(0x0D, I, V))
        .CallI(100000 + difference, 2)
        .PopVar(-1, X)
        .Exit();
    const struct {
        const char* name;
        Asm program;
        std::vector<RValue> args;
        double expected;
        const Asm* fused; // the code whose word `at` starts the form
        int32_t at;
    } cases[] = {
        {"30000 levels", Asm().PushVar(-1, Z).CallI(100000 + depth, 1).PopVar(-1, X).Exit(), {}, 30000, &body, 8},
        // argument0 is the value pushed last: (10 - 1) - 4
        {"the last of two arguments", twoArguments, {Number(10), Number(4)}, 5, &twoArguments, 2},
    };
    // Each level subtracts 1 until the number is below 1, and each return adds 1, so 30000 comes
    // back as 30000. A level whose data was lost while the stack grew would change the sum or end
    // in an error.
    m_z = Number(30000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameInBothLoops(c.program, c.args);
        EXPECT_TRUE(m_last.fatals.empty());
        EXPECT_EQ(RValue_ToReal(&m_last.cells[0]), c.expected);
        CCode* code = Code(*c.fused, "zvl_ArithCall", 2);
        code->bytecode->Prepare();
        // The word to look at depends on the program: 8 in the recursive script, after a test of
        // five words and a base case of three, and 2 in the program with two arguments, after the
        // first argument's push.
        EXPECT_EQ(code->bytecode->fastOpTable[c.at], VM_FAST_ARGUMENT_ARITH_CALL);
    }
    m_z = Undefined();
}

// A call of one argument that its own form pushed, into a script whose first form tests its first
// argument, hands the callee that number; when the test goes on to returning the number, the number
// is the call's result without a level. The outcome matches the handlers' below the bound, at it,
// above it, for a NaN (which the callee's instructions decide one by one), for a call whose result
// is dropped and for a callee that returns something else. A call of two arguments, or a callee
// that tests another argument, reads it from the level.
TEST_F(VMFastLoop, ACalleeTestingItsArgumentTakesTheNumberItsCallPushed)
{
    const auto argument = [](Asm& a, uint32_t k) -> Asm& {
        return a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u | k);
    };
    // A returned constant is the counterpart to returning the argument: the callee's test is the
    // same, but the result can't be taken from the number that the call handed over.
    const auto constant = [](Asm& a, int16_t value) -> Asm& { return a.PushI(value).ConvIV().Ret(V); };
    // tests(...): if (argument k < 1) return argument k (or 10); return 20, the test's branch taken
    // (bt) or not (bf) on the way to the first return
    const auto tester = [&](uint32_t k, uint32_t declared, uint32_t branch, bool returnsArgument, const char* name) {
        // The body is a test followed by two returns. With bf the code right after the branch runs
        // when the argument is below 1, and with bt it runs when it is not, so the two returns
        // change places with the branch. The result of the script is the same for both layouts;
        // what differs is whether the number is returned on the taken or on the untaken side.
        Asm body;
        argument(body, k).PushI(1).Add(Set(I, V, 1));
        const int32_t jump = body.BranchForward(branch);
        const auto below = [&] {
            if (returnsArgument)
                argument(body, k).Ret(V);
            else
                constant(body, 10);
        };
        if (branch == 0xB8)
            below();
        else
            constant(body, 20);
        body.Patch(jump);
        if (branch == 0xB8)
            constant(body, 20);
        else
            below();
        return Script(body, name, declared);
    };
    const int32_t whenNotTaken = tester(0, 1, 0xB8, true, "zvl_Script_returnsWhenNotTaken");
    const int32_t whenTaken = tester(0, 1, 0xB7, true, "zvl_Script_returnsWhenTaken");
    const int32_t returnsTen = tester(0, 1, 0xB8, false, "zvl_Script_returnsTen");
    const int32_t second = tester(1, 2, 0xB8, true, "zvl_Script_testsSecond");
    // calls(argument0[, argument1]): script(argument0 - 1[, argument1]); return script(argument0 - 1
    // [, argument1]), argument0 the value pushed last, the first result dropped; y and x get what
    // two calls of it give: the first learns its callees, the second enters them as it learned
    const auto caller = [&](int32_t script, int32_t argc, const char* name) {
        // The caller has two call sites with the same callee and argument. The first drops the
        // result, the second returns it, so one run of the script covers both things that can
        // happen to the result of a call.
        Asm body;
        for (const bool last : {false, true}) {
            if (argc == 2)
                argument(body, 1);
            argument(body, 0).PushI(1).Add(Word(0x0D, I, V)).CallI(100000 + script, argc);
            if (last)
                body.Ret(V);
            else
                body.Popz(V);
        }
        const int32_t calls = Script(body, name, uint32_t(argc));
        Asm a;
        // The caller runs twice in one program and stores into y, then into x. Both cells must get
        // the same number, whether the call sites have just met their callee or already know it.
        for (const int32_t cell : {Y, X}) {
            if (argc == 2)
                argument(a, 1);
            argument(a, 0).CallI(100000 + calls, argc).PopVar(-1, cell);
        }
        return std::make_pair(calls, a.Exit());
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        int32_t script;
        int32_t argc;
        double n;
        double expected;
        // The number is handed over when the call passes one argument and the callee tests its
        // first. Two arguments rule it out, and so does a callee that tests argument1, which is
        // why the last two cases expect false.
        bool given;              // the call hands its number to the callee's test
        uint8_t returnsArgument; // the callee's test record's
    } cases[] = {
        {"below the bound", whenNotTaken, 1, 1.5, 0.5, true, VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN},
        {"at the bound", whenNotTaken, 1, 2, 20, true, VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN},
        {"above the bound", whenNotTaken, 1, 9, 20, true, VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN},
        {"a NaN", whenNotTaken, 1, nan, nan, true, VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN},
        {"returned when taken", whenTaken, 1, -3, -4, true, VM_RETURNS_ARGUMENT_WHEN_TAKEN},
        {"not taken past the return", whenTaken, 1, 9, 20, true, VM_RETURNS_ARGUMENT_WHEN_TAKEN},
        {"a constant returned", returnsTen, 1, 1.5, 10, true, VM_RETURNS_ARGUMENT_NEVER},
        {"two arguments", whenNotTaken, 2, 1.5, 0.5, false, VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN},
        {"another argument tested", second, 2, 9, 0.5, false, VM_RETURNS_ARGUMENT_WHEN_NOT_TAKEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [calls, program] = caller(c.script, c.argc, "zvl_Script_calls");
        // Two arguments are prepared for every case, and the runs take the first argc of them.
        const std::vector<RValue> args = {Number(c.n), Number(0.5)};
        ExpectSameInBothLoops(program, std::vector<RValue>(args.begin(), args.begin() + c.argc));
        EXPECT_TRUE(m_last.fatals.empty());
        // A NaN is unequal to itself, so the fixed expectation is skipped for it and the
        // comparison of the two loops has to do.
        if (!std::isnan(c.expected)) {
            EXPECT_EQ(RValue_ToReal(&m_last.cells[0]), c.expected);
            EXPECT_EQ(RValue_ToReal(&m_last.cells[1]), c.expected);
        }
        // A dropped result leaves nothing on the stack: the run ends without one, the second run
        // too, where the call enters its callee as the first learned.
        Asm dropping;
        if (c.argc == 2)
            argument(dropping, 1);
        argument(dropping, 0).PushI(1).Add(Word(0x0D, I, V)).CallI(100000 + c.script, c.argc).Popz(V).Exit();
        CCode* drops = Code(dropping, "zvl_Drops", uint32_t(c.argc));
        // A leftover slot would be taken for the run's result. The same code object is run twice,
        // so the second run starts with whatever its call site recorded in the first.
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(RValue_Kind(RunIn(drops, false, c.argc, args.data()).result), KIND_UNDEFINED);
        const VMBuffer* callsCode = ScriptAt(calls)->m_pCode->bytecode;
        // Positions in the fused table are given in bytes, those in the form table in words. With
        // two arguments the arithmetic starts after one push of two words, at byte 8 and word 2.
        const int32_t form = c.argc == 2 ? 8 : 0;
        ASSERT_EQ(callsCode->fastOpTable[form / 4], VM_FAST_ARGUMENT_ARITH_CALL);
        // The fused arithmetic and its call use two records in a row: the one found by position
        // belongs to the arithmetic, and the next one to the call. The flag about the callee's
        // test is kept in the second.
        const VMFusedSite& call = (&VM_FusedSiteAt(callsCode->fusedTable, form))[1];
        EXPECT_EQ(call.calleeTestsArgument, c.given);
        const VMBuffer* callee = ScriptAt(c.script)->m_pCode->bytecode;
        ASSERT_EQ(callee->fastOpTable[0], VM_FAST_ARGUMENT_COMPARE_BRANCH);
        EXPECT_EQ(VM_FusedSiteAt(callee->fusedTable, 0).returnsArgument, c.returnsArgument);
    }
}

// An argument's add, sub or mul with a double constant gives the handlers' number bit for bit: the
// sign of a zero, infinities, the largest doubles and a NaN, as the operand or as the constant.
TEST_F(VMFastLoop, ArgumentArithmeticWithAConstantMatchesTheHandlers)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The operands and constants are chosen for results where a shortcut would show. Adding -0.0
    // to -0.0 keeps the minus sign while adding 0.0 to it doesn't, 1e308 * 2 overflows to
    // infinity, and -infinity plus infinity makes a NaN. A subtraction turned into an addition of
    // the negated constant would give another NaN sign for the two NaN constants.
    const double operands[] = {0.0, -0.0, 3.5, -inf, 1e308, nan};
    const double constants[] = {0.0, -0.0, 2.0, -1e308, inf, nan, -nan};
    for (const uint32_t operation : {0x0Cu, 0x0Du, 0x08u}) {
        for (const double constant : constants) {
            Asm a;
            a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u).PushD(constant).Add(Word(operation, D, V)).PopVar(-1, X);
            // The form is checked once per constant and operation, as it depends on the
            // instructions and not on the argument. An assertion is used because the runs below
            // would prove little about the fused form if the sequence were not fused.
            CCode* code = Code(a, "zvl_ArgumentArith", 1);
            code->bytecode->Prepare();
            ASSERT_EQ(code->bytecode->fastOpTable[0], VM_FAST_ARGUMENT_ARITH_CONSTANT);
            for (const double operand : operands) {
                SCOPED_TRACE(testing::Message() << "operation " << operation << ", " << operand << " and " << constant);
                ExpectSameInBothLoops(Asm(a).Exit(), {Number(operand)});
                EXPECT_EQ(RValue_Kind(m_last.cells[0]), KIND_NUMBER);
            }
        }
    }
}

// Of two NaN operands, add, sub and mul give the left one's NaN in every inline and fused form, as
// the handlers do: the sign of the NaN tells which.
TEST_F(VMFastLoop, TwoNaNsGiveTheLeftOne)
{
    const double nans[] = {Nan(), -Nan()};
    for (const uint32_t op : {0x0Cu, 0x0Du, 0x08u}) {
        for (const double left : nans) {
            // The right operand is the same NaN with the opposite sign bit, so the sign of the
            // result tells which operand it came from. Addition and multiplication are the ones to
            // watch: a compiler may swap their operands, which changes nothing for numbers but
            // picks the other NaN here.
            const double right = -left;
            m_y = Number(left);
            m_z = Number(right);
            // x = y op z, y and z from self, locals, doubles and a constant.
            const struct {
                const char* name;
                Asm a;
            } shapes[] = {
                {"two self variables", Asm().PushVar(-1, Y).PushVar(-1, Z).Add(Word(op, V, V)).PopVar(-1, X)},
                {"two locals", Asm()
                                   .PushVar(-1, Y)
                                   .PopVar(-7, X)
                                   .PushVar(-1, Z)
                                   .PopVar(-7, Y)
                                   .PushLocal(X)
                                   .PushLocal(Y)
                                   .Add(Word(op, V, V))
                                   .PopVar(-7, X)
                                   .PushLocal(X)
                                   .PopVar(-1, X)},
                {"a local and a self variable", Asm()
                                                    .PushVar(-1, Y)
                                                    .PopVar(-7, X)
                                                    .PushLocal(X)
                                                    .PushVar(-1, Z)
                                                    .Add(Word(op, V, V))
                                                    .PopVar(-7, X)
                                                    .PushLocal(X)
                                                    .PopVar(-1, X)},
                {"two doubles", Asm()
                                    .PushVar(-1, Y)
                                    .Add(Word(0x07, V, D))
                                    .PushVar(-1, Z)
                                    .Add(Word(0x07, V, D))
                                    .Add(Word(op, D, D))
                                    .Add(Word(0x07, D, V))
                                    .PopVar(-1, X)},
                {"a value and a double",
                 Asm().PushVar(-1, Y).PushVar(-1, Z).Add(Word(0x07, V, D)).Add(Word(op, D, V)).PopVar(-1, X)},
                {"a local and a constant", Asm()
                                               .PushVar(-1, Y)
                                               .PopVar(-7, X)
                                               .PushLocal(X)
                                               .PushD(right)
                                               .Add(Word(op, D, V))
                                               .PopVar(-7, X)
                                               .PushLocal(X)
                                               .PopVar(-1, X)},
                {"a self variable and a constant",
                 Asm().PushVar(-1, Y).PopVar(-1, X).PushVar(-1, X).PushD(right).Add(Word(op, D, V)).PopVar(-1, X)},
            };
            for (const auto& shape : shapes) {
                SCOPED_TRACE(testing::Message() << shape.name << ", opcode " << op << ", left " << left);
                ExpectSameInBothLoops(Asm(shape.a).Exit());
                // The bits are compared, since two NaNs are unequal as doubles and the sign would
                // go unseen.
                EXPECT_EQ(m_last.cells[0].v64, Number(left).v64);
            }
        }
    }
    ForgetLentValues();
}

TEST_F(VMFastLoop, ArgumentReadsMatchTheHandlers)
{
    // The string is built once and lent to the argument list; it is freed after the last run, when
    // no program can read it any more.
    RValue text = Undefined();
    KKSetString(&text, "arg");
    struct Case {
        const char* name;
        // The arguments lie in the order of their numbers, so k = 1 in the first case reads -1.5.
        std::vector<RValue> args;
        int32_t k;
    } cases[] = {
        {"number", {Number(4), Number(-1.5)}, 1},
        {"int64 takes the handler", {Int64Value(9)}, 0},
        {"string takes the handler", {text}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        // The push is written out as raw words to get exactly the scope and operand flags of the
        // fast argument form.
        a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u | uint32_t(c.k)).PopVar(-1, X);
        ExpectSameInBothLoops(a.Exit(), c.args);
    }
    RValue_Free(&text);
}

TEST_F(VMFastLoop, NamedArgumentReadsMatchTheHandlers)
{
    Variable_BuiltIn_Init();
    // The id of argument0 is known once the built-in variables are registered, so the lookup has
    // to follow the call of Variable_BuiltIn_Init.
    g_argument0 = uint32_t(VM_Argument0Id());
    RValue text = Undefined();
    KKSetString(&text, "arg");
    RValue array = VM_MakeValue(KIND_ARRAY);
    array.pArray = CreateArray();
    KKSetString(array.pArray->ItemForWrite(0), "item");
    struct Case {
        const char* name;
        std::vector<RValue> args;
        uint32_t n;
        // The kind is checked on top of the comparison because a missing argument and one that is
        // undefined both have to arrive as undefined, without a fatal error. Two loops that both
        // failed would otherwise look equal.
        uint32_t kind; // of what x receives
    } cases[] = {
        {"number", {Number(4), Number(-1.5)}, 1, KIND_NUMBER},
        {"int64", {Int64Value(9)}, 0, KIND_INT64},
        {"string", {text}, 0, KIND_STRING},
        {"undefined", {Undefined()}, 0, KIND_UNDEFINED},
        {"past the count", {Number(4)}, 3, KIND_UNDEFINED},
        {"past the count, no arguments", {}, 0, KIND_UNDEFINED},
        {"array takes the handler", {array}, 0, KIND_ARRAY},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushVar(-15, ArgumentN(c.n)).PopVar(-1, X);
        ExpectSameInBothLoops(a.Exit(), c.args);
        EXPECT_TRUE(m_last.fatals.empty());
        EXPECT_EQ(RValue_Kind(m_last.cells[0]), c.kind);
    }
    ExpectSameInBothLoops(Asm().PushVar(-15, ArgumentN(1)).PopVar(-1, X).Exit(), {Number(4), Number(-1.5)});
    EXPECT_EQ(m_last.cells[0].val, -1.5);
    // `argument` itself, read whole, is the handler's.
    ExpectSameInBothLoops(Asm().PushVar(-15, VM_ArgumentId()).PopVar(-1, X).Exit(), {Number(4)});

    // A called script reads its own arguments, not its caller's.
    const int32_t sub = Script(Asm().PushVar(-15, ArgumentN(0)).PushVar(-15, ArgumentN(1)).Add(Word(0x0D, V, V)).Ret(V),
                               "zvl_Script_sub", 2);
    // The script asks for argument2 but is called with one argument, and the outer run has two, so
    // the read has to give undefined.
    const int32_t third = Script(Asm().PushVar(-15, ArgumentN(2)).Ret(V), "zvl_Script_third", 1);
    ExpectSameInBothLoops(Asm()
                              .PushInt(3)
                              .ConvIV()
                              .PushInt(10)
                              .ConvIV()
                              .CallI(100000 + sub, 2)
                              .PopVar(-1, X)
                              .PushInt(1)
                              .ConvIV()
                              .CallI(100000 + third, 1)
                              .PopVar(-1, Y)
                              .Exit(),
                          {Number(100), Number(200)});
    EXPECT_EQ(m_last.cells[0].val, 7);
    EXPECT_EQ(RValue_Kind(m_last.cells[1]), KIND_UNDEFINED);
    for (int32_t slot : {X, Y})
        RValue_SetUndefined(Cell(self, slot));
    RValue_Free(&array);
    RValue_Free(&text);
}

TEST_F(VMFastLoop, LocalReadsMatchTheHandlers)
{
    ValueKinds kinds("local text");
    const RValue& text = kinds.text;
    const std::vector<ValueKinds::Case> values = kinds.Cases();
    constexpr int32_t Far = Z + 10; // past the locals object's inline slots
    struct Program {
        const char* name;
        Asm program;
        // The cells of an outcome are self.x, self.y and self.z in this order. A program that
        // stores into y therefore names cell 1.
        int32_t copy; // the self cell that receives the local's value; -1 when the read fails
    } programs[] = {
        {"push.v of a set local", Asm().PushVar(-1, Z).PopVar(-7, X).PushVar(-7, X).PopVar(-1, X), 0},
        {"pushlocal of a set local", Asm().PushVar(-1, Z).PopVar(-7, Y).PushLocal(Y).PopVar(-1, Y), 1},
        {"a local past the inline slots",
         Asm().PushVar(-1, Z).PopVar(-7, Far).PushVar(-7, Far).PopVar(-1, X).PushLocal(Far).PopVar(-1, Y), 1},
        {"push.v of an unset local", Asm().PushVar(-7, Y).PopVar(-1, X), -1},
        {"pushlocal of an unset local", Asm().PushLocal(Y).PopVar(-1, X), -1},
        {"push.v of an unset local past the inline slots", Asm().PushVar(-7, Far).PopVar(-1, X), -1},
    };
    for (const ValueKinds::Case& c : values) {
        for (Program& p : programs) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
            // z is set anew before every program, as a fresh starting value for both loops; the
            // programs differ in how the local is read back.
            RValue_Copy(&m_z, &c.z);
            Asm a = p.program;
            ExpectSameInBothLoops(a.Exit());
            // Reading a local that was never set is a fatal error, and reading a set one is not,
            // even when the value in it is undefined. Checking this keeps a case from passing
            // because both loops failed.
            EXPECT_EQ(m_last.fatals.empty(), p.copy >= 0);
            if (p.copy >= 0) {
                EXPECT_EQ(RValue_Kind(m_last.cells[p.copy]), RValue_Kind(c.z));
            }
            // Equal values don't show a wrong reference count. The extra check watches the holders
            // of the text, as a pushed copy that takes no reference, or one that is never let go,
            // leaves the cells looking right.
            ExpectSameHolders(a, text);
        }
    }
    // A local array read whole takes the handler; its item is read after it.
    ExpectSameInBothLoops(Asm()
                              .PushD(7)
                              .PushI(0)
                              .PopVarIndexed(-7, X, D)
                              .PushVar(-7, X)
                              .Popz(V)
                              .PushLocal(X)
                              .Popz(V)
                              .PushI(0)
                              .PushVarIndexed(-7, X)
                              .PopVar(-1, Y)
                              .Exit());
    EXPECT_EQ(m_last.cells[1].val, 7);
    ForgetLentValues();
}

TEST_F(VMFastLoop, LocalWritesMatchTheHandlers)
{
    ValueKinds kinds("local text");
    const RValue& text = kinds.text;
    RValue yes = VM_MakeValue(KIND_BOOL);
    yes.val = 1;
    // A bool is added to the usual kinds, because a local write has to keep the kind of the value:
    // a bool that came back as the number 1 would still compare equal as a number.
    const std::vector<ValueKinds::Case> values = kinds.Cases({{"bool", yes}});
    constexpr int32_t Far = Z + 10; // past the locals object's inline slots
    struct Program {
        const char* name;
        Asm program;
        // A negative index marks the program that overwrites z's value with 1, where the cell no
        // longer tells anything about z.
        int32_t copy; // the self cell that receives z back from the local
    } programs[] = {
        {"into an unset local", Asm().PushVar(-1, Z).PopVar(-7, X).PushLocal(X).PopVar(-1, X), 0},
        {"over a number",
         Asm().PushInt(3).ConvIV().PopVar(-7, Y).PushVar(-1, Z).PopVar(-7, Y).PushVar(-7, Y).PopVar(-1, Y), 1},
        {"over itself", Asm().PushVar(-1, Z).PopVar(-7, X).PushLocal(X).PopVar(-7, X).PushLocal(X).PopVar(-1, X), 0},
        {"a number over z",
         Asm().PushVar(-1, Z).PopVar(-7, Y).PushInt(1).ConvIV().PopVar(-7, Y).PushLocal(Y).PopVar(-1, X), -1},
        {"past the inline slots", Asm().PushVar(-1, Z).PopVar(-7, Far).PushLocal(Far).PopVar(-1, Y), 1},
    };
    for (const ValueKinds::Case& c : values) {
        for (Program& p : programs) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
            RValue_Copy(&m_z, &c.z);
            Asm a = p.program;
            ExpectSameInBothLoops(a.Exit());
            EXPECT_TRUE(m_last.fatals.empty());
            if (p.copy >= 0) {
                EXPECT_EQ(RValue_Kind(m_last.cells[p.copy]), RValue_Kind(c.z));
                // The whole 64 bits are compared, so a value that refers to something has to come
                // back as the same reference and not as an equal one.
                EXPECT_EQ(m_last.cells[p.copy].v64, c.z.v64);
            } else {
                EXPECT_EQ(VM_ValueToInt32(m_last.cells[0]), 1);
            }
            ExpectSameHolders(a, text);
        }
    }
    // A local holding an array is overwritten by the handler, which releases the array.
    ExpectSameInBothLoops(Asm()
                              .PushD(7)
                              .PushI(0)
                              .PopVarIndexed(-7, X, D)
                              .PushI(0)
                              .PushVarIndexed(-7, X)
                              .PopVar(-1, Y)
                              .PushInt(4)
                              .ConvIV()
                              .PopVar(-7, X)
                              .PushLocal(X)
                              .PopVar(-1, X)
                              .Exit());
    EXPECT_EQ(m_last.cells[0].val, 4);
    EXPECT_EQ(m_last.cells[1].val, 7);
    ForgetLentValues();
}

TEST_F(VMFastLoop, StructFieldReadsAndWritesMatchTheHandlers)
{
    ValueKinds kinds("field text");
    const RValue& text = kinds.text;
    const std::vector<ValueKinds::Case> values = kinds.Cases();
    ValueKinds target("unused");
    // Ids this small belong to built-in variables when the scope is self, and the self forms
    // refuse them. For a field of a struct the same id is an ordinary name, so the field forms
    // have to accept it.
    constexpr int32_t Small = 3; // a field named like a built-in variable
    constexpr int32_t Large = Z + 20;
    struct Program {
        const char* name;
        // A store expects the value first, then the struct, then -9 on top to say that the struct
        // is on the stack. A read expects the struct and the -9. The local forms fuse such a
        // sequence from the push of the struct onward, which is why several programs differ in
        // nothing but how the struct gets onto the stack.
        Asm program;
        // False also covers the programs whose result is a sum, difference or product of z, and
        // those that fail. For them the comparison between the loops is the whole check.
        bool copied; // x receives z back from the field
    } programs[] = {
        {"store and read a field",
         PopField(Asm().PushVar(-1, Z).PushVar(-1, Y).PushI(-9), Large)
             .PushVar(-1, Y)
             .PushI(-9)
             .Add(Word(0xC0, V))
             .Add(0x80000000u | Large)
             .PopVar(-1, X),
         true},
        {"a field with a small id",
         PushField(PopField(Asm().PushVar(-1, Z).PushVar(-1, Y).PushI(-9), Small).PushVar(-1, Y).PushI(-9), Small)
             .PopVar(-1, X),
         true},
        {"a number over the field, then z again",
         PushField(PopField(PopField(Asm().PushInt(4).ConvIV().PushVar(-1, Y).PushI(-9), Large)
                                .PushVar(-1, Z)
                                .PushVar(-1, Y)
                                .PushI(-9),
                            Large)
                       .PushVar(-1, Y)
                       .PushI(-9),
                   Large)
             .PopVar(-1, X),
         true},
        {"the target in a local",
         PushField(PopField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushLocal(X).PushI(-9), Large)
                       .PushVar(-7, X)
                       .PushI(-9),
                   Large)
             .PopVar(-1, X),
         true},
        {"the target in a local, the other reads",
         PushField(PopField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushVar(-7, X).PushI(-9), Small)
                       .PushLocal(X)
                       .PushI(-9),
                   Small)
             .PopVar(-1, X),
         true},
        {"a missing field", PushField(Asm().PushVar(-1, Y).PushI(-9), Large + 1).PopVar(-1, X), false},
        {"a missing field of a local",
         PushField(Asm().PushVar(-1, Y).PopVar(-7, X).PushLocal(X).PushI(-9), Large + 1).PopVar(-1, X), false},
        {"a local that is no struct",
         PushField(Asm().PushVar(-1, Z).PopVar(-7, X).PushLocal(X).PushI(-9), Large).PopVar(-1, X), false},
        {"an undefined target", PushField(Asm().PushVar(-1, X).PushI(-9), Large).PopVar(-1, X), false},
        {"a store into an undefined target", PopField(Asm().PushVar(-1, Z).PushVar(-1, X).PushI(-9), Large), false},
        {"a scope other than the stack target", PushField(Asm().PushVar(-1, Y).PushI(-1), Z).PopVar(-1, X).Popz(V),
         true},
        // x = z <op> the field (which holds z) of the struct in a local
        {"a value plus a local's field",
         PushField(PopField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushLocal(X).PushI(-9), Large)
                       .PushVar(-1, Z)
                       .PushLocal(X)
                       .PushI(-9),
                   Large)
             .Add(Word(0x0C, V, V))
             .PopVar(-1, X),
         false},
        {"a number minus a local's field with a small id",
         PushField(PopField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushLocal(X).PushI(-9), Small)
                       .PushInt(10)
                       .ConvIV()
                       .PushVar(-7, X)
                       .PushI(-9),
                   Small)
             .Add(Word(0x0D, V, V))
             .PopVar(-1, X),
         false},
        {"a value times a local's field",
         PushField(PopField(Asm().PushVar(-1, Y).PopVar(-7, X).PushVar(-1, Z).PushLocal(X).PushI(-9), Small)
                       .PushVar(-1, Z)
                       .PushVar(-7, X)
                       .PushI(-9),
                   Small)
             .Add(Word(0x08, V, V))
             .PopVar(-1, X),
         false},
    };
    // The struct is shared by all programs and keeps its fields from one run to the next. A
    // program that expects a missing field therefore uses the id after Large, which no program
    // stores.
    RValue_Copy(&m_y, &target.object);
    for (const ValueKinds::Case& c : values) {
        for (Program& p : programs) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
            Asm a = p.program;
            ExpectSameWithValue(a.Exit(), c.z, p.copied);
            ExpectSameHolders(a, text);
        }
    }
    // What the failed reads report.
    ExpectSameInBothLoops(PushField(Asm().PushVar(-1, Y).PushI(-9), Large + 1).PopVar(-1, X).Exit());
    EXPECT_EQ(m_last.fatals.size(), 1u);
    // A struct local's field reads and writes are fused: one form at the local's push.
    CCode* code = Code(programs[4].program, "zvl_FusedFields");
    // The program reads y, stores it into a local and reads z, which takes words 0 to 5. The write
    // starts with the local's push at word 6, and the read with the one at word 11. The table
    // entries must be at the push of the struct, since the form has to start before the -9.
    code->bytecode->Prepare();
    const uint8_t* ops = code->bytecode->fastOpTable;
    EXPECT_EQ(ops[6], VM_FAST_LOCAL_FIELD_WRITE);
    EXPECT_EQ(ops[11], VM_FAST_LOCAL_FIELD_READ);
    // A field read that an add, sub or mul of two values follows is fused with it.
    RValue_Copy(&m_z, &values[0].z);
    ExpectSameInBothLoops(Asm(programs[11].program).Exit());
    EXPECT_EQ(m_last.cells[0].val, 5);
    ExpectSameInBothLoops(Asm(programs[12].program).Exit());
    EXPECT_EQ(m_last.cells[0].val, 7.5);
    CCode* arith = Code(programs[11].program, "zvl_FusedFieldArith");
    arith->bytecode->Prepare();
    // The fused form starts at the push of the struct, word 13. The left operand's push at word 11
    // stays outside it and leaves its value on the stack for the form.
    EXPECT_EQ(arith->bytecode->fastOpTable[13], VM_FAST_LOCAL_FIELD_ARITH);
    // The fields hold no reference to the string any more once the target is cleared.
    RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Small));
    RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Large));
    EXPECT_EQ(text.pRefString->m_refCount, 1u);
    RValue_SetUndefined(&m_y);
    ForgetLentValues();
}

TEST_F(VMFastLoop, LocalArrayItemsMatchTheHandlers)
{
    ValueKinds kinds("item text");
    const RValue& text = kinds.text;
    const std::vector<ValueKinds::Case> values = kinds.Cases();
    // local.x[k] = z; stores z into items 0 to n - 1.
    auto fill = [](int32_t n) {
        Asm a;
        for (int32_t k = 0; k < n; ++k)
            a.PushVar(-1, Z).PushI(k).PopVarIndexed(-7, X);
        return a;
    };
    struct Program {
        const char* name;
        Asm program;
        bool copied; // x receives z back from an item
    } programs[] = {
        {"fill and read back", fill(4).PushI(2).PushVarIndexed(-7, X).PopVar(-1, X), true},
        {"a number over an item",
         fill(3)
             .PushInt(4)
             .ConvIV()
             .PushI(1)
             .PopVarIndexed(-7, X)
             .PushI(1)
             .PushVarIndexed(-7, X)
             .PopVar(-1, Y)
             .PushI(0)
             .PushVarIndexed(-7, X)
             .PopVar(-1, X),
         true},
        {"a store past the end grows with zeros",
         fill(1)
             .PushVar(-1, Z)
             .PushI(5)
             .PopVarIndexed(-7, X)
             .PushI(3)
             .PushVarIndexed(-7, X)
             .PopVar(-1, Y)
             .PushI(5)
             .PushVarIndexed(-7, X)
             .PopVar(-1, X),
         true},
        {"a read past the end", fill(2).PushI(2).PushVarIndexed(-7, X).PopVar(-1, X), false},
        {"a read at a negative index", fill(2).PushI(-1).PushVarIndexed(-7, X).PopVar(-1, X), false},
        {"a store at a negative index", fill(1).PushVar(-1, Z).PushI(-1).PopVarIndexed(-7, X), false},
        {"a read of a local that is no array",
         Asm().PushVar(-1, Z).PopVar(-7, Y).PushI(0).PushVarIndexed(-7, Y).PopVar(-1, X), false},
    };
    for (const ValueKinds::Case& c : values) {
        for (Program& p : programs) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
            Asm a = p.program;
            ExpectSameWithValue(a.Exit(), c.z, p.copied);
            // The arrays stay with the collector, and their items with them: each run of either loop
            // leaves the string with the same number of new holders.
            CCode* code = Code(a, "zvl_Fast", 0);
            const uint32_t before = text.pRefString->m_refCount;
            // The handlers run first and then the fast loop, on the same code. The two differences
            // are compared in place of the counts, because each run adds holders that stay: if the
            // first adds 4, the second must add 4 as well.
            RunIn(code, true, 0, nullptr);
            const uint32_t afterHandlers = text.pRefString->m_refCount;
            RunIn(code, false, 0, nullptr);
            EXPECT_EQ(text.pRefString->m_refCount - afterHandlers, afterHandlers - before);
        }
    }
    RValue_Copy(&m_z, &values[0].z);
    // With z a number, item 1 was overwritten with 4 and read into y, while item 0 still holds z.
    ExpectSameInBothLoops(programs[1].program.Exit());
    EXPECT_EQ(m_last.cells[1].val, 4);
    ForgetLentValues();
}

namespace {
// The parts of a counting loop over local x:
//   x = z; while (x <kind> limit && rounds < 50) x = x <op> step; self.x = x; self.y = rounds
struct CountingLoop {
    bool pushLocal;     // the loop reads x with pushlocal.v, else with push.v local.x
    // The limit and the step are given as small programs of pushes. Their words are copied into
    // the loop as they are, which works because they hold no branch whose distance would depend on
    // its surroundings.
    Asm limit;          // pushes the limit
    uint32_t limitType; // of the limit: I, or V for an argument
    uint32_t kind;      // comparison kind
    uint32_t branch;    // 0xB8 bf (leave when false) or 0xB7 bt (leave when true)
    Asm step;           // pushes the step
    uint32_t stepType;  // I or D
    uint32_t opcode;    // 0x0C add, 0x0D sub, 0x08 mul
};

// The loop has two exits that meet in the same place: the test under study, and a cap on the
// rounds for conditions that x never fulfils, as with a NaN. The result has the final x and the
// count of rounds, so a loop that ran once too often differs in y even if x doesn't move.
Asm Build(const CountingLoop& l)
{
    // Both reads push the same value but are different instructions, and the fused forms have to
    // be found with either of them.
    auto read = [&l](Asm& a) -> Asm& { return l.pushLocal ? a.PushLocal(X) : a.PushVar(-7, X); };
    Asm a;
    a.PushVar(-1, Z).PopVar(-7, X).PushInt(0).ConvIV().PopVar(-1, Y);
    // The setup takes nine words: two each for the read of z, the store into the local, the push
    // of 0 and the store into y, and one for the conversion. The test's form is therefore looked
    // up at word 9.
    const int32_t top = a.Here();
    read(a);
    for (uint32_t w : l.limit.words)
        a.Add(w);
    a.Add(Set(l.limitType, V, l.kind));
    const int32_t exit = a.BranchForward(l.branch);
    read(a);
    for (uint32_t w : l.step.words)
        a.Add(w);
    a.Add(Word(l.opcode, l.stepType, V)).PopVar(-7, X);
    a.PushVar(-1, Y).PushI(1).Add(Word(0x0C, I, V)).PopVar(-1, Y);
    // At most 50 rounds, whatever x does.
    a.PushVar(-1, Y).PushI(50).Add(Set(I, V, 5));
    const int32_t bound = a.BranchForward(0xB7);
    a.Branch(0xB6, top - a.Here());
    // Both branches are pointed at the next word, the push that copies the local into self.x.
    a.Patch(exit);
    a.Patch(bound);
    return a.PushLocal(X).PopVar(-1, X);
}
} // namespace

TEST_F(VMFastLoop, FusedSequencesMatchTheHandlers)
{
    Variable_BuiltIn_Init();
    g_argument0 = uint32_t(VM_Argument0Id());
    // The loops vary the read, the limit, the comparison, the sense of the branch and the step, so
    // that each value of a fused record is used with more than one setting. Several limits and
    // steps need the 32-bit push or a double, which makes the sequence longer and moves the branch
    // within it.
    const CountingLoop loops[] = {
        {true, Asm().PushI(10), I, 1, 0xB8, Asm().PushI(1), I, 0x0C},
        {false, Asm().PushInt(100000), I, 2, 0xB8, Asm().PushInt(30000), I, 0x0C},
        {true, Asm().PushI(-5), I, 5, 0xB8, Asm().PushI(3), I, 0x0D},
        {true, Asm().PushI(1000), I, 6, 0xB7, Asm().PushD(1.5), D, 0x08},
        {false, Asm().PushI(7), I, 4, 0xB8, Asm().PushD(0.25), D, 0x0C},
        {true, Asm().PushVar(-15, ArgumentN(0)), V, 1, 0xB8, Asm().PushI(2), I, 0x0C},
        {false, Asm().PushVar(-15, ArgumentN(1)), V, 3, 0xB7, Asm().PushI(1), I, 0x0C},
        {false, Asm().PushI(0), I, 3, 0xB8, Asm().PushI(1), I, 0x0C},
        {true, Asm().PushI(-3), I, 6, 0xB8, Asm().PushI(-1), I, 0x0C},
    };
    struct Start {
        const char* name;
        RValue z;
        std::vector<RValue> args;
    } starts[] = {
        {"number", Number(0), {Number(9)}},
        {"fraction", Number(0.5), {Number(9.5), Number(4)}},
        {"int64 runs the instructions one by one", Int64Value(1), {Number(9)}},
        {"NaN", Number(Nan()), {Number(9)}},
        {"argument NaN", Number(0), {Number(Nan()), Number(Nan())}},
        {"argument int64", Number(0), {Int64Value(5), Int64Value(5)}},
        {"argument past the count", Number(0), {}},
    };
    for (const Start& start : starts) {
        for (size_t i = 0; i < std::size(loops); ++i) {
            SCOPED_TRACE(testing::Message() << start.name << ", loop " << i);
            m_z = start.z;
            ExpectSameInBothLoops(Build(loops[i]).Exit(), start.args);
        }
    }
    m_z = Number(0);
    // From 0 in steps of 1 while below 10 takes 10 rounds. With argument0 = 9 and steps of 2 the
    // local goes 0, 2, 4, 6, 8, 10, which is 5 rounds.
    ExpectSameInBothLoops(Build(loops[0]).Exit());
    EXPECT_EQ(m_last.cells[0].val, 10);
    EXPECT_EQ(m_last.cells[1].val, 10);
    ExpectSameInBothLoops(Build(loops[5]).Exit(), {Number(9)});
    EXPECT_EQ(m_last.cells[0].val, 10);
    EXPECT_EQ(m_last.cells[1].val, 5);

    // A step right before its branch back takes the branch too.
    Asm tight;
    tight.PushVar(-1, Z).PopVar(-7, X);
    const int32_t head = tight.Here();
    tight.PushLocal(X).PushI(10).Add(Set(I, V, 1));
    const int32_t leave = tight.BranchForward(0xB8);
    // The step begins at word 9: four words of setup, then the push of the local, the constant,
    // the comparison and the branch in five.
    const int32_t step = tight.Here();
    tight.PushVar(-7, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, X);
    tight.Branch(0xB6, head - tight.Here());
    tight.Patch(leave);
    tight.PushLocal(X).PopVar(-1, X);
    for (const RValue& z : {Number(0), Number(0.5), Int64Value(3), Number(Nan()), Undefined()}) {
        SCOPED_TRACE(z.kind);
        m_z = z;
        ExpectSameInBothLoops(Asm(tight).Exit());
    }
    // 0.5 passes the test ten times, the last time as 9.5, and leaves as 10.5.
    m_z = Number(0.5);
    ExpectSameInBothLoops(Asm(tight).Exit());
    EXPECT_EQ(m_last.cells[0].val, 10.5);
    CCode* tightCode = Code(Asm(tight).Exit(), "zvl_Tight");
    tightCode->bytecode->Prepare();
    EXPECT_EQ(tightCode->bytecode->fastOpTable[head], VM_FAST_LOCAL_COMPARE_BRANCH);
    EXPECT_EQ(tightCode->bytecode->fastOpTable[step], VM_FAST_LOCAL_STEP_TEST);

    // The preparation fuses the loop's test, its step and the round count's self.y += 1, and only those.
    CCode* code = Code(Build(loops[0]).Exit(), "zvl_Fused");
    code->bytecode->Prepare();
    const uint8_t* ops = code->bytecode->fastOpTable;
    ASSERT_NE(ops, nullptr);
    std::vector<int32_t> fused;
    for (int32_t at = 0; at < code->bytecode->size / 4; ++at)
        if (ops[at] >= VM_FAST_LOCAL_COMPARE_BRANCH)
            fused.push_back(at);
    EXPECT_EQ(fused, (std::vector<int32_t>{9, 14, 20}));
    EXPECT_EQ(ops[9], VM_FAST_LOCAL_COMPARE_BRANCH);
    EXPECT_EQ(ops[14], VM_FAST_LOCAL_ARITH_CONSTANT);
    EXPECT_EQ(ops[20], VM_FAST_SELF_ARITH);
    EXPECT_EQ(ops[11], VM_FAST_PUSH_I16); // the rest keep their own forms
}

TEST_F(VMFastLoop, FusedLocalIndexAndLocalArithmeticFormsMatchTheHandlers)
{
    ValueKinds kinds("fused item");
    // local x = [self.z]; local y = self.y; local z = self.z;
    // x[y] = z; self.x = x[y]; self.y = y * 0.5; self.z = y - 3
    Asm a;
    // The local array gets its first item here. The later store at the index in y then overwrites
    // it, makes the array longer or fails, depending on the index.
    a.PushVar(-1, Z).PushI(0).PopVarIndexed(-7, X);
    a.PushVar(-1, Y).PopVar(-7, Y).PushVar(-1, Z).PopVar(-7, Z);
    const int32_t write = a.Here();
    // The value is pushed before the index, and the index, a value in a local, is converted to
    // int32 before the store. The fused form starts at the push of the index, two words in, and
    // takes the value from the stack.
    a.PushLocal(Z).PushLocal(Y).Add(Word(0x07, V, I)).PopVarIndexed(-7, X);
    const int32_t read = a.Here();
    // The index is read with push.v here and with pushlocal.v in the store above, so both ways of
    // reading a local are tried as the start of an item form.
    a.PushVar(-7, Y).Add(Word(0x07, V, I)).PushVarIndexed(-7, X).PopVar(-1, X);
    const int32_t half = a.Here();
    a.PushVar(-7, Y).PushD(0.5).Add(Word(0x08, D, V)).PopVar(-1, Y);
    const int32_t less = a.Here();
    a.PushLocal(Y).PushI(3).Add(Word(0x0D, I, V)).PopVar(-1, Z);
    a.Exit();
    // The index goes through the int32 conversion, and the list has a value for each way that can
    // turn out: cut to a whole number (0.75 becomes 0), negative, past the int32 range, a NaN, or
    // a kind other than a number. The fused forms must give the same item or the same error as the
    // conversion and the item access one after the other.
    const struct {
        const char* name;
        RValue index;
    } indices[] = {
        {"index 2", Number(2)},
        {"index 0.75 truncated", Number(0.75)},
        {"a negative index", Number(-1)},
        {"an index past int32", Number(1e10)},
        {"a NaN index", Number(Nan())},
        {"an int64 index", Int64Value(1)},
        {"an undefined index", Undefined()},
        {"a string index", kinds.text},
    };
    for (const ValueKinds::Case& value : kinds.Cases()) {
        for (const auto& index : indices) {
            SCOPED_TRACE(testing::Message() << value.name << ", " << index.name);
            m_y = index.index;
            m_z = value.z;
            ExpectSameInBothLoops(a);
        }
    }
    m_y = Number(2);
    m_z = Number(2.5);
    ExpectSameInBothLoops(a);
    // With y = 2 and z = 2.5, item 2 is stored and read back as 2.5, y * 0.5 gives 1 and y - 3
    // gives -1. The last one needs the local as the left operand.
    EXPECT_EQ(m_last.cells[0].val, 2.5);
    EXPECT_EQ(m_last.cells[1].val, 1);
    EXPECT_EQ(m_last.cells[2].val, -1);
    CCode* code = Code(a, "zvl_FusedItems");
    code->bytecode->Prepare();
    const uint8_t* ops = code->bytecode->fastOpTable;
    EXPECT_EQ(ops[write + 2], VM_FAST_LOCAL_ITEM_WRITE);
    EXPECT_EQ(ops[read], VM_FAST_LOCAL_ITEM_READ);
    EXPECT_EQ(ops[half], VM_FAST_LOCAL_ARITH_CONSTANT_PUSH);
    EXPECT_EQ(ops[less], VM_FAST_LOCAL_ARITH_CONSTANT_PUSH);
    // m_y and m_z were filled by assignment in this test, so they are reset by assignment too.
    // RValue_SetUndefined is kept for the cells of self, whose values the programs stored.
    m_y = Undefined();
    m_z = Undefined();
    for (int32_t slot : {X, Y, Z})
        RValue_SetUndefined(Cell(self, slot));
}

TEST_F(VMFastLoop, ArithmeticIntoALocalMatchesTheHandlers)
{
    ValueKinds kinds("into a local");
    // local x = self.z; x = self.y <op> self.z; self.x = x
    const auto program = [](uint32_t opcode) {
        Asm a;
        a.PushVar(-1, Z).PopVar(-7, X).PushVar(-1, Y).PushVar(-1, Z);
        a.Add(Word(opcode, V, V)).PopVar(-7, X).PushLocal(X).PopVar(-1, X);
        return a.Exit();
    };
    const struct {
        const char* name;
        RValue y;
    } lefts[] = {{"number", Number(3)}, {"int64", Int64Value(4)}, {"string", kinds.text}, {"undefined", Undefined()}};
    for (uint32_t opcode : {0x0Cu, 0x0Du, 0x08u}) {
        for (const auto& left : lefts) {
            // Every left operand meets every right one, since the fused form may run just when
            // both are numbers. A mixed pair such as a number and a string has to reach the
            // handler with both operands still in place.
            for (const ValueKinds::Case& right : kinds.Cases({{"NaN", Number(Nan())}})) {
                SCOPED_TRACE(testing::Message() << opcode << ", " << left.name << ", " << right.name);
                m_y = left.y;
                m_z = right.z;
                ExpectSameInBothLoops(program(opcode));
            }
        }
        CCode* code = Code(program(opcode), "zvl_ArithPop");
        code->bytecode->Prepare();
        // The form begins at the operation, word 8, after four instructions of two words each. The
        // two pushes stay on their own and it joins the add and the store.
        EXPECT_EQ(code->bytecode->fastOpTable[8], VM_FAST_ARITH_POP_LOCAL);
    }
    ExpectSumDifferenceAndProduct([&](uint32_t opcode) { return program(opcode); });
}

TEST_F(VMFastLoop, AccumulatingAnItemIntoALocalMatchesTheHandlers)
{
    ValueKinds kinds("accumulated");
    // local x = [self.z, self.z]; local y = self.y; local z = 1; y = y <op> x[z]; self.x = y
    const auto program = [](uint32_t opcode, bool pushV) {
        Asm a;
        a.PushVar(-1, Z).PushI(0).PopVarIndexed(-7, X).PushVar(-1, Z).PushI(1).PopVarIndexed(-7, X);
        a.PushVar(-1, Y).PopVar(-7, Y).PushInt(1).ConvIV().PopVar(-7, Z);
        if (pushV)
            a.PushVar(-7, Y).PushVar(-7, Z);
        else
            a.PushLocal(Y).PushLocal(Z);
        a.Add(Word(0x07, V, I)).PushVarIndexed(-7, X).Add(Word(opcode, V, V)).PopVar(-7, Y);
        return a.PushLocal(Y).PopVar(-1, X).Exit();
    };
    const struct {
        const char* name;
        RValue y;
    } starts[] = {{"number", Number(3)}, {"int64", Int64Value(4)}, {"string", kinds.text}, {"undefined", Undefined()}};
    for (uint32_t opcode : {0x0Cu, 0x0Du, 0x08u}) {
        for (bool pushV : {false, true}) {
            for (const auto& start : starts) {
                for (const ValueKinds::Case& item : kinds.Cases({{"NaN", Number(Nan())}})) {
                    SCOPED_TRACE(testing::Message() << opcode << (pushV ? ", push.v, " : ", pushlocal.v, ")
                                                    << start.name << ", " << item.name);
                    m_y = start.y;
                    m_z = item.z;
                    ExpectSameInBothLoops(program(opcode, pushV));
                }
            }
            CCode* code = Code(program(opcode, pushV), "zvl_Accumulate");
            code->bytecode->Prepare();
            // The setup is 19 words long, so the accumulation starts at word 19 with the push of
            // y. From there one form covers the push of the index, its conversion, the item read,
            // the operation and the store back.
            EXPECT_EQ(code->bytecode->fastOpTable[19], VM_FAST_LOCAL_ITEM_ACCUMULATE);
        }
    }
    ExpectSumDifferenceAndProduct([&](uint32_t opcode) { return program(opcode, false); });
}

// The loop's step hands its record on to the test its jump lands on, and the test to the step
// past its branch; both ways must run as the handlers do, whatever the local and argument hold.
TEST_F(VMFastLoop, AStepGoesOnIntoTheTestItsJumpLandsOn)
{
    Variable_BuiltIn_Init();
    g_argument0 = uint32_t(VM_Argument0Id());
    // local x = self.z; while (x < limit) x += 1; self.x = x, with the limit a constant or argument0
    for (bool argument : {false, true}) {
        Asm loop;
        loop.PushVar(-1, Z).PopVar(-7, X);
        const int32_t head = loop.Here();
        if (argument)
            loop.PushLocal(X).PushVar(-15, ArgumentN(0)).Add(Set(V, V, 1));
        else
            loop.PushLocal(X).PushI(10).Add(Set(I, V, 1));
        const int32_t leave = loop.BranchForward(0xB8);
        const int32_t step = loop.Here();
        loop.PushVar(-7, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, X);
        loop.Branch(0xB6, head - loop.Here());
        loop.Patch(leave);
        loop.PushLocal(X).PopVar(-1, X).Exit();
        const struct {
            const char* name;
            RValue z;
            std::vector<RValue> args;
        } starts[] = {
            {"numbers", Number(0.5), {Number(10)}},
            {"NaN", Number(Nan()), {Number(10)}},
            {"an int64 local", Int64Value(3), {Number(10)}},
            {"an undefined local", Undefined(), {Number(10)}},
            {"a NaN argument", Number(0), {Number(Nan())}},
            {"an int64 argument", Number(0), {Int64Value(4)}},
            {"no argument", Number(0), {}},
        };
        for (const auto& start : starts) {
            SCOPED_TRACE(testing::Message() << (argument ? "argument, " : "constant, ") << start.name);
            m_z = start.z;
            ExpectSameInBothLoops(loop, start.args);
        }
        m_z = Number(0.5);
        // From 0.5 the local takes ten steps to 10.5, with the limit 10 from either source.
        ExpectSameInBothLoops(loop, {Number(10)});
        EXPECT_EQ(m_last.cells[0].val, 10.5);
        CCode* code = Code(loop, "zvl_Chained", 1);
        code->bytecode->Prepare();
        EXPECT_EQ(code->bytecode->fastOpTable[head],
                  argument ? VM_FAST_LOCAL_ARGUMENT_COMPARE_BRANCH : VM_FAST_LOCAL_COMPARE_BRANCH);
        EXPECT_EQ(code->bytecode->fastOpTable[step], VM_FAST_LOCAL_STEP_TEST);
        // The table is indexed by word and gives the number of a site's record, while
        // VM_FusedSiteAt takes a byte position, hence the factor 4. Both are used below: the
        // records to see what they link to, the numbers to see that the links name the right
        // records.
        const int32_t* table = code->bytecode->fusedTable;
        ASSERT_NE(table, nullptr);
        const VMFusedSite& test = VM_FusedSiteAt(table, head * 4);
        const VMFusedSite& stepSite = VM_FusedSiteAt(table, step * 4);
        // The links are made in both directions. The step names the form and the record of the
        // test its jump lands on, and the test names those of the step behind its branch. If one
        // of them named a wrong record, the loop would go on with another sequence's local or
        // constant.
        EXPECT_EQ(stepSite.targetForm, code->bytecode->fastOpTable[head]);
        EXPECT_EQ(stepSite.targetSite, table[head]);
        EXPECT_EQ(test.nextForm, VM_FAST_LOCAL_STEP_TEST);
        EXPECT_EQ(test.nextSite, table[step]);
        EXPECT_TRUE(test.nextAdjacent) << "the step's record follows the test's";
        EXPECT_FALSE(stepSite.targetAdjacent) << "the test's record comes before the step's";
        EXPECT_EQ(test.targetForm, VM_FAST_NONE) << "the loop's exit is no site form";
    }
    // A step of another local than the test's keeps its own form and jumps to the test:
    // local x = self.z; local y = 0; while (x < 10) { x += 1; y += 2; } self.x = x; self.y = y
    Asm other;
    other.PushVar(-1, Z).PopVar(-7, X).PushI(0).PopVar(-7, Y);
    const int32_t head = other.Here();
    other.PushLocal(X).PushI(10).Add(Set(I, V, 1));
    const int32_t leave = other.BranchForward(0xB8);
    other.PushVar(-7, X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, X);
    const int32_t step = other.Here();
    other.PushVar(-7, Y).PushI(2).Add(Word(0x0C, I, V)).PopVar(-7, Y);
    other.Branch(0xB6, head - other.Here());
    other.Patch(leave);
    other.PushLocal(X).PopVar(-1, X).PushLocal(Y).PopVar(-1, Y).Exit();
    m_z = Number(4);
    ExpectSameInBothLoops(other);
    EXPECT_EQ(m_last.cells[0].val, 10);
    EXPECT_EQ(m_last.cells[1].val, 12);
    CCode* code = Code(other, "zvl_OtherLocal");
    code->bytecode->Prepare();
    EXPECT_EQ(code->bytecode->fastOpTable[step], VM_FAST_LOCAL_ARITH_CONSTANT_JUMP);
    m_z = Undefined();
    for (int32_t slot : {X, Y, Z})
        RValue_SetUndefined(Cell(self, slot));
}

TEST_F(VMFastLoop, StringAppendsToALocalMatchTheHandlers)
{
    constexpr uint32_t S = 6;
    const char* strings[] = {"ab", "<", "long enough to need a bigger block than the first append left"};
    // The string table points into an array of this test, so it has to be reset before the test
    // ends; later programs would otherwise read through a dead pointer.
    g_ppStrings = strings;
    g_StringCount = 3;
    ValueKinds kinds("shared text");
    // local x = the start; three times x += constant; self.x = x. The first append's push is
    // pushlocal.v or push.v local.x.
    const auto program = [](const Asm& start, bool pushV, int32_t constant) {
        // The append is made three times because the first one may differ from the others: it can
        // meet a shared or constant string, while the later ones meet the result of the one
        // before. A single append would leave the case of adding to the local's own string
        // untested.
        Asm a = start;
        for (int32_t n = 0; n < 3; ++n) {
            if (pushV)
                a.PushVar(-7, X);
            else
                a.PushLocal(X);
            a.PushS(constant).Add(Word(0x07, S, V)).Add(Word(0x0C, V, V)).PopVar(-7, X);
        }
        return a.PushLocal(X).PopVar(-1, X).Exit();
    };
    // Converting a constant makes a string for this run, so that the local is its one holder. In
    // the other start the local shares its string with self.z, and an append in place would change
    // z too.
    const Asm fresh = Asm().PushS(1).Add(Word(0x07, S, V)).PopVar(-7, X);
    const Asm fromZ = Asm().PushVar(-1, Z).PopVar(-7, X);
    const struct {
        const char* name;
        Asm start;
        RValue z;
        int32_t constant;
        const char* text; // what self.x ends with; null: not a string
    } cases[] = {
        {"a string only the local holds", fresh, Undefined(), 0, "<ababab"},
        {"growing past its block", fresh, Undefined(), 2, nullptr},
        {"a string self.z holds too", fromZ, kinds.text, 0, "shared textababab"},
        {"a number", fromZ, Number(2.5), 0, "2.5ababab"},
        {"an int64", fromZ, Int64Value(-7), 0, "-7ababab"},
        {"undefined", fromZ, Undefined(), 0, nullptr},
        {"a struct", fromZ, kinds.object, 0, nullptr},
        {"a string index out of range", fresh, Undefined(), 3, nullptr},
    };
    for (const auto& c : cases) {
        for (bool pushV : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (pushV ? ", push.v" : ", pushlocal.v"));
            m_z = c.z;
            CCode* code = Code(program(c.start, pushV, c.constant), "zvl_Fast");
            ExpectAppendMatchesTheHandlers(code, c.text);
            EXPECT_EQ(Text(kinds.text), "shared text") << "a string another value holds is never changed";
            code->bytecode->Prepare();
            // The position after the start program is where the first append begins, whatever the
            // length of the start is. The form is the same for a start that is no string, since it
            // is chosen from the instructions and the value is looked at when the code runs.
            EXPECT_EQ(code->bytecode->fastOpTable[c.start.Here()], VM_FAST_LOCAL_APPEND_CONSTANT);
        }
    }
    // The long constant grows the text three times over its block.
    m_z = Undefined();
    // The result is checked against the whole expected text, as this case has no text in the
    // table. The fast loop is run alone here; the comparison with the handlers was made above.
    RunIn(Code(program(fresh, false, 2), "zvl_Fast"), false, 0, nullptr);
    EXPECT_EQ(Text(*Cell(self, X)), std::string("<") + strings[2] + strings[2] + strings[2]);
    // Both loops leave the shared string with the same holders.
    m_z = kinds.text;
    CCode* shared = Code(program(fromZ, false, 0), "zvl_Fast");
    RunIn(shared, true, 0, nullptr);
    // The count after the handlers' run is the reference. The fast loop then replaces what that
    // run left in self.x and must arrive at the same number.
    const uint32_t handlerCount = kinds.text.pRefString->m_refCount;
    RunIn(shared, false, 0, nullptr);
    EXPECT_EQ(kinds.text.pRefString->m_refCount, handlerCount);
    m_z = Undefined();
    for (int32_t slot : {X, Y, Z})
        RValue_SetUndefined(Cell(self, slot));
    g_ppStrings = nullptr;
    g_StringCount = 0;
}

TEST_F(VMFastLoop, StringAppendsToASelfVariableMatchTheHandlers)
{
    constexpr uint32_t S = 6;
    const char* strings[] = {"ab", "<", "long enough to need a bigger block than the first append left"};
    g_ppStrings = strings;
    g_StringCount = 3;
    ValueKinds kinds("shared text");
    // self.x = the start; three times self.x += constant, joined by conv.s.v and add.v.v or by
    // add.s.v.
    const auto program = [](const Asm& start, bool convert, int32_t constant) {
        Asm a = start;
        for (int32_t n = 0; n < 3; ++n) {
            // The two spellings give one fused form although they differ in length: the conversion
            // turns the string slot into a value before the add, while the other add takes the
            // string slot as it is. Both have the same old value on the left.
            a.PushVar(-1, X).PushS(constant);
            if (convert)
                a.Add(Word(0x07, S, V)).Add(Word(0x0C, V, V));
            else
                a.Add(Word(0x0C, S, V));
            a.PopVar(-1, X);
        }
        return a.Exit();
    };
    // self.x is set by the program itself, so the second loop doesn't start from the text that the
    // first one left there.
    const Asm fresh = Asm().PushS(1).Add(Word(0x07, S, V)).PopVar(-1, X);
    const Asm fromZ = Asm().PushVar(-1, Z).PopVar(-1, X);
    const struct {
        const char* name;
        Asm start;
        RValue z;
        int32_t constant;
        const char* text; // what self.x ends with; null: not checked beyond the handlers' result
    } cases[] = {
        {"a string only self.x holds", fresh, Undefined(), 0, "<ababab"},
        {"growing past its block", fresh, Undefined(), 2, nullptr},
        {"a string self.z holds too", fromZ, kinds.text, 0, "shared textababab"},
        {"a number", fromZ, Number(2.5), 0, nullptr},
        {"undefined", fromZ, Undefined(), 0, nullptr},
        {"a string index out of range", fresh, Undefined(), 3, nullptr},
    };
    for (const auto& c : cases) {
        for (bool convert : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (convert ? ", conv.s.v add.v.v" : ", add.s.v"));
            m_z = c.z;
            CCode* code = Code(program(c.start, convert, c.constant), "zvl_Fast");
            ExpectAppendMatchesTheHandlers(code, c.text);
            EXPECT_EQ(Text(kinds.text), "shared text") << "a string another value holds is never changed";
            code->bytecode->Prepare();
            EXPECT_EQ(code->bytecode->fastOpTable[c.start.Here()], VM_FAST_SELF_APPEND_CONSTANT);
        }
    }
    // After three appends the text is the first character and three copies of the long string, so
    // a block that wasn't enlarged in time would show as a damaged or short text.
    m_z = Undefined();
    RunIn(Code(program(fresh, false, 2), "zvl_Fast"), false, 0, nullptr);
    EXPECT_EQ(Text(*Cell(self, X)), std::string("<") + strings[2] + strings[2] + strings[2]);
    for (int32_t slot : {X, Y, Z})
        RValue_SetUndefined(Cell(self, slot));
    g_ppStrings = nullptr;
    g_StringCount = 0;
}

TEST_F(VMFastLoop, FusedArgumentFormsMatchTheHandlers)
{
    Variable_BuiltIn_Init();
    g_argument0 = uint32_t(VM_Argument0Id());
    // fib(n): if (n < 2) return n; return fib(n - 1) + fib(n - 2.0)
    const int32_t fib = 0;
    // The script is the recursion with named arguments, and it takes 1 away as an int32 and 2 as a
    // double. The two calls therefore use both kinds of constant that the argument arithmetic
    // accepts.
    Asm body;
    body.PushVar(-15, ArgumentN(0)).PushI(2).Add(Set(I, V, 1));
    const int32_t recurse = body.BranchForward(0xB8);
    body.PushVar(-15, ArgumentN(0)).Ret(V);
    body.Patch(recurse);
    body.PushVar(-15, ArgumentN(0)).PushI(1).Add(Word(0x0D, I, V)).CallI(100000 + fib, 1);
    body.PushVar(-15, ArgumentN(0)).PushD(2).Add(Word(0x0D, D, V)).CallI(100000 + fib, 1);
    body.Add(Word(0x0C, V, V)).Ret(V);
    // The calls in the body name script 0, so the script has to be registered with this index.
    ASSERT_EQ(Script(body, "zvl_Script_fib", 1), fib);
    struct Case {
        const char* name;
        RValue n;
        double expected;
    } cases[] = {
        {"number", Number(10), 55},
        {"fraction", Number(6.5), 14.5},
        {"int64 runs the instructions one by one", Int64Value(7), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_z = c.n;
        ExpectSameInBothLoops(Asm().PushVar(-1, Z).CallI(100000 + fib, 1).PopVar(-1, X).Exit());
        EXPECT_TRUE(m_last.fatals.empty());
        EXPECT_EQ(RValue_ToReal(&m_last.cells[0]), c.expected);
    }
    m_z = Undefined();
    CCode* code = Code(body, "zvl_FusedArguments", 1);
    code->bytecode->Prepare();
    const uint8_t* ops = code->bytecode->fastOpTable;
    // The words add up as follows: the test takes 0 to 4, the return of the argument 5 to 7, the
    // first call 8 to 13. The second call starts at 14 and is two words longer because of its
    // double, so the add and the return stand at 22 and 23.
    EXPECT_EQ(ops[0], VM_FAST_ARGUMENT_COMPARE_BRANCH);
    EXPECT_EQ(ops[5], VM_FAST_ARGUMENT_RETURN);
    EXPECT_EQ(ops[8], VM_FAST_ARGUMENT_ARITH_CALL);
    EXPECT_EQ(ops[14], VM_FAST_ARGUMENT_ARITH_CALL);
    EXPECT_EQ(ops[22], VM_FAST_ARITH_RETURN);
    // At the frame's own level both returns end the run with their value, as ret.v does there.
    const struct {
        const char* name;
        Asm program;
        double expected;
    } own[] = {
        {"an argument returned", Asm().PushVar(-15, ArgumentN(0)).Ret(V), 4.5},
        {"a difference returned",
         Asm().PushVar(-15, ArgumentN(0)).PushVar(-15, ArgumentN(0)).Add(Word(0x0D, V, V)).Ret(V), 0},
        {"a product returned", Asm().PushVar(-15, ArgumentN(0)).PushVar(-15, ArgumentN(0)).Add(Word(0x08, V, V)).Ret(V),
         20.25},
    };
    for (const auto& c : own) {
        SCOPED_TRACE(c.name);
        ExpectSameInBothLoops(c.program, {Number(4.5)});
        // The result of the run is looked at here and not a cell, as the value leaves through the
        // return. With 4.5 as the argument the three programs give 4.5, 0 and 20.25.
        EXPECT_EQ(RValue_Kind(m_last.result), KIND_NUMBER);
        EXPECT_EQ(m_last.result.val, c.expected);
    }
    for (int32_t slot : {X, Y, Z})
        RValue_SetUndefined(Cell(self, slot));
}

TEST_F(VMFastLoop, FusedReturnsMatchTheHandlers)
{
    Variable_BuiltIn_Init();
    // arg(a): return a; product(a, b): return a * b; difference(a, b): return a - b
    const int32_t arg = Script(Asm().PushVar(-15, ArgumentN(0)).Ret(V), "zvl_Script_arg", 1);
    const int32_t product =
        Script(Asm().PushVar(-15, ArgumentN(0)).PushVar(-15, ArgumentN(1)).Add(Word(0x08, V, V)).Ret(V),
               "zvl_Script_product", 2);
    const int32_t difference =
        Script(Asm().PushVar(-15, ArgumentN(0)).PushVar(-15, ArgumentN(1)).Add(Word(0x0D, V, V)).Ret(V),
               "zvl_Script_difference", 2);
    RValue text = Undefined();
    KKSetString(&text, "kept");
    // The count is taken before any run. At the end it must be the same again, after all the cells
    // that could hold the string have been cleared.
    const uint32_t count = text.pRefString->m_refCount;
    // Numbers take the fused forms; anything else runs the instructions one by one.
    const struct {
        const char* name;
        RValue z;
    } values[] = {{"number", Number(3.5)}, {"int64", Int64Value(6)}, {"string", text}, {"undefined", Undefined()}};
    const Asm calls = Asm()
                          .PushVar(-1, Z)
                          .CallI(100000 + arg, 1)
                          .PopVar(-1, X)
                          .PushInt(2)
                          .ConvIV()
                          .PushVar(-1, Z)
                          .CallI(100000 + product, 2)
                          .PopVar(-1, Y)
                          .Exit();
    const Asm subtraction = Asm().PushInt(2).ConvIV().PushVar(-1, Z).CallI(100000 + difference, 2).PopVar(-1, Y).Exit();
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        m_z = v.z;
        ExpectSameInBothLoops(calls);
        ExpectSameInBothLoops(subtraction);
    }
    // In both calls with two arguments 2 is pushed first and z last, so z is argument0. The
    // product is 3.5 * 2 = 7, and the difference 3.5 - 2 = 1.5 shows that the fused return keeps
    // the order.
    m_z = Number(3.5);
    ExpectSameInBothLoops(calls);
    EXPECT_EQ(m_last.cells[0].val, 3.5);
    EXPECT_EQ(m_last.cells[1].val, 7);
    ExpectSameInBothLoops(subtraction);
    EXPECT_EQ(m_last.cells[1].val, 1.5);
    // The string an argument held comes back as the result, its count as the handlers leave it.
    m_z = text;
    ExpectSameInBothLoops(calls);
    EXPECT_EQ(m_last.cellTexts[0], "kept");
    m_z = Undefined();
    for (int32_t slot : {X, Y, Z})
        RValue_SetUndefined(Cell(self, slot));
    EXPECT_EQ(text.pRefString->m_refCount, count);
    RValue_SetUndefined(&text);
    CCode* returnsArgument = Code(Asm().PushVar(-15, ArgumentN(0)).Ret(V), "zvl_Arg", 1);
    returnsArgument->bytecode->Prepare();
    EXPECT_EQ(returnsArgument->bytecode->fastOpTable[0], VM_FAST_ARGUMENT_RETURN);
    CCode* returnsProduct = Code(Asm().PushVar(-13, 0).PushVar(-13, 1).Add(Word(0x08, V, V)).Ret(V), "zvl_Product", 2);
    returnsProduct->bytecode->Prepare();
    // Here the arguments are read by the argscope form. The fused return starts at the
    // multiplication, word 4, and takes its operands from the stack, so it doesn't matter how they
    // were pushed.
    EXPECT_EQ(returnsProduct->bytecode->fastOpTable[4], VM_FAST_ARITH_RETURN);
}

TEST_F(VMFastLoop, NoSequenceIsFusedAcrossABranchTarget)
{
    // A branch to the constant, to the comparison and to the branch of a test sequence; then to
    // the operation and to the store of a step sequence.
    struct Case {
        const char* name;
        // The sequence is numbered from its first word: the push of the local takes words 0 and 1,
        // the constant is 2, the operation 3, and the store takes 4 and 5 before the branch back
        // at 6. A fused form may not cover a word that a branch names, because a jump there
        // expects to run the rest of the sequence alone.
        int32_t target; // word of the sequence the extra branch names
        bool step;
        VMFastOp head; // the form the sequence's first instruction gets
    } cases[] = {
        {"the constant", 2, false, VM_FAST_PUSH_LOCAL},
        {"the comparison", 3, false, VM_FAST_PUSH_LOCAL},
        {"the branch", 4, false, VM_FAST_PUSH_LOCAL},
        {"the operation", 3, true, VM_FAST_PUSH_LOCAL},
        // the step's value is still pushed in one form; the store runs alone
        {"the store", 4, true, VM_FAST_LOCAL_ARITH_CONSTANT_PUSH},
        // a branch to the step's branch back leaves the step fused without it
        {"the branch back", 6, true, VM_FAST_LOCAL_ARITH_CONSTANT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        // The sequence starts at word 1, where this branch goes. A target at the start of a
        // sequence is no obstacle, so the expected form depends on the second branch alone.
        a.Branch(0xB6, 1); // word 0: to word 1, then a second branch names the target
        const int32_t head = a.Here();
        if (c.step)
            a.PushLocal(X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, X).Branch(0xB6, 1);
        else
            a.PushLocal(X).PushI(1).Add(Set(I, V, 1)).Branch(0xB8, 1);
        // The offset is counted from this branch, which stands behind the sequence, so it is
        // negative. It need not be run: preparing the code is enough to mark its target.
        a.Branch(0xB6, head + c.target - a.Here());
        CCode* code = Code(a.Exit(), "zvl_Targets");
        code->bytecode->Prepare();
        EXPECT_EQ(code->bytecode->fastOpTable[head], c.head);
        // The same sequence without the extra branch has to be fused whole. This shows that the
        // smaller form above comes from the branch target and not from a sequence that would not
        // be fused anyway.
        CCode* whole = Code((c.step ? Asm().PushLocal(X).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, X).Branch(0xB6, 1)
                                    : Asm().PushLocal(X).PushI(1).Add(Set(I, V, 1)).Branch(0xB8, 1))
                                .Exit(),
                            "zvl_NoTargets");
        whole->bytecode->Prepare();
        EXPECT_EQ(whole->bytecode->fastOpTable[0],
                  c.step ? VM_FAST_LOCAL_ARITH_CONSTANT_JUMP : VM_FAST_LOCAL_COMPARE_BRANCH);
    }
}

TEST_F(VMFastLoop, MethodCallsMatchTheHandlers)
{
    // add(k): self.x = self.x + k, then exit; called as a method of the struct in y.
    const int32_t add = Script(
        Asm().PushVar(-1, X).Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u).Add(Word(0x0C, V, V)).PopVar(-1, X).Exit(),
        "zvl_Script_add", 1);
    RValue method = Undefined();
    ASSERT_TRUE(Internal_MakeMethod(&method, 100000 + add));
    ValueKinds target("unused");
    // y.x = 0; three calls y.add(k) with k = 1, 2, 3; x = y.x; the last call's result in z.
    Asm calls;
    PopField(calls.PushInt(0).ConvIV().PushVar(-1, Y).PushI(-9), X);
    for (int32_t k = 1; k <= 3; ++k)
        calls.PushInt(k).ConvIV().PushVar(-1, Y).PushVar(-1, Z).CallV(1).PopVar(-1, Z + 1);
    PushField(calls.PushVar(-1, Y).PushI(-9), X).PopVar(-1, X);
    struct Case {
        const char* name;
        // The method carries no self of its own in these cases, so x is read and written in the
        // struct given here: 0 + 1 + 2 + 3 = 6.
        RValue self;   // the call's self target
        RValue callee; // what z holds
        bool ran;
    } cases[] = {
        {"a method of a struct", target.object, method, true},
        {"a script id takes the handler", target.object, Number(100000 + add), true},
        {"a number self target takes the handler", Number(-1), method, false},
        {"no method takes the handler", target.object, Number(-5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue_Copy(&m_y, &c.self);
        RValue_Copy(&m_z, &c.callee);
        ExpectSameInBothLoops(calls.Exit());
        if (c.ran) {
            EXPECT_TRUE(m_last.fatals.empty());
            EXPECT_EQ(m_last.cells[0].val, 6);
            // The script ends with an exit and not with a return, so the call gives undefined.
            EXPECT_EQ(RValue_Kind(*Cell(self, Z + 1)), KIND_UNDEFINED);
        }
    }
    RValue_SetUndefined(&m_y);
    ForgetLentValues({Z + 1});
    RValue_SetUndefined(&method);
}

TEST_F(VMFastLoop, MethodCallsOnAStructInALocalMatchTheHandlers)
{
    constexpr int32_t Field = Z + 20; // the struct's method field
    constexpr int32_t W = Z + 1;      // self.w: the struct a bound method is bound to
    constexpr int32_t Q = Z + 2;      // self.q: what the method field is given
    constexpr int32_t S = Z + 30;     // the captured scope's variable
    // add(k): self.x += k, returning the new self.x; the captured forms add the enclosing s as well.
    const auto add = [](bool enclosing) {
        Asm a = Asm().PushVar(-1, X).Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u).Add(Word(0x0C, V, V));
        if (enclosing)
            a.Add(Word(0xC0, V, 0, 0xFFF4)).Add(0xA0000000u | S).Add(Word(0x0C, V, V));
        return a.PopVar(-1, X).PushVar(-1, X).Ret(V);
    };
    const int32_t plain = Script(add(false), "zvl_Script_add", 1);
    const int32_t kept = Script(add(false), "zvl_Script_kept", 1);
    // The flag is set before the first run of this script, so the loops meet a code that asks for
    // its locals to be kept. It has a script of its own, which leaves the plain one without the
    // flag.
    g_ppScripts[kept]->m_pCode->flags |= CODE_FLAG_KEEP_LOCALS;
    const int32_t captured = Script(add(true), "zvl_Script_captured", 1);
    const int32_t capturedWithoutLocals = Script(add(true), "zvl_Script_captured0", 1, 0);
    ValueKinds target("unused"), owner("unused"), scope("unused");
    *scope.object.pObj->GetOrAddSlot(S) = Number(100);
    const auto methodOf = [](int32_t script) {
        RValue method = Undefined();
        EXPECT_TRUE(Internal_MakeMethod(&method, 100000 + script));
        return method;
    };
    RValue method = methodOf(plain), keptMethod = methodOf(kept), bound = methodOf(plain),
           capturing = methodOf(captured), capturingWithoutLocals = methodOf(capturedWithoutLocals);
    // The self and the captured scope are written straight into the method objects. They are put
    // back to undefined before the methods are released at the end.
    static_cast<CScriptRef*>(bound.pObj)->m_boundSelf = owner.object;
    static_cast<CScriptRef*>(capturing.pObj)->m_capturedValue = scope.object;
    static_cast<CScriptRef*>(capturingWithoutLocals.pObj)->m_capturedValue = scope.object;
    RValue_Copy(Cell(self, W), &owner.object);
    struct Case {
        const char* name;
        RValue local; // what the local c holds (z)
        RValue field; // what c.f holds (q)
        int32_t argc;
        bool pushV;     // c is read with push.v local.c, not pushlocal.v
        // The plain method leaves x at 1, 3 and 6, and these results add up to 10. With the
        // captured scope each call adds 100 more, x becomes 101, 203 and 306, and the sum is 610.
        double results; // the three calls' results added up, in x; NaN when the calls report errors
        // This shows whose x was changed. A bound method gives the same results, 10 in all, but
        // works on the owner's x, so the target's stays 0.
        double targetX; // the target's x after the calls, in z
    } cases[] = {
        {"a method of the struct", target.object, method, 1, false, 10, 6},
        {"read with push.v", target.object, method, 1, true, 10, 6},
        {"two arguments", target.object, method, 2, false, 10, 6},
        {"fewer arguments than declared take the handler", target.object, method, 0, false, Nan(), 0},
        {"a bound method runs with its own self", target.object, bound, 1, false, 10, 0},
        {"a captured scope", target.object, capturing, 1, false, 610, 306},
        {"a captured scope without local slots", target.object, capturingWithoutLocals, 1, false, 610, 306},
        {"kept locals take the handler", target.object, keptMethod, 1, false, 10, 6},
        {"a script id takes the handler", target.object, Number(100000 + plain), 1, false, 10, 6},
        {"a field that is no method", target.object, Number(-5), 1, false, Nan(), 0},
        {"a string field", target.object, target.text, 1, false, Nan(), 0},
        {"a local that is no struct", Number(4), method, 1, false, Nan(), 0},
    };
    for (const Case& c : cases) {
        for (const bool drop : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (drop ? ", the second result dropped" : ""));
            // y.x = 0, w.x = 0, y.f = q, c = z; c.f(k) for k = 1, 2, 3 (with 100 before k for two
            // arguments); x = the results added up (but the second's, when dropped by popz.v), z = y.x.
            Asm a;
            PopField(a.PushInt(0).ConvIV().PushVar(-1, Y).PushI(-9), X);
            PopField(a.PushInt(0).ConvIV().PushVar(-1, W).PushI(-9), X);
            PopField(a.PushVar(-1, Q).PushVar(-1, Y).PushI(-9), Field);
            a.PushVar(-1, Z).PopVar(-7, X);
            // The start of each call sequence is noted, because the number of arguments changes
            // the positions. All three sites must have the fused form, not just the first.
            std::vector<int32_t> heads;
            for (int32_t k = 1; k <= 3; ++k) {
                if (c.argc == 2)
                    a.PushInt(100).ConvIV();
                if (c.argc >= 1)
                    a.PushInt(k).ConvIV();
                heads.push_back(a.Here());
                if (c.pushV)
                    a.PushVar(-7, X);
                else
                    a.PushLocal(X);
                // The struct is pushed twice: once as the self target of the call, and once to
                // read the method out of its field. The fused form needs both pushes to name the
                // same local.
                PushField(a.PushLocal(X).PushI(-9), Field).CallV(c.argc);
                // The first result stays on the stack and each later one is added to it, so one
                // value is left whether or not the second is dropped. A dropped result that was
                // still pushed, or an extra slot taken, would shift the sums that follow.
                if (drop && k == 2)
                    a.Popz(V);
                else if (k > 1)
                    a.Add(Word(0x0C, V, V));
            }
            a.PopVar(-1, X);
            PushField(a.PushVar(-1, Y).PushI(-9), X).PopVar(-1, Z);
            RValue_Copy(&m_y, &target.object);
            RValue_Copy(&m_z, &c.local);
            RValue_Copy(Cell(self, Q), &c.field);
            ExpectSameInBothLoops(a.Exit());
            if (std::isnan(c.results)) {
                // A case without a number must fail in at least one of the two ways, by an error
                // or by a fatal error; which of them it is follows from the handlers.
                EXPECT_FALSE(m_last.errors.empty() && m_last.fatals.empty());
            } else {
                EXPECT_TRUE(m_last.errors.empty());
                EXPECT_TRUE(m_last.fatals.empty());
                if (!drop) {
                    EXPECT_EQ(m_last.cells[0].val, c.results);
                }
                EXPECT_EQ(m_last.cells[2].val, c.targetX);
            }
            CCode* code = Code(a, "zvl_LocalMethod");
            code->bytecode->Prepare();
            for (int32_t head : heads)
                EXPECT_EQ(code->bytecode->fastOpTable[head], VM_FAST_LOCAL_METHOD_CALL);
        }
    }
    // One call site meets other methods in turn, in both loops: it follows the field to each code.
    {
        // y.x = 0, y.f = q, c = z; x = c.f(1)
        Asm a;
        PopField(a.PushInt(0).ConvIV().PushVar(-1, Y).PushI(-9), X);
        PopField(a.PushVar(-1, Q).PushVar(-1, Y).PushI(-9), Field);
        a.PushVar(-1, Z).PopVar(-7, X).PushInt(1).ConvIV().PushLocal(X);
        PushField(a.PushLocal(X).PushI(-9), Field).CallV(1).PopVar(-1, X);
        // The code is built once, so whatever a call site records about its callee is still there
        // when the field gets another method. Going back to the first method at the end covers a
        // site that has to learn the same callee again.
        CCode* code = Code(a.Exit(), "zvl_OneSite");
        RValue_Copy(&m_y, &target.object);
        RValue_Copy(&m_z, &target.object);
        const struct {
            const char* name;
            const RValue& method;
            double result;
        } turns[] = {{"plain", method, 1}, {"captured", capturing, 101}, {"plain again", method, 1}};
        for (const auto& turn : turns) {
            SCOPED_TRACE(turn.name);
            for (const bool debugLoop : {false, true}) {
                RValue_Copy(Cell(self, Q), &turn.method);
                const Outcome run = RunIn(code, debugLoop, 0, nullptr);
                EXPECT_TRUE(run.fatals.empty());
                // y.x is set to 0 by the program, so every run starts from there: 0 + 1 gives 1,
                // and with the captured 100 it gives 101.
                EXPECT_EQ(run.cells[0].val, turn.result);
            }
        }
    }
    // Not the sequence: two locals, a branch into it; the second read still gets its field form.
    Asm twoLocals = PushField(Asm().PushLocal(Y).PushLocal(X).PushI(-9), Field).CallV(0);
    // The branch at word 0 goes to word 3, the second push of the local. The first push, at word
    // 1, then may not go on into what follows it.
    Asm intoIt = PushField(Asm().Branch(0xB6, 3).PushLocal(X).PushLocal(X).PushI(-9), Field).CallV(0);
    const struct {
        const char* name;
        Asm program;
        int32_t head;
        uint8_t headForm; // the first read goes on into the field form unless a branch lands there
    } unfused[] = {{"two locals", twoLocals, 0, VM_FAST_LOCAL_PUSH_ON},
                   {"a branch to the second read", intoIt, 1, VM_FAST_PUSH_LOCAL}};
    for (const auto& u : unfused) {
        SCOPED_TRACE(u.name);
        CCode* code = Code(Asm(u.program).Exit(), "zvl_NoLocalMethod");
        code->bytecode->Prepare();
        EXPECT_EQ(code->bytecode->fastOpTable[u.head], u.headForm);
        EXPECT_EQ(code->bytecode->fastOpTable[u.head + 2], VM_FAST_LOCAL_FIELD_READ);
    }
    RValue_SetUndefined(&m_y);
    RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Field));
    ForgetLentValues({W, Q});
    // The bound self and the captured scopes are taken out first, so that releasing the methods
    // doesn't touch the structs, which were put there without a copy.
    static_cast<CScriptRef*>(bound.pObj)->m_boundSelf = Undefined();
    static_cast<CScriptRef*>(capturing.pObj)->m_capturedValue = Undefined();
    static_cast<CScriptRef*>(capturingWithoutLocals.pObj)->m_capturedValue = Undefined();
    for (RValue* value : {&method, &keptMethod, &bound, &capturing, &capturingWithoutLocals})
        RValue_SetUndefined(value);
}

TEST_F(VMFastLoop, EveryPushingFormGrowsTheStack)
{
    // Each form that pushes is repeated past the 32768-byte stack, then one more push lets any
    // pending growth happen, and the pushed values are added up: a form that pushed past the end
    // of the stack without growing it would lose values to the growth. The value pushed first
    // must come back unchanged.
    struct Case {
        const char* name;
        // The two builders have no captures and so convert to plain function pointers. The first
        // runs once and may set up a local or leave slots on the stack; the second must leave one
        // slot of the given type each time.
        void (*prepare)(Asm&);
        void (*push)(Asm&);
        uint32_t type;    // of one pushed slot
        // The counts follow from the slot sizes: 9000 slots of 4 bytes and 4500 of 8 take 36000
        // bytes each, and 2200 values of 16 bytes take 35200. All of these are more than the
        // stack's first size.
        int32_t count;    // pushes
        int32_t prepared; // slots the preparation leaves on the stack
        int32_t sum;      // of all those slots
    };
    const Case cases[] = {
        {"push.i immediate", [](Asm&) {}, [](Asm& a) { a.PushI(5); }, I, 9000, 0, 45000},
        {"push.i operand", [](Asm&) {}, [](Asm& a) { a.PushInt(5); }, I, 9000, 0, 45000},
        {"push.d", [](Asm&) {}, [](Asm& a) { a.PushD(5); }, D, 4500, 0, 22500},
        {"dup of 4 bytes", [](Asm& a) { a.PushInt(1); }, [](Asm& a) { a.Dup(I, 0); }, I, 9000, 1, 9001},
        {"dup of 8 bytes", [](Asm& a) { a.PushD(1); }, [](Asm& a) { a.Dup(D, 0); }, D, 4500, 1, 4501},
        {"conv.i.v", [](Asm&) {}, [](Asm& a) { a.PushInt(1).ConvIV(); }, V, 2200, 0, 2200},
        {"argument", [](Asm&) {}, [](Asm& a) { a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u); }, V, 2200, 0, 6600},
        {"argument by name", [](Asm&) {}, [](Asm& a) { a.PushVar(-15, ArgumentN(0)); }, V, 2200, 0, 6600},
        {"argument past the count", [](Asm&) {}, [](Asm& a) { a.PushVar(-15, ArgumentN(1)).Popz(V).PushI(1); }, I, 9000,
         0, 9000},
        {"local", [](Asm& a) { a.PushInt(2).ConvIV().PopVar(-7, X); }, [](Asm& a) { a.PushVar(-7, X); }, V, 2200, 0,
         4400},
        {"pushlocal", [](Asm& a) { a.PushInt(2).ConvIV().PopVar(-7, X); }, [](Asm& a) { a.PushLocal(X); }, V, 2200, 0,
         4400},
        {"two reads and a local store", [](Asm& a) { a.PushInt(2).ConvIV().PopVar(-7, X); },
         [](Asm& a) { a.PushLocal(X).PushVar(-7, X).PopVar(-7, X); }, V, 2200, 0, 4400},
        {"self variable", [](Asm& a) { a.PushD(2).PopIVar(-1, X, D); }, [](Asm& a) { a.PushVar(-1, X); }, V, 2200, 0,
         4400},
        {"self array item", [](Asm& a) { a.PushD(7).PushI(0).PopVarIndexed(-1, X, D); },
         [](Asm& a) { a.PushI(0).PushVarIndexed(-1, X); }, V, 2800, 0, 19600},
        // the call after the argument's sum (script 0 returns its argument) makes its own room
        {"a script call on an argument's sum", [](Asm&) {},
         [](Asm& a) { a.PushVar(-15, ArgumentN(0)).PushI(1).Add(Word(0x0C, I, V)).CallI(100000, 1); }, V, 2200, 0,
         8800},
    };
    Variable_BuiltIn_Init();
    g_argument0 = uint32_t(VM_Argument0Id());
    // The case with a script call names script 0, so this script has to be the first one
    // registered.
    ASSERT_EQ(Script(Asm().PushVar(-15, ArgumentN(0)).Ret(V), "zvl_Script_echo", 1), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        // 77 lies below everything else. It is the first slot to suffer if the stack is moved
        // without being copied whole.
        a.PushD(77);
        c.prepare(a);
        for (int32_t i = 0; i < c.count; ++i)
            c.push(a);
        // One more push and its removal give a growth that was put off the chance to happen before
        // the values are added up.
        a.PushI(0).Popz(I);
        // n slots need n - 1 adds, so the loop starts at 1 and counts the prepared slots as well.
        // For the dup of an int32 that is 9000 + 1 slots, 9000 adds and a sum of 9001.
        for (int32_t i = 1; i < c.count + c.prepared; ++i)
            a.Add(Word(0x0C, c.type, c.type));
        a.PopIVar(-1, Y, c.type);
        // The sum is gone from the stack by now and 77 is on top, if the pushes and adds were
        // balanced.
        a.PopIVar(-1, Z, D);
        a.PushD(0).PopIVar(-1, X, D); // each run makes its own array: leave none to compare
        ExpectSameInBothLoops(a.Exit(), {Number(3)});
        // The message is put together just when the check fails, so the first fatal error is read
        // from a list that isn't empty.
        EXPECT_TRUE(m_last.fatals.empty()) << m_last.fatals[0];
        EXPECT_EQ(VM_ValueToInt32(m_last.cells[1]), c.sum);
        EXPECT_EQ(m_last.cells[2].val, 77.0);
    }
}

TEST_F(VMFastLoop, SelfVariableReadsAndWritesMatchTheHandlers)
{
    ValueKinds kinds("self text");
    const RValue& text = kinds.text;
    const std::vector<ValueKinds::Case> values = kinds.Cases();
    struct Program {
        const char* name;
        Asm program;
    } programs[] = {
        {"copy z to x", Asm().PushVar(-1, Z).PopVar(-1, X)},
        {"z onto itself", Asm().PushVar(-1, Z).PopVar(-1, Z)},
        {"overwrite x twice", Asm().PushVar(-1, Z).PopVar(-1, X).PushInt(3).ConvIV().PopVar(-1, X)},
        {"z over y then y over z", Asm().PushVar(-1, Z).PopVar(-1, Y).PushInt(1).ConvIV().PopVar(-1, Z)},
        {"read of a missing variable", Asm().PushVar(-1, Z + 6).PopVar(-1, X)},
        {"write of a missing variable", Asm().PushVar(-1, Z).PopVar(-1, Z + 7)},
    };
    for (const ValueKinds::Case& c : values) {
        for (Program& p : programs) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
            RValue_Copy(&m_z, &c.z);
            Asm a = p.program;
            ExpectSameInBothLoops(a.Exit());
            ExpectSameHolders(a, text);
        }
    }
    ForgetLentValues({Z + 7});
}

TEST_F(VMFastLoop, SelfVariableArithmeticInPlaceMatchesTheHandlers)
{
    ValueKinds kinds("self text");
    // A negative zero is added to the usual kinds. Multiplied by 3 it stays negative, and in a sum
    // its sign depends on the other operand, so arithmetic in place has to give the exact bits.
    const std::vector<ValueKinds::Case> values = kinds.Cases({{"negative zero", Number(-0.0)}});
    RValue argumentText = Undefined();
    KKSetString(&argumentText, "argument");
    // push.v argscope.#k
    const auto argscope = [](Asm& a, uint32_t k) -> Asm& {
        return a.Add(Word(0xC0, V, 0, 0xFFF3)).Add(0xA0000000u | k);
    };
    struct Program {
        const char* name;
        Asm program;
        // The fused form reads and writes one and the same variable. "x = z + argument 0" has the
        // same instructions but another target, so it must not get the form; the missing variable
        // does get it, because that isn't known until the code runs.
        bool fused;
    } programs[] = {
        {"z += argument 0", argscope(Asm().PushVar(-1, Z), 0).Add(Word(0x0C, V, V)).PopVar(-1, Z), true},
        {"z -= argument 1", argscope(Asm().PushVar(-1, Z), 1).Add(Word(0x0D, V, V)).PopVar(-1, Z), true},
        {"z *= argument 0", argscope(Asm().PushVar(-1, Z), 0).Add(Word(0x08, V, V)).PopVar(-1, Z), true},
        {"z += an argument past the count", argscope(Asm().PushVar(-1, Z), 3).Add(Word(0x0C, V, V)).PopVar(-1, Z),
         true},
        {"z -= 2", Asm().PushVar(-1, Z).PushI(2).Add(Word(0x0D, I, V)).PopVar(-1, Z), true},
        {"z += 70000", Asm().PushVar(-1, Z).PushInt(70000).Add(Word(0x0C, I, V)).PopVar(-1, Z), true},
        {"z *= 1.5", Asm().PushVar(-1, Z).PushD(1.5).Add(Word(0x08, D, V)).PopVar(-1, Z), true},
        {"x = z + argument 0", argscope(Asm().PushVar(-1, Z), 0).Add(Word(0x0C, V, V)).PopVar(-1, X), false},
        {"a missing variable += 1", Asm().PushVar(-1, Z + 6).PushI(1).Add(Word(0x0C, I, V)).PopVar(-1, Z + 6), true},
    };
    // The second set has a string as argument 0. The same fused sequence then meets a number and a
    // string for its right operand, and for the string it has to leave z unchanged until the
    // handlers have decided.
    const std::vector<RValue> arguments[] = {{Number(3), Number(0.25)}, {argumentText, Number(1)}};
    for (const std::vector<RValue>& args : arguments) {
        for (const ValueKinds::Case& c : values) {
            for (Program& p : programs) {
                SCOPED_TRACE(testing::Message()
                             << c.name << ", " << p.name << ", argument 0 of kind " << RValue_Kind(args[0]));
                RValue_Copy(&m_z, &c.z);
                Asm a = p.program;
                ExpectSameInBothLoops(a.Exit(), args);
                CCode* code = Code(a, "zvl_SelfArith", uint32_t(args.size()));
                code->bytecode->Prepare();
                // The comparison with the flag covers both directions in one check: the form must
                // be there when expected and absent when not.
                EXPECT_EQ(code->bytecode->fastOpTable[0] == VM_FAST_SELF_ARITH, p.fused);
            }
        }
    }
    // A branch to the operand's push leaves the sequence unfused.
    Asm target = Asm().PushVar(-1, Z).Branch(0xB6, 1);
    argscope(target, 0).Add(Word(0x0C, V, V)).PopVar(-1, Z);
    CCode* code = Code(target, "zvl_SelfArithTarget", 1);
    code->bytecode->Prepare();
    EXPECT_NE(code->bytecode->fastOpTable[0], VM_FAST_SELF_ARITH);
    m_z = Number(4);
    ExpectSameInBothLoops(Asm(target).Popz(V).Exit(), {Number(3)});
    RValue_Free(&argumentText);
    ForgetLentValues({Z + 6});
}

TEST_F(VMFastLoop, SelfVariablesInRollbackModeTakeTheHandlers)
{
    // The flag is global, so it is switched back as soon as both loops have run and before
    // anything is checked. The copy of 4 from z to x has to work the same with it on.
    Variable_RollbackMode = true;
    m_z = Number(4);
    ExpectSameInBothLoops(Asm().PushVar(-1, Z).PopVar(-1, X).Exit());
    Variable_RollbackMode = false;
    EXPECT_EQ(m_last.cells[0].val, 4);
}

TEST_F(VMFastLoop, OnlyBranchesToInstructionStartsRunInline)
{
    // 0 push.i, 1 bt -2 (before the start), 2 b +2 (inside the next push), 3 push.i 32-bit,
    // 5 bf -4 (to the bt), 6 b +1 (to the end of the code)
    Asm a;
    a.PushI(1).Branch(0xB7, -2).Branch(0xB6, 2).PushInt(5).Branch(0xB8, -4).Branch(0xB6, 1);
    CCode* code = Code(a, "zvl_Branches", 0);
    code->bytecode->Prepare();
    const uint8_t* ops = code->bytecode->fastOpTable;
    ASSERT_NE(ops, nullptr);
    // The table entry is decided when the code is prepared, from the distance in the branch word.
    // A branch that has an inline form therefore goes to the start of an instruction or to the end
    // of the code, and the other two are left to the handler, which deals with a bad target when
    // it is run.
    EXPECT_EQ(ops[1], VM_FAST_NONE);
    EXPECT_EQ(ops[2], VM_FAST_NONE);
    EXPECT_EQ(ops[5], VM_FAST_BF);
    EXPECT_EQ(ops[6], VM_FAST_B);
}

TEST_F(VMFastLoop, ScriptCallsAndReturnsMatchTheHandlers)
{
    const uint32_t S = 6;
    // twice(n): n + n, through a nested call of add(a, b).
    const int32_t add = Script(Asm().PushVar(-13, 0).PushVar(-13, 1).Add(Word(0x0C, V, V)).Ret(V), "zvl_Script_add", 2);
    // The script passes its argument on twice to the other script, so its return comes right after
    // a call. With 21 the result is 42.
    const int32_t twice =
        Script(Asm().PushVar(-13, 0).PushVar(-13, 0).CallI(100000 + add, 2).Ret(V), "zvl_Script_twice", 1);
    // third(a): its third declared argument, padded as undefined.
    const int32_t third = Script(Asm().PushVar(-13, 2).Ret(V), "zvl_Script_third", 3);
    const int32_t text = Script(Asm().PushS(0).Add(Word(0x07, S, V)).Ret(V), "zvl_Script_text");
    // The push and the popz leave the stack empty and there is no return, so the call ends at the
    // end of the code and still has to give its caller a value.
    const int32_t offEnd = Script(Asm().PushI(1).Popz(I), "zvl_Script_offEnd");
    const char* strings[] = {"from a script"};
    g_ppStrings = strings;
    g_StringCount = 1;
    struct Case {
        const char* name;
        Asm program;
    } cases[] = {
        {"nested calls", Asm().PushInt(21).ConvIV().CallI(100000 + twice, 1).PopVar(-1, X)},
        {"padded arguments", Asm().PushInt(1).ConvIV().CallI(100000 + third, 1).PopVar(-1, X)},
        {"a script running off its end", Asm().CallI(100000 + offEnd, 0).PopVar(-1, X)},
        {"calls in a row", Asm()
                               .PushInt(2)
                               .ConvIV()
                               .CallI(100000 + twice, 1)
                               .PopVar(-1, X)
                               .PushInt(3)
                               .ConvIV()
                               .CallI(100000 + twice, 1)
                               .PopVar(-1, Y)},
        {"a missing script", Asm().CallI(100000 + 40, 0).PopVar(-1, X)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameInBothLoops(c.program.Exit());
    }
    ExpectSameInBothLoops(Asm().PushInt(21).ConvIV().CallI(100000 + twice, 1).PopVar(-1, X).Exit());
    EXPECT_EQ(m_last.cells[0].val, 42);
    // A string result is a new string in each run: both loops leave the same text.
    CCode* code = Code(Asm().CallI(100000 + text, 0).PopVar(-1, X).Exit(), "zvl_Fast");
    EXPECT_EQ(Text(RunIn(code, false, 0, nullptr).cells[0]), "from a script");
    EXPECT_EQ(Text(RunIn(code, true, 0, nullptr).cells[0]), "from a script");
    EXPECT_TRUE(Fatals().empty());
    // ret.v at the frame's own level ends the run with the value as its result.
    ExpectSameInBothLoops(Asm().PushInt(8).ConvIV().Ret(V).PushInt(9).ConvIV().PopVar(-1, X).Exit());
    EXPECT_EQ(m_last.result.val, 8);
    EXPECT_EQ(RValue_Kind(m_last.cells[0]), KIND_UNDEFINED);
    for (int32_t slot : {X, Y})
        RValue_SetUndefined(Cell(self, slot));
    g_ppStrings = nullptr;
    g_StringCount = 0;
}

TEST_F(VMFastLoop, PopzOfValuesMatchesTheHandler)
{
    RValue text = Undefined();
    KKSetString(&text, "dropped");
    // One value needs no release, the string does. After every round self.z and m_z are cleared,
    // so a count of 1 says that popz.v let go of exactly the reference that the push took.
    for (const RValue& z : {Number(3), Undefined(), Int64Value(5), text}) {
        SCOPED_TRACE(z.kind);
        RValue_Copy(&m_z, &z);
        ExpectSameInBothLoops(Asm().PushVar(-1, Z).Popz(V).Exit());
        RValue_SetUndefined(&m_z);
        RValue_SetUndefined(Cell(self, Z));
        EXPECT_EQ(text.pRefString->m_refCount, 1u);
    }
    RValue_Free(&text);
}

namespace {
// pop.i.<value type> into self.slot[i]: the value on top, the index below it.
Asm& PopItem(Asm& a, int32_t slot, uint32_t valueType)
{
    // This store has the value above the index, the opposite of PopVarIndexed in the local
    // programs, which wants the index on top. The index is an int32 slot in either case. Callers
    // therefore push the index first: PushI(1) and then PushI(9) stores 9 at index 1.
    return a.Add(Word(0x45, I, valueType, 0xFFFF)).Add(0x20000000u | uint32_t(slot));
}

// A fill of self.x[0..n) with i * 10, then x[k] read into y.
Asm FillAndRead(int32_t n, int32_t k)
{
    // The items are written from 0 upwards, each at the current end of the array. FillAndRead(5,
    // 3) leaves 0, 10, 20, 30, 40 and puts 30 into y. Passing k = n or k = -1 makes the last read
    // fail after a fill that worked. The numbers have to fit into 16 bits.
    Asm a;
    for (int32_t i = 0; i < n; ++i)
        PopItem(a.PushI(int16_t(i)).PushI(int16_t(i * 10)), X, I);
    a.PushI(int16_t(k)).PushVarIndexed(-1, X).PopVar(-1, Y);
    return a;
}

struct ArrayOutcome {
    std::vector<RValue> items;
    // The owner decides who may write the array without copying it, so it is compared along with
    // the items.
    int64_t owner = 0;
    RValue y;
    std::vector<std::string> errors;
    std::vector<std::string> fatals;
};
} // namespace

// The base fixture compares cells, but an array in self.x is a new object in every run and its
// reference can't be equal. This fixture takes the array apart and compares length, owner and
// items. Each run begins with its own array from make, so the first loop's writes are not seen by
// the second.
class VMFastItems : public VMFastLoop {
protected:
    // Runs the program with self.x holding a fresh array made by make (or nothing), in one loop.
    ArrayOutcome RunItems(const Asm& program, bool debugLoop, RefDynamicArrayOfRValue* (*make)())
    {
        // Both cells are cleared first, so that neither the array nor the item read by the
        // previous run is taken for a result of this one.
        for (int32_t slot : {X, Y})
            RValue_SetUndefined(Cell(self, slot));
        if (make != nullptr) {
            Cell(self, X)->pArray = make();
            Cell(self, X)->kind = KIND_ARRAY;
        }
        Errors().clear();
        Fatals().clear();
        // This flag picks the loop: with a debugger attached the run goes through the handlers,
        // without one through the fast loop. It is set back right after the run, as later runs
        // would otherwise take the debug loop without anyone asking for it.
        g_VMDebuggerAttached = debugLoop;
        Run(Code(program, "zvl_Items"));
        g_VMDebuggerAttached = false;
        ArrayOutcome o;
        o.y = *Cell(self, Y);
        // A program can leave something other than an array in x. The list of items then stays
        // empty and the owner 0.
        if (RValue_Kind(*Cell(self, X)) == KIND_ARRAY) {
            RefDynamicArrayOfRValue* array = Cell(self, X)->pArray;
            o.items.assign(array->m_pItems, array->m_pItems + array->m_length);
            o.owner = array->m_owner;
        }
        o.errors = Errors();
        o.fatals = Fatals();
        return o;
    }

    void ExpectSameItemsInBothLoops(const Asm& program, RefDynamicArrayOfRValue* (*make)() = nullptr)
    {
        const ArrayOutcome fast = RunItems(program, false, make);
        const ArrayOutcome handlers = RunItems(program, true, make);
        EXPECT_EQ(fast.fatals, handlers.fatals);
        EXPECT_EQ(fast.errors, handlers.errors);
        EXPECT_EQ(fast.owner, handlers.owner);
        // The loop below reads both lists with one index, so a difference in length has to stop
        // the comparison here.
        ASSERT_EQ(fast.items.size(), handlers.items.size());
        for (size_t i = 0; i < fast.items.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(fast.items[i].kind, handlers.items[i].kind);
            // Strings are compared by their text and everything else by its 64 bits. Each run may
            // have its own string object with the same characters.
            if (RValue_Kind(fast.items[i]) == KIND_STRING)
                EXPECT_EQ(Text(fast.items[i]), Text(handlers.items[i]));
            else
                EXPECT_EQ(fast.items[i].v64, handlers.items[i].v64);
        }
        EXPECT_EQ(fast.y.kind, handlers.y.kind);
        if (RValue_Kind(fast.y) == KIND_STRING)
            EXPECT_EQ(Text(fast.y), Text(handlers.y));
        else
            EXPECT_EQ(fast.y.v64, handlers.y.v64);
        // The fast loop's outcome is kept, so a test can check fixed numbers after the comparison.
        m_items = fast;
    }

    void TearDown() override
    {
        // The cells are emptied while self still exists, that is before the base fixture takes it
        // down.
        for (int32_t slot : {X, Y})
            RValue_SetUndefined(Cell(self, slot));
        VMFastLoop::TearDown();
    }

    ArrayOutcome m_items;
};

TEST_F(VMFastItems, FillsAndReadsMatchTheHandlers)
{
    struct Case {
        const char* name;
        Asm program;
    } cases[] = {
        {"fill from nothing and read back", FillAndRead(5, 3)},
        {"write past the end grows with zeros",
         PopItem(Asm().PushI(6).PushI(1), X, I).PushI(2).PushVarIndexed(-1, X).PopVar(-1, Y)},
        {"a double value", PopItem(Asm().PushI(0).PushD(2.5), X, D).PushI(0).PushVarIndexed(-1, X).PopVar(-1, Y)},
        {"overwrite in place",
         PopItem(FillAndRead(3, 1).PushI(1).PushI(-4), X, I).PushI(1).PushVarIndexed(-1, X).PopVar(-1, Y)},
        {"read past the end", FillAndRead(2, 2)},
        {"read at a negative index", FillAndRead(2, -1)},
        {"write at a negative index", PopItem(FillAndRead(2, 0).PushI(-1).PushI(5), X, I)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameItemsInBothLoops(c.program.Exit());
    }
    // The last case above ended in an error, so the plain fill is run again before its numbers are
    // checked: five items, the last 40, and item 3 read as 30. The owner must be the struct whose
    // variable was written.
    ExpectSameItemsInBothLoops(FillAndRead(5, 3).Exit());
    ASSERT_EQ(m_items.items.size(), 5u);
    EXPECT_EQ(m_items.items[4].val, 40);
    EXPECT_EQ(m_items.y.val, 30);
    EXPECT_EQ(m_items.owner, reinterpret_cast<int64_t>(self));
}

// The item forms remember where they last found self.x: one code run on two structs in turn
// writes and reads each one's own array.
TEST_F(VMFastItems, ItemSitesFollowSelfFromStructToStruct)
{
    CCode* code = Code(FillAndRead(3, 2).Exit(), "zvl_TwoSelves");
    // A second struct with the same variable stands beside self. The code is shared and so are its
    // item sites, and what they remember about the first struct is wrong for this one.
    KKObjectBase* second = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
    KKObjectBase* const selves[] = {self, second};
    for (KKObjectBase* object : selves) {
        RValue* x = object->GetOrAddSlot(X);
        RValue_SetUndefined(x);
        x->pArray = CreateArray();
        x->kind = KIND_ARRAY;
    }
    // The order self, second, self makes the sites change twice, back to a struct they have seen
    // before as well. With two turns alone, a site that never updated after its second struct
    // could go unnoticed.
    for (KKObjectBase* object : {self, second, self}) {
        // What the other struct's array held before, so that a write meant for this one shows.
        KKObjectBase* other = object == self ? second : self;
        const int32_t otherLength = other->GetOrAddSlot(X)->pArray->m_length;
        RValue_SetUndefined(object->GetOrAddSlot(Y));
        RValue result = Undefined();
        // The struct is passed both as self and as other, and a result slot is given although the
        // code doesn't return a value.
        VM_ExecCode(code, object, object, &result, nullptr, 0, nullptr);
        RValue_Free(&result);
        ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
        const RefDynamicArrayOfRValue* array = object->GetOrAddSlot(X)->pArray;
        ASSERT_EQ(array->m_length, 3);
        EXPECT_EQ(array->m_pItems[2].val, 20);
        EXPECT_EQ(object->GetOrAddSlot(Y)->val, 20);
        // The other struct's array must be as long as before. In the first turn it is still empty,
        // so a write that went astray would show here at once.
        EXPECT_EQ(other->GetOrAddSlot(X)->pArray->m_length, otherLength);
    }
    // The variables are emptied before the struct is freed, so its array is let go through the
    // normal way.
    RValue_SetUndefined(second->GetOrAddSlot(X));
    RValue_SetUndefined(second->GetOrAddSlot(Y));
    KKObjectBase::FreeObject(second, false);
}

TEST_F(VMFastItems, ArraysTheHandlerMustWriteMatchIt)
{
    // These makers have no captures, because RunItems takes a plain function pointer. Each builds
    // a new array per call, with an item at index 1, where the program writes and reads.
    auto immutable = []() {
        RefDynamicArrayOfRValue* array = CreateArray();
        array->ItemForWrite(1);
        array->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
        return array;
    };
    auto withString = []() {
        RefDynamicArrayOfRValue* array = CreateArray();
        KKSetString(array->ItemForWrite(1), "item");
        return array;
    };
    auto ownedElsewhere = []() {
        RefDynamicArrayOfRValue* array = CreateArray();
        array->ItemForWrite(2);
        // The owner is a number that can't be mistaken for self. Together with the second
        // reference it makes the array one that copy-on-write may not change in place.
        array->m_owner = 12345;
        array->IncRef(); // held by another value too
        return array;
    };
    const bool savedCopyOnWrite = g_ArrayCopyOnWrite;
    // Copying on write is a global setting, so the old value is kept and put back at the end. It
    // is on here because the shared case depends on it.
    g_ArrayCopyOnWrite = true;
    struct Case {
        const char* name;
        RefDynamicArrayOfRValue* (*make)();
    } cases[] = {
        {"immutable", immutable},
        {"a string item", withString},
        {"shared with another owner", ownedElsewhere},
    };
    Asm program = PopItem(Asm().PushI(1).PushI(9), X, I).PushI(1).PushVarIndexed(-1, X).PopVar(-1, Y).Exit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameItemsInBothLoops(program, c.make);
    }
    // The shared array was copied, not written: the copy holds the stored number.
    ExpectSameItemsInBothLoops(program, ownedElsewhere);
    EXPECT_EQ(m_items.y.val, 9);
    EXPECT_EQ(m_items.owner, reinterpret_cast<int64_t>(self));
    // A string item is read as a copy holding its own reference.
    ExpectSameItemsInBothLoops(Asm().PushI(1).PushVarIndexed(-1, X).PopVar(-1, Y).Exit(), withString);
    EXPECT_EQ(Text(m_items.y), "item");
    g_ArrayCopyOnWrite = savedCopyOnWrite;
}

TEST_F(VMFastItems, ItemsOfAnythingButAnArrayMatchTheHandlers)
{
    // x a number: the read is the handler's error; the write makes x an array.
    ExpectSameItemsInBothLoops(
        Asm().PushInt(4).ConvIV().PopVar(-1, X).PushI(0).PushVarIndexed(-1, X).PopVar(-1, Y).Exit());
    ExpectSameItemsInBothLoops(PopItem(Asm().PushI(0).PushI(3), X, I).Exit());
    ASSERT_EQ(m_items.items.size(), 1u);
    EXPECT_EQ(m_items.items[0].val, 3);
    // In rollback mode every write takes the handler.
    Variable_RollbackMode = true;
    ExpectSameItemsInBothLoops(FillAndRead(3, 2).Exit());
    Variable_RollbackMode = false;
    // The fill gives 0, 10, 20 in this mode too, so the read of item 2 is 20.
    EXPECT_EQ(m_items.y.val, 20);
}

TEST_F(VMFastLoop, ComparisonsWithADoubleMatchTheHandlers)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Pair {
        const char* name;
        // The value is on the left and the double on top, the one combination this form is for.
        // The values include an int64, a string and undefined, which have to be left to the
        // handler.
        Asm operands; // a value, then a double
    } pairs[] = {
        {"number value and double", Asm().PushInt(5).ConvIV().PushD(5.0)},
        {"within epsilon", Asm().PushD(1.0).Add(Word(0x07, D, V)).PushD(1.000001)},
        {"apart", Asm().PushD(2.0).Add(Word(0x07, D, V)).PushD(-1.5)},
        {"NaN double", Asm().PushInt(1).ConvIV().PushD(Nan())},
        {"NaN value and NaN double", Asm().PushD(Nan()).Add(Word(0x07, D, V)).PushD(Nan())},
        {"infinities", Asm().PushD(inf).Add(Word(0x07, D, V)).PushD(inf)},
        {"int64 value", Asm().PushVar(-1, Z).PushD(40.0)},
        {"string value", Asm().PushVar(-1, Y).PushD(3.0)},
        {"undefined value", Asm().PushVar(-1, X).PushD(3.0)},
    };
    m_z = Int64Value(40);
    ValueKinds kinds("3");
    RValue_Copy(&m_y, &kinds.text);
    for (const Pair& p : pairs) {
        for (uint32_t kind = 1; kind <= 6; ++kind) {
            SCOPED_TRACE(testing::Message() << p.name << " kind " << kind);
            Asm a = p.operands;
            // Each of the six kinds is tried, as an unordered or nearly equal pair can go right
            // for one and wrong for another.
            a.Add(Set(D, V, kind)).PopIVar(-1, X, B);
            ExpectSameInBothLoops(a.Exit());
        }
    }
    CCode* code = Code(Asm(pairs[0].operands).Add(Set(D, V, 1)).Exit(), "zvl_SetVD");
    code->bytecode->Prepare();
    // The operands take six words: two for the int32, one for its conversion and three for the
    // double. The comparison is word 6.
    EXPECT_EQ(code->bytecode->fastOpTable[6], VM_FAST_SET_VD);
    RValue_SetUndefined(&m_y);
    ForgetLentValues();
}

TEST_F(VMFastLoop, LoopsBoundedByADoubleMatchTheHandlers)
{
    Variable_BuiltIn_Init();
    g_argument0 = uint32_t(VM_Argument0Id());
    // The limits are doubles, so the push of the limit is three words long and the branch lies
    // further from the start of the test. The second loop leaves when x equals 7, which from 0.5
    // it never does, so the cap on the rounds ends it.
    const CountingLoop loops[] = {
        {true, Asm().PushD(9.5), D, 1, 0xB8, Asm().PushI(1), I, 0x0C},
        {false, Asm().PushD(7.0), D, 3, 0xB7, Asm().PushI(1), I, 0x0C},
        {true, Asm().PushD(Nan()), D, 4, 0xB8, Asm().PushI(1), I, 0x0C},
        {false, Asm().PushD(-2.5), D, 5, 0xB8, Asm().PushD(0.5), D, 0x0D},
    };
    const RValue starts[] = {Number(0), Number(0.5), Number(Nan()), Int64Value(1)};
    for (const RValue& start : starts) {
        for (size_t i = 0; i < std::size(loops); ++i) {
            SCOPED_TRACE(testing::Message() << "start " << RValue_ToReal(&start) << ", loop " << i);
            m_z = start;
            ExpectSameInBothLoops(Build(loops[i]).Exit());
        }
    }
    m_z = Number(0);
    ExpectSameInBothLoops(Build(loops[0]).Exit());
    // 9 is still below 9.5 and 10 isn't, so the local ends at 10.
    EXPECT_EQ(m_last.cells[0].val, 10);
    CCode* loop = Code(Build(loops[0]).Exit(), "zvl_DoubleBound");
    loop->bytecode->Prepare();
    EXPECT_EQ(loop->bytecode->fastOpTable[9], VM_FAST_LOCAL_COMPARE_BRANCH);
    // An argument against a double: push.v argument0, push.d c, set.d.v, bf.
    Asm a;
    a.PushVar(-15, ArgumentN(0)).PushD(2.5).Add(Set(D, V, 1));
    // The branch jumps over the store, so x is set when the argument is below 2.5. At 2.5 itself,
    // and for a NaN, the comparison decides whether x stays unset.
    const int32_t over = a.BranchForward(0xB8);
    a.PushI(1).Add(Word(0x07, I, V)).PopVar(-1, X);
    a.Patch(over);
    for (const RValue& n : {Number(1), Number(2.5), Number(Nan()), Int64Value(2), Undefined()}) {
        SCOPED_TRACE(RValue_ToReal(&n));
        ExpectSameInBothLoops(Asm(a).Exit(), {n});
    }
    CCode* argument = Code(Asm(a).Exit(), "zvl_ArgumentDoubleBound", 1);
    argument->bytecode->Prepare();
    EXPECT_EQ(argument->bytecode->fastOpTable[0], VM_FAST_ARGUMENT_COMPARE_BRANCH);
    ForgetLentValues();
}

TEST_F(VMFastLoop, StructFieldsWithTheScopeInTheWordMatchTheHandlers)
{
    ValueKinds kinds("field text");
    const RValue& text = kinds.text;
    ValueKinds target("unused");
    constexpr int32_t Small = 3; // a field named like a built-in variable
    constexpr int32_t Large = Z + 20;
    // In the other field test -9 is pushed as an int32 and taken from the stack. Here it is the
    // scope in the low half of the instruction word, so there is no push between the struct and
    // the field access, and the sequences are one word shorter.
    constexpr int32_t T = -9; // the stack target in the instruction word
    struct Program {
        const char* name;
        Asm program;
        bool copied; // x receives z back from the field
    } programs[] = {
        {"store and read a field",
         Asm().PushVar(-1, Z).PushVar(-1, Y).PopVar(T, Large).PushVar(-1, Y).PushVar(T, Large).PopVar(-1, X), true},
        {"a field with a small id",
         Asm().PushVar(-1, Z).PushVar(-1, Y).PopVar(T, Small).PushVar(-1, Y).PushVar(T, Small).PopVar(-1, X), true},
        {"the target in a local",
         Asm()
             .PushVar(-1, Y)
             .PopVar(-7, X)
             .PushVar(-1, Z)
             .PushLocal(X)
             .PopVar(T, Large)
             .PushVar(-7, X)
             .PushVar(T, Large)
             .PopVar(-1, X),
         true},
        {"a missing field", Asm().PushVar(-1, Y).PushVar(T, Large + 1).PopVar(-1, X), false},
        {"a local that is no struct", Asm().PushVar(-1, Z).PopVar(-7, X).PushLocal(X).PushVar(T, Large).PopVar(-1, X),
         false},
        {"an undefined target", Asm().PushVar(-1, X).PushVar(T, Large).PopVar(-1, X), false},
        {"a store into an undefined target", Asm().PushVar(-1, Z).PushVar(-1, X).PopVar(T, Large), false},
        {"a store into a number target", Asm().PushVar(-1, Z).PushInt(7).ConvIV().PopVar(T, Large), false},
        {"a value plus a local's field",
         Asm()
             .PushVar(-1, Y)
             .PopVar(-7, X)
             .PushVar(-1, Z)
             .PushLocal(X)
             .PopVar(T, Small)
             .PushVar(-1, Z)
             .PushLocal(X)
             .PushVar(T, Small)
             .Add(Word(0x0C, V, V))
             .PopVar(-1, X),
         false},
    };
    RValue_Copy(&m_y, &target.object);
    for (const ValueKinds::Case& c : kinds.Cases()) {
        for (Program& p : programs) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << p.name);
            Asm a = p.program;
            ExpectSameWithValue(a.Exit(), c.z, p.copied);
            ExpectSameHolders(a, text);
        }
    }
    // The single forms, and the fused forms at a struct local's push.
    CCode* single = Code(Asm(programs[0].program).Exit(), "zvl_TargetFields");
    single->bytecode->Prepare();
    // A store wants the struct above the value. The two pushes take words 0 to 3, which puts the
    // store at word 4, and the read at word 8 follows one more push of the struct.
    EXPECT_EQ(single->bytecode->fastOpTable[4], VM_FAST_POP_TARGET_FIELD);
    EXPECT_EQ(single->bytecode->fastOpTable[8], VM_FAST_PUSH_TARGET_FIELD);
    CCode* fused = Code(Asm(programs[8].program).Exit(), "zvl_FusedTargetFields");
    fused->bytecode->Prepare();
    // The fused forms are the ones of the longer spelling, found at the push of the local: the
    // write at word 6, and the read joined with the add at word 12. The sum is 2.5 + 2.5 = 5.
    EXPECT_EQ(fused->bytecode->fastOpTable[6], VM_FAST_LOCAL_FIELD_WRITE);
    EXPECT_EQ(fused->bytecode->fastOpTable[12], VM_FAST_LOCAL_FIELD_ARITH);
    RValue_Copy(&m_z, &kinds.Cases()[0].z);
    ExpectSameInBothLoops(Asm(programs[8].program).Exit());
    EXPECT_EQ(m_last.cells[0].val, 5);
    RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Small));
    RValue_SetUndefined(target.object.pObj->GetOrAddSlot(Large));
    EXPECT_EQ(text.pRefString->m_refCount, 1u);
    RValue_SetUndefined(&m_y);
    ForgetLentValues();
}

TEST_F(VMFastLoop, ALevelsLocalsCoverTheLocalIdsItsCodeUses)
{
    // Local ids are game-wide: the called script declares one local but uses the id of the sixth.
    constexpr int32_t Far = VARIABLE_ID_BASE + 5;
    Asm count; // k = 0; while (k < 20) k += 1; return k
    count.PushI(0).PopIVar(-7, Far, I);
    const int32_t top = count.Here();
    count.PushLocal(Far).PushI(20).Add(Set(I, V, 1));
    const int32_t done = count.BranchForward(0xB8);
    count.PushVar(-7, Far).PushI(1).Add(Word(0x0C, I, V)).PopVar(-7, Far);
    count.Branch(0xB6, top - count.Here());
    count.Patch(done);
    count.PushLocal(Far).Ret(V);
    // The script declares a single local slot, but its code uses the sixth id. Without widening,
    // the local would lie outside the level's slots, and in a loop the damage would repeat on each
    // of the 20 rounds.
    const int32_t counter = Script(count, "zvl_Script_count", 0, 1);
    ExpectSameInBothLoops(Asm().CallI(100000 + counter, 0).PopVar(-1, X).Exit());
    EXPECT_TRUE(m_last.fatals.empty());
    EXPECT_EQ(m_last.cells[0].val, 20);

    // The slots a level takes: its declared count widened to the highest local id its words use;
    // none (on first use) when no instruction reaches its locals; no widening past the limit or
    // for a code that declares no locals.
    const struct {
        const char* name;
        Asm program;
        uint32_t declared;
        // This is one more than the highest local id in the code, counted from VARIABLE_ID_BASE:
        // the id 5 above the base gives 6, and 4000 above it gives 4001. 0 means that locals are
        // reached but no id is named, as with the argument of an outer level. -1 stays when
        // nothing in the code touches locals.
        int32_t used;
        // The larger of the declared count and the used one, with two exceptions: 4001 is past the
        // limit, so the declared 1 stays, and a code that declares no locals gets 0 even though it
        // uses the id of the sixth. Those locals then have to be found in another way than by
        // slot.
        int32_t slots;
    } cases[] = {
        {"a far local", Asm(count), 1, 6, 6},
        {"locals within the count", Asm().PushLocal(X).PopVar(-7, Y).Exit(), 4, 3, 4},
        {"no local instruction", Asm().PushVar(-1, X).PopVar(-1, Y).Exit(), 3, -1, 3},
        {"a popped scope may be local", Asm().PushI(-7).Add(Word(0xC0, V)).Add(0x80000000u | Y).PopVar(-1, X).Exit(), 1,
         3, 3},
        {"an argument of an outer level", Asm().PushVar(-13, 0x0102).PopVar(-1, X).Exit(), 2, 0, 2},
        {"past the limit", Asm().PushLocal(VARIABLE_ID_BASE + 4000).PopVar(-1, X).Exit(), 1, 4001, 1},
        {"no declared locals", Asm().PushLocal(Far).PopVar(-1, X).Exit(), 0, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCode* code = Code(c.program, "zvl_LocalSlots", 0, c.declared);
        // The count is worked out during preparation, so before that the field can't be told from
        // a code without local instructions.
        EXPECT_EQ(code->bytecode->localSlots, -1) << "unknown before preparation";
        code->bytecode->Prepare();
        EXPECT_EQ(code->bytecode->localSlots, c.used);
        EXPECT_EQ(VM_LocalsSlotCount(code), c.slots);
    }
    ForgetLentValues();
}
