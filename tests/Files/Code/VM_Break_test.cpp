/*
 * Assembles short programs around the interpreter's break opcode, whose low 16 bits pick a
 * sub-operation, runs them and reads the outcome from variable cells of self and from the Fatals
 * and Errors lists. Where the stack effect matters, an ordinary store follows the sub-operation
 * and picks up what it left. The last two tests patch code words through the breakpoint table,
 * which is global and keeps addresses: it is initialised first, and cleared before the words it
 * points at go away.
 */
#include "Files/Code/Code_Array.h"
#include "Files/Code/VM_Break.h"
#include "Files/Code/VM_Call.h"
#include "Files/Code/VM_Format.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

using namespace vmrun;

namespace {
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;

class VMBreak : public VMTest {};
} // namespace

TEST_F(VMBreak, ChkindexChecksWithoutPopping)
{
    struct Case {
        int32_t index;
        const char* fatal;
    } cases[] = {
        {31999, nullptr}, {0, nullptr}, {32000, "Array index must be < 32000"}, {-1, "Array index must be positive"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Fatals().clear();
        // The store takes its int32 from the top of the stack, so X equals the index only if the
        // check left it there.
        Run(Code(Asm().PushInt(c.index).Break(0xFFFF).PopIVar(-1, X, 2).Exit()));
        if (c.fatal == nullptr) {
            EXPECT_TRUE(Fatals().empty());
            EXPECT_EQ(Cell(self, X)->val, c.index);
        } else {
            ASSERT_EQ(Fatals().size(), 1u);
            EXPECT_EQ(Fatals()[0], c.fatal);
        }
    }
}

TEST_F(VMBreak, NullishTestPushesBoolAboveTheValue)
{
    struct Case {
        const char* name;
        RValue value;
        int32_t expected;
    } cases[] = {{"undefined", Undefined(), 1}, {"number", Number(0), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *Cell(self, Y) = c.value;
        // The bool is on top and goes to X as a 4-byte int; popz.v then drops the tested value,
        // still below it. The number 0 must give 0: it is falsy but not nullish.
        Run(Code(Asm().PushVar(-1, Y).Break(0xFFF6).PopIVar(-1, X, 2).Popz(5).Exit()));
        EXPECT_TRUE(Fatals().empty());
        EXPECT_EQ(Cell(self, X)->val, c.expected);
    }
}

TEST_F(VMBreak, SetownerPopsTheStamp)
{
    Run(Code(Asm().PushInt(-5).Break(0xFFFB).PushD(1).PopIVar(-1, X, 0).Exit()));
    EXPECT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, X)->val, 1);
}

TEST_F(VMBreak, StaticInitialisationFlag)
{
    // Reads the flag, sets it and reads it again, so X holds the state before (0) and Y the state
    // after (1).
    CCode* code = Code(Asm().Break(0xFFFA).PopIVar(-1, X, 4).Break(0xFFF9).Break(0xFFFA).PopIVar(-1, Y, 4).Exit());
    Run(code);
    EXPECT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, X)->val, 0);
    EXPECT_EQ(Cell(self, Y)->val, 1);
    ASSERT_NE(code->staticObject, nullptr);
    EXPECT_STREQ(code->staticObject->m_pClassName, "[[Method]]");
    // The run attached this object to the code; the pointer is cleared after the free so the
    // record does not keep a dead address.
    KKObjectBase::FreeObject(code->staticObject, false);
    code->staticObject = nullptr;
}

TEST_F(VMBreak, NestedArrayStoreThroughPushacAndPopaf)
{
    // self.x[2][3] = 7 with self.x an array: pushac reaches x[2] (made an array), popaf stores.
    Asm a;
    a.PushD(0).PushI(0).PopVarIndexed(-1, X, 0);                                  // self.x = [0]
    // Pushed first because popaf finds the value below the pointer and the last index.
    a.PushD(7);                                                                   // value
    a.PushVar(-1, X);                                                             // the outer array
    a.PushI(2).Break(0xFFFC);                                                     // pointer to x[2]
    a.PushI(3).Break(0xFFFD);                                                     // store
    a.PushVar(-1, X).PushI(2).Break(0xFFFE).PushI(3).Break(0xFFFE).PopVar(-1, Y); // y = x[2][3]
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
    const RValue* x = Cell(self, X);
    ASSERT_EQ(x->kind & KIND_MASK, KIND_ARRAY);
    // An array grows to the highest index reached plus one: 2 + 1 = 3 outside, 3 + 1 = 4 inside.
    ASSERT_EQ(x->pArray->GetLength(), 3);
    const RValue* inner = x->pArray->GetItem(2);
    ASSERT_EQ(inner->kind & KIND_MASK, KIND_ARRAY);
    EXPECT_EQ(inner->pArray->GetLength(), 4);
    EXPECT_EQ(Cell(self, Y)->val, 7);
}

