/*
 * Runs small bytecode programs that read and write arrays held in variables, then inspects the
 * arrays, the variable-owner globals and the reported errors. Programs are put together with Asm,
 * and values are pushed before the index that stores them. Two kinds of index failure are told
 * apart: nested element operations report an ordinary error, while direct variable access is
 * fatal. The owner pointers and the pending index record are globals shared by all runs, so the
 * fixture resets them around each test.
 */
#include "Files/Code/Code_Access.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Break.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

using namespace vmrun;

namespace {
// This id appears as a number inside the expected fatal texts below, so the two must change
// together.
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;

class VMArrays : public VMTest {
protected:
    void SetUp() override
    {
        VMTest::SetUp();
        g_VariableIndexError = {};
        g_pCurrentVariableOwner = nullptr;
        g_pSavedVariableOwner = nullptr;
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so that no pointer to an array of this test is
        // left behind.
        g_pCurrentVariableOwner = nullptr;
        g_pSavedVariableOwner = nullptr;
        VMTest::TearDown();
    }

    // self.x = [10, 11, 12]
    RefDynamicArrayOfRValue* FillX()
    {
        // Each store takes the value first and the index second: for i = 2 it pushes 12, then 2.
        // The returned pointer is the array in the variable itself, not a copy, so tests can
        // compare it with the owner.
        Asm a;
        for (int32_t i = 0; i < 3; ++i)
            a.PushD(10 + i).PushI(int16_t(i)).PopVarIndexed(-1, X, 0);
        Run(Code(a.Exit()));
        // The text after << is evaluated only when the check fails, so an empty list is never
        // indexed.
        EXPECT_TRUE(Fatals().empty()) << Fatals()[0];
        EXPECT_EQ(Cell(self, X)->kind & KIND_MASK, KIND_ARRAY);
        return Cell(self, X)->pArray;
    }
};

// Has no range check of its own, so the index must be below the array's length.
double Item(RefDynamicArrayOfRValue* array, int32_t i)
{
    return array->GetItem(i)->val;
}
} // namespace

TEST_F(VMArrays, PushacMakesTheOuterArrayTheVariableOwnerUntilPopafStores)
{
    RefDynamicArrayOfRValue* x = FillX();
    ASSERT_NE(x, nullptr);
    // Popz drops the element that pushac left on the stack; the owner stays set after that.
    Run(Code(Asm().PushVar(-1, X).PushI(1).Break(0xFFFC).Popz(5).Exit()));
    EXPECT_EQ(g_pCurrentVariableOwner, x);

    // Stores x[1][0] = 7. The 7 goes on the stack first, pushac then fetches element 1 as an
    // array, and popaf takes index 0 and clears the owner. Element 1 started out as the number 11
    // and ends up as an array.
    Run(Code(Asm().PushD(7).PushVar(-1, X).PushI(1).Break(0xFFFC).PushI(0).Break(0xFFFD).Exit()));
    EXPECT_EQ(g_pCurrentVariableOwner, nullptr);
    ASSERT_EQ(x->GetItem(1)->kind & KIND_MASK, KIND_ARRAY);
    EXPECT_EQ(x->GetItem(1)->pArray->GetItem(0)->val, 7);
}

TEST_F(VMArrays, AVariableReadClearsTheOwnerAndRestoreBringsTheSavedOneBack)
{
    RefDynamicArrayOfRValue* x = FillX();
    *Cell(self, Y) = Number(1);
    struct Case {
        const char* name;
        bool restore;
        KKObjectBase* owner;
    } cases[] = {{"read only", false, nullptr}, {"saved and restored", true, x}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.PushVar(-1, X).PushI(1).Break(0xFFFC).Break(0xFFF8); // pushac, save
        a.PushVar(-1, Y).Popz(5);                              // an index expression reads a variable
        if (c.restore)
            a.Break(0xFFF7);
        Run(Code(a.Popz(5).Exit()));
        EXPECT_EQ(g_pCurrentVariableOwner, c.owner);
        // The first case saves an owner without restoring it, so the saved pointer is cleared
        // before the next case.
        g_pSavedVariableOwner = nullptr;
    }
}

