#pragma once
// The fixture of the fast-loop tests: a program runs through the fast loop and through the debug
// loop, which always calls the handlers, and both must leave the same self cells, result, errors
// and fatal errors.

#include "VM_LoopOutcome.h"
#include "VM_TestSupport.h"
#include "VM_ValueKinds.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace vmrun {
class VMFastLoop : public VMTest {
protected:
    Outcome RunIn(CCode* code, bool debugLoop, int32_t argc, const RValue* args)
    {
        Errors().clear();
        Fatals().clear();
        for (int32_t slot : {X, Y, Z})
            RValue_SetUndefined(Cell(self, slot));
        RValue_Copy(Cell(self, Y), &m_y);
        RValue_Copy(Cell(self, Z), &m_z);
        std::vector<RValue> lent(args, args + argc);
        // Both loops count branches from the run's start, so both pump at the same ones.
        const auto pump = g_VMServices.pumpMessages;
        g_VMServices.pumpMessages = [] { ++Pumps(); };
        Pumps() = 0;
        g_BranchesBeforePump = VM_BRANCHES_PER_PUMP;
        g_VMDebuggerAttached = debugLoop;
        Outcome o;
        o.result = Run(code, argc, lent.data());
        g_VMDebuggerAttached = false;
        g_VMServices.pumpMessages = pump;
        o.pumps = Pumps();
        ReadCells(o, self, {X, Y, Z});
        o.errors = Errors();
        o.fatals = Fatals();
        return o;
    }

    // The code appends to self.x: the fast loop leaves what the handlers leave, errors included, and
    // the text ends as given (when given and a string results).
    void ExpectAppendMatchesTheHandlers(CCode* code, const char* text)
    {
        const Outcome fast = RunIn(code, false, 0, nullptr);
        const std::string fastText = RValue_Kind(fast.cells[0]) == KIND_STRING ? Text(fast.cells[0]) : "";
        const Outcome handlers = RunIn(code, true, 0, nullptr);
        EXPECT_EQ(fast.fatals, handlers.fatals);
        EXPECT_EQ(fast.errors, handlers.errors);
        EXPECT_EQ(RValue_Kind(fast.cells[0]), RValue_Kind(handlers.cells[0]));
        EXPECT_EQ(fast.cells[0].flags, handlers.cells[0].flags);
        if (RValue_Kind(handlers.cells[0]) == KIND_STRING) {
            EXPECT_EQ(fastText, Text(handlers.cells[0]));
            if (text != nullptr) {
                EXPECT_EQ(fastText, text);
            }
        }
    }

    // Drops, without releasing them, the values the test lent z and the self cells (X, Y, Z and
    // any more), before what they borrow from goes.
    void ForgetLentValues(std::initializer_list<int32_t> moreSlots = {})
    {
        RValue_SetUndefined(&m_z);
        for (int32_t slot : {X, Y, Z})
            RValue_SetUndefined(Cell(self, slot));
        for (int32_t slot : moreSlots)
            RValue_SetUndefined(Cell(self, slot));
    }

    // y = 3 and z = 2.5 through add, sub and mul (opcodes 0x0C, 0x0D, 0x08): both loops give x =
    // 5.5, 0.5 and 7.5; then y, z and the cells are forgotten.
    template <typename ProgramOf> void ExpectSumDifferenceAndProduct(ProgramOf programOf)
    {
        m_y = Number(3);
        m_z = Number(2.5);
        const struct {
            uint32_t opcode;
            double x;
        } results[] = {{0x0C, 5.5}, {0x0D, 0.5}, {0x08, 7.5}};
        for (const auto& r : results) {
            ExpectSameInBothLoops(programOf(r.opcode));
            EXPECT_EQ(m_last.cells[0].val, r.x);
        }
        m_y = Undefined();
        ForgetLentValues();
    }

    // Both loops leave the text with the same holders, and neither leaks one: the handlers, the
    // fast loop, then the handlers again over what the fast loop prepared.
    void ExpectSameHolders(const Asm& a, const RValue& text)
    {
        CCode* code = Code(a, "zvl_Fast", 0);
        RunIn(code, true, 0, nullptr);
        const uint32_t handlerCount = text.pRefString->m_refCount;
        RunIn(code, false, 0, nullptr);
        EXPECT_EQ(text.pRefString->m_refCount, handlerCount);
        RunIn(code, true, 0, nullptr);
        EXPECT_EQ(text.pRefString->m_refCount, handlerCount);
    }

    // Runs the program through both loops and compares what they leave.
    void ExpectSameInBothLoops(const Asm& a, std::vector<RValue> args = {})
    {
        CCode* code = Code(a, "zvl_Fast", uint32_t(args.size()));
        const Outcome fast = RunIn(code, false, int32_t(args.size()), args.data());
        const Outcome handlers = RunIn(code, true, int32_t(args.size()), args.data());
        EXPECT_EQ(OutcomeDifferences(fast, handlers), "");
        m_last = fast;
    }

    // Runs the program through both loops with self.z holding z; when copied, x must end holding z
    // itself (the same string or struct, not a copy of it).
    void ExpectSameWithValue(const Asm& a, const RValue& z, bool copied)
    {
        RValue_Copy(&m_z, &z);
        ExpectSameInBothLoops(a);
        if (copied) {
            EXPECT_TRUE(m_last.fatals.empty());
            EXPECT_EQ(RValue_Kind(m_last.cells[0]), RValue_Kind(z));
            EXPECT_EQ(m_last.cells[0].v64, z.v64);
        }
    }

    static int32_t& Pumps()
    {
        static int32_t pumps = 0;
        return pumps;
    }

    RValue m_y = Undefined(); // what self.y holds when a program starts
    RValue m_z = Undefined(); // what self.z holds when a program starts
    Outcome m_last;
};
} // namespace vmrun