TEST_F(VMBreak, PushacOnANonArrayAndPopafWithoutPointerReport)
{
    *Cell(self, Y) = Number(1);
    Asm a;
    a.PushVar(-1, Y).PushI(0).Break(0xFFFC).Popz(5);        // not an array: only the index goes
    a.PushVar(-1, Y).PushVar(-1, Y).PushI(0).Break(0xFFFD); // middle operand is no pointer
    a.PushD(4).PopIVar(-1, X, 0);
    Run(Code(a.Exit()));
    // Both mistakes are reported as errors, not fatals, so the run goes on and the store of 4
    // still happens.
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0], "variable is not an array");
    EXPECT_EQ(Errors()[1], "Array setup incorrect");
    EXPECT_EQ(Cell(self, X)->val, 4);
}

TEST_F(VMBreak, UnknownSubOperationIsFatal)
{
    Run(Code(Asm().Break(0x1234).Exit()));
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_EQ(Fatals()[0], "Unhandled break instruction 00001234");
}

TEST_F(VMBreak, TableHoldsAtMost255EntriesAndRestoresWords)
{
    VM_InitBreakpoints();
    uint32_t words[300];
    for (uint32_t i = 0; i < 300; ++i)
        words[i] = i;
    for (uint32_t i = 0; i < 300; ++i)
        VM_AddBreakpoint(reinterpret_cast<uint64_t>(&words[i]), 0, nullptr);
    // Adds a word that is already in the table, at a time when the table is full; words[0] must
    // still come back as 0 after the restore.
    VM_AddBreakpoint(reinterpret_cast<uint64_t>(&words[0]), 0, nullptr);
    VM_PatchBreakpoints();
    EXPECT_EQ(words[0], VM_BREAKPOINT_WORD);
    EXPECT_EQ(words[254], VM_BREAKPOINT_WORD);
    EXPECT_EQ(words[255], 255u);
    EXPECT_EQ(g_VMBreakpoints[255].address, VM_BREAKPOINT_EMPTY);
    VM_RestoreBreakpointWords();
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[254], 254u);
    // Removed while the original words are in place, so the next patch must pass over words[3].
    VM_RemoveBreakpoint(reinterpret_cast<uint64_t>(&words[3]));
    VM_PatchBreakpoints();
    EXPECT_EQ(words[3], 3u);
    VM_RestoreBreakpointWords();
    VM_ClearBreakpoints();
}

TEST_F(VMBreak, BreakpointsOnConsecutiveWordsRunTheRealInstructions)
{
    VM_InitBreakpoints();
    CCode* code = Code(Asm().PushI(4).PopIVar(-1, X, 2).Exit());
    uint32_t* words = code->bytecode->words;
    VM_AddBreakpoint(reinterpret_cast<uint64_t>(&words[0]), 0, nullptr);
    VM_AddBreakpoint(reinterpret_cast<uint64_t>(&words[1]), 0, nullptr);
    VM_PatchBreakpoints();
    g_VMDebuggerAttached = true;
    Run(code);
    g_VMDebuggerAttached = false;
    EXPECT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, X)->val, 4);
    // The real instructions ran, as X shows, yet both breakpoint words are in place afterwards,
    // ready to hit again.
    EXPECT_EQ(words[0], VM_BREAKPOINT_WORD);
    EXPECT_EQ(words[1], VM_BREAKPOINT_WORD);
    VM_RestoreBreakpointWords();
    VM_ClearBreakpoints();
    EXPECT_EQ(words[0], Word(0x84, 2, 0, 4));
}