TEST_F(VMArrays, ElementSubOperationsRaiseThePendingIndexRecord)
{
    // The cases share one array and expect length 3 in the texts, so a case that makes it longer
    // would break those after it. The popaf error shows 0 because element 0 has just become an
    // empty array; index 4 is fine there since a write grows the array.
    FillX();
    struct Case {
        const char* name;
        Asm program;
        const char* error;
    } cases[] = {
        {"pushaf past the end", Asm().PushVar(-1, X).PushI(5).Break(0xFFFE).Popz(5),
         "Variable Index [5] out of range [3]"},
        {"pushaf below zero", Asm().PushVar(-1, X).PushI(-1).Break(0xFFFE).Popz(5),
         "Variable Index [-1] out of range [3]"},
        {"pushaf in range", Asm().PushVar(-1, X).PushI(2).Break(0xFFFE).Popz(5), nullptr},
        {"pushac below zero", Asm().PushVar(-1, X).PushI(-2).Break(0xFFFC).Popz(5),
         "Variable Index [-2] out of range [3]"},
        {"popaf below zero", Asm().PushD(1).PushVar(-1, X).PushI(0).Break(0xFFFC).PushI(-4).Break(0xFFFD),
         "Variable Index [-4] out of range [0]"},
        {"popaf in range", Asm().PushD(1).PushVar(-1, X).PushI(0).Break(0xFFFC).PushI(4).Break(0xFFFD), nullptr},
    };
    // Not const, because Exit() is added to the stored program itself.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Errors().clear();
        // A record left over from an earlier access is not reported again.
        g_VariableIndexError = {1, 99, 0, 98, -1};
        Run(Code(c.program.Exit()));
        EXPECT_TRUE(Fatals().empty()) << Fatals()[0];
        if (c.error == nullptr) {
            EXPECT_TRUE(Errors().empty()) << Errors()[0];
        } else {
            ASSERT_EQ(Errors().size(), 1u);
            EXPECT_EQ(Errors()[0], c.error);
        }
        // The record must end up cleared whether or not an error was raised, or the next access
        // would report it.
        EXPECT_EQ(g_VariableIndexError.pending, 0);
    }
}

TEST_F(VMArrays, VariableReadsAndWritesOutOfRangeAreFatalWithTheRecord)
{
    FillX();
    // Names are looked up at run time, so the expected texts do not depend on how the id is named.
    // The local variable has no array yet, hence length 0 in its messages and 3 for self. Writes
    // fail only below zero here, as a write past the end grows the array.
    const std::string name = Variable_GetName(-1, X);
    const std::string local = Variable_GetName(-7, X);
    struct Case {
        const char* name;
        Asm program;
        std::string fatal;
    } cases[] = {
        {"read past the end", Asm().PushI(7).PushVarIndexed(-1, X).PopVar(-1, Y),
         "Push :: Execution Error - Variable Index [7] out of range [3] - -1." + name + "(100001,7)"},
        {"write below zero", Asm().PushD(1).PushI(-3).PopVarIndexed(-1, X, 0),
         "Pop :: Execution Error - Variable Index [-3] out of range [3] - -1." + name + "(100001,-3)"},
        {"local write below zero", Asm().PushD(1).PushI(-3).PopVarIndexed(-7, X, 0),
         "Pop :: Execution Error - Variable Index [-3] out of range [0] - -7." + local + "(100001,-3)"},
        {"fast local write below zero", Asm().PushInt(1).ConvIV().PushI(-3).PopVarIndexed(-7, X),
         "Pop :: Execution Error - Variable Index [-3] out of range [0] - -7." + local + "(100001,-3)"},
        {"read in range", Asm().PushI(2).PushVarIndexed(-1, X).PopVar(-1, Y), ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fatals().clear();
        g_VariableIndexError = {1, 99, 0, 98, -1};
        Run(Code(c.program.Exit()));
        if (c.fatal.empty()) {
            EXPECT_TRUE(Fatals().empty()) << Fatals()[0];
            // Element 2 holds 10 + 2, which also shows that the stale record did not stop a valid
            // read.
            EXPECT_EQ(Cell(self, Y)->val, 12);
        } else {
            ASSERT_EQ(Fatals().size(), 1u);
            EXPECT_EQ(Fatals()[0], c.fatal);
        }
        EXPECT_EQ(g_VariableIndexError.pending, 0);
    }
}

TEST_F(VMArrays, GrowthKeepsLengthAtIndexPlusOneWithZeroedItems)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    ASSERT_NE(array->ItemForWrite(9), nullptr);
    EXPECT_EQ(array->GetLength(), 10);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(array->GetItem(i)->kind & KIND_MASK, KIND_NUMBER);
        // Compares the whole 64-bit payload, so leftover bits are caught as well.
        EXPECT_EQ(array->GetItem(i)->v64, 0);
    }
    // Appends one by one: each write leaves the length at index + 1 and keeps the earlier items.
    for (int32_t i = 10; i < 1000; ++i) {
        *array->ItemForWrite(i) = Number(i);
        ASSERT_EQ(array->GetLength(), i + 1);
    }
    for (int32_t i = 10; i < 1000; i += 97)
        EXPECT_EQ(Item(array, i), i);
    // A shorter length (as a resize leaves it) with old items still in the block: growing again
    // gives zeros, not the old items.
    array->m_length = 2;
    // Writing index 5 from length 2 brings slots 2 to 4 back into view, where the earlier loop's
    // data may still lie.
    ASSERT_NE(array->ItemForWrite(5), nullptr);
    EXPECT_EQ(array->GetLength(), 6);
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_EQ(array->GetItem(i)->v64, 0);
    EXPECT_EQ(array->ItemForWrite(-1), nullptr);
    EXPECT_EQ(array->GetLength(), 6);
    // This array was never stored in a variable, so the test frees it.
    array->Free(false);
}

TEST_F(VMArrays, AFillLoopThenReadLoopSeesEveryItem)
{
    // for (i = 0; i < n; i++) self.x[i] = i; then y = sum of self.x[i]
    constexpr int32_t n = 5000;
    Asm fill;
    // The counter stays on the stack for the whole loop; each use works on a copy made by Dup.
    fill.PushI(0);
    const int32_t top = fill.Here();
    fill.Dup(2, 0).PushInt(n).Add(Word(0x15, 2, 2, 0x100)); // i < n
    // The exit distance is not known yet; Patch fills it in once the loop body has been written.
    const int32_t exit = fill.BranchForward(0xB8);
    fill.Dup(2, 0).Dup(2, 0).Add(Word(0x45, 2, 2, 0xFFFF)).Add(0x20000000u | uint32_t(X)); // self.x[i] = i
    // The backward distance is right only if Here() is evaluated after the chained PushI and Add,
    // an order C++17 guarantees.
    fill.PushI(1).Add(Word(0x0C, 2, 2)).Branch(0xB6, top - fill.Here());
    fill.Patch(exit);
    // Drops the counter, which is still on the stack when the loop ends.
    fill.Popz(2).Exit();
    Run(Code(fill));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    const RValue* x = Cell(self, X);
    ASSERT_EQ(x->kind & KIND_MASK, KIND_ARRAY);
    ASSERT_EQ(x->pArray->GetLength(), n);
    double sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += Item(x->pArray, i);
    // For 5000 items this is 12497500, small enough for a double to hold exactly, so a lost or
    // misplaced item cannot hide behind rounding.
    EXPECT_EQ(sum, double(n) * (n - 1) / 2);
}
