/*
 * Runs short bytecode programs that push, pop, duplicate and reorder stack values, and checks what
 * reaches variables or the message lists. Each program is built by chained Asm calls, turned into
 * code with Code() and executed by Run(); results are then read back through Cell() on self, other
 * or the global object. The operand types use one numbering throughout: 0 double, 2 int, 3 int64,
 * 4 bool, 5 variable, 6 string, 15 the 16-bit form. Since the last value pushed is the first
 * popped, the order of the pops decides which variable shows which stack position.
 */
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Element.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

using namespace vmrun;

namespace {
// A slot id alone does not identify a variable: the scope beside it does, so X in self (-1), other
// (-2), global (-5) and local (-7) are four separate cells.
constexpr int32_t X = 100001;
constexpr int32_t Y = 100002;

class VMPushPop : public VMTest {};
} // namespace

TEST_F(VMPushPop, TypedPushesStoreIntoSelfThroughPopI)
{
    struct Case {
        const char* name;
        Asm program;
        uint32_t kind;
        double value;
    };
    std::vector<Case> cases;
    cases.push_back({"pop.i.d", Asm().PushD(2.5).PopIVar(-1, X, 0), KIND_NUMBER, 2.5});
    cases.push_back({"pop.i.i", Asm().PushInt(-7).PopIVar(-1, X, 2), KIND_NUMBER, -7});
    cases.push_back({"push.i", Asm().PushI(-1).PopIVar(-1, X, 2), KIND_NUMBER, -1});
    // 1 << 40 has no bits set in its low 32, so a store that narrowed the value to an int would
    // give 0.
    cases.push_back({"pop.i.l", Asm().PushL(1LL << 40).PopIVar(-1, X, 3), KIND_NUMBER, double(1LL << 40)});
    // Pushing 5 must store 1.0: a bool is normalised, not kept as the number pushed.
    cases.push_back({"pop.i.b", Asm().PushBool(5).PopIVar(-1, X, 4), KIND_BOOL, 1.0});
    // pop.v keeps the int64 kind, whereas pop.i.l above turns the same operand type into a plain
    // number. The 0 is a placeholder, because this case is compared through v64.
    cases.push_back({"pop.v.l", Asm().PushL(9).PopVar(-1, X, 3), KIND_INT64, 0});
    cases.push_back({"push.e", Asm().PushE(-3).PopIVar(-1, X, 2), KIND_NUMBER, -3});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(Code(c.program.Exit()));
        const RValue* cell = Cell(self, X);
        ASSERT_EQ(cell->kind & KIND_MASK, c.kind);
        if (c.kind == KIND_INT64)
            EXPECT_EQ(cell->v64, 9);
        else
            EXPECT_EQ(cell->val, c.value);
    }
    EXPECT_TRUE(Fatals().empty());
}

TEST_F(VMPushPop, VariablesMoveBetweenScopes)
{
    *Cell(self, X) = Number(4);
    *Cell(other, X) = Number(6);
    // self.x -> global.y; other.x -> self.y; global.y -> local; local -> other.y
    Asm a;
    // The values 4 and 6 differ so that each move can be told apart: global.y becomes 4, self.y 6,
    // then the local carries the 4 on to other.y.
    a.PushVar(-1, X).PopVar(-5, Y);
    a.PushVar(-2, X).PopVar(-1, Y);
    a.PushVar(-5, Y).PopVar(-7, X);
    a.PushLocal(X).PopVar(-2, Y);
    a.PushGlobal(Y).PopVar(-1, X);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    EXPECT_EQ(Cell(g_pGlobalObject, Y)->val, 4);
    EXPECT_EQ(Cell(self, Y)->val, 6);
    EXPECT_EQ(Cell(other, Y)->val, 4);
    EXPECT_EQ(Cell(self, X)->val, 4);
}

TEST_F(VMPushPop, StringsAreCountedThroughPushDupAndPop)
{
    const char* strings[] = {"hello", "world"};
    g_ppStrings = strings;
    g_StringCount = 2;
    Asm a;
    a.PushS(1).PopIVar(-1, X, 6); // self.x = "world"
    // Dup with a count field of 0 copies one value, so the two pops store the same string in
    // self.y and global.y.
    a.PushVar(-1, X).Dup(5, 0).PopVar(-1, Y).PopVar(-5, Y);
    Run(Code(a.Exit()));
    // The table points into this function's own array, so it is cleared before the first ASSERT,
    // which returns from the test at once when it fails.
    g_ppStrings = nullptr;
    g_StringCount = 0;
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(Text(*Cell(self, X)), "world");
    EXPECT_EQ(Cell(self, X)->pRefString, Cell(self, Y)->pRefString);
    // One reference each for self.x, self.y and global.y; a higher count would mean a stack copy
    // kept its reference after being popped.
    EXPECT_EQ(Cell(self, X)->pRefString->m_refCount, 3u);
}

TEST_F(VMPushPop, DebuggerStringPushesTextOrNull)
{
    const char* strings[] = {"watch", nullptr};
    g_ppDebugStrings = strings;
    g_DebugStringCount = 2;
    // The null entry is a legal table element: index 1 is in range and must give a null string
    // pointer, not a fatal.
    Run(Code(Asm().PushDs(0).PopIVar(-1, X, 6).PushDs(1).PopIVar(-1, Y, 6).Exit()));
    g_ppDebugStrings = nullptr;
    g_DebugStringCount = 0;
    EXPECT_EQ(Text(*Cell(self, X)), "watch");
    EXPECT_EQ(Cell(self, Y)->pRefString, nullptr);
}

TEST_F(VMPushPop, StringIndexOutsideTheTableIsFatalNotARead)
{
    // No string table is installed here, so the count is 0, which is the number the message shows
    // in brackets.
    Run(Code(Asm().PushS(3).PopIVar(-1, X, 6).Exit()));
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_EQ(Fatals()[0], "String index 3 out of range [0]");
}

TEST_F(VMPushPop, ReadingUnsetVariablesIsFatal)
{
    struct Case {
        const char* name;
        Asm program;
        const char* prefix;
    } cases[] = {
        {"self", Asm().PushVar(-1, X).Popz(5), "Variable Self."},
        {"local", Asm().PushLocal(X).Popz(5), "local variable "},
        {"global", Asm().PushGlobal(X).Popz(5), "global variable name '"},
        {"noone", Asm().PushVar(-4, X).Popz(5), "Variable <unknown_object>."},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases run on one fixture, so messages from the previous case have to go before
        // the count of one is checked.
        Fatals().clear();
        Run(Code(c.program.Exit()));
        ASSERT_EQ(Fatals().size(), 1u);
        // rfind from position 0 can match only at the start, which makes this a prefix test; the
        // rest of the message is left open.
        EXPECT_EQ(Fatals()[0].rfind(c.prefix, 0), 0u) << Fatals()[0];
    }
}

TEST_F(VMPushPop, IndexedPushAndPopReadAndGrowArrays)
{
    Asm a;
    // The value goes on first and the index last, so the index is on top for the indexed pop.
    a.PushD(7).PushI(3).PopVarIndexed(-1, X, 0);    // self.x[3] = 7 makes an array of 4
    a.PushI(3).PushVarIndexed(-1, X).PopVar(-1, Y); // self.y = self.x[3]
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty()) << Fatals()[0];
    const RValue* x = Cell(self, X);
    ASSERT_EQ(x->kind & KIND_MASK, KIND_ARRAY);
    EXPECT_EQ(x->pArray->GetLength(), 4);
    EXPECT_EQ(Cell(self, Y)->val, 7);
}

TEST_F(VMPushPop, DeleteFormPushesBoolInPlaceOfOperands)
{
    Asm a;
    a.PushD(1).PopVar(-1, X, 0);
    // 0xFFF9 is -7 as a signed 16-bit field, the local scope, so the self.x stored just above is
    // not the variable named here. The instruction leaves a bool on the stack, which the next pop
    // moves into self.y.
    a.Add(Word(0x45, 5, 8, 0xFFF9)).Add(0xA0000000u | X); // delete local x: not undefined
    a.PopVar(-1, Y);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, Y)->kind & KIND_MASK, KIND_BOOL);
    EXPECT_EQ(Cell(self, Y)->val, 0.0);
}

TEST_F(VMPushPop, PopzAndPopOfUnknownTypesBehaveAsDefined)
{
    // The two typed popz each remove exactly what was pushed and raise nothing; the single fatal
    // comes from the last pop, whose second type is 1.
    Run(Code(Asm().PushD(1).Popz(0).PushI(1).Popz(2).Add(Word(0x45, 5, 1, 0xFFFF)).Add(0xA0000000u | X).Exit()));
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_EQ(Fatals()[0], "Pop :: Execution Engine");
}

TEST_F(VMPushPop, PopzOfUnsetValueRaisesAndReleases)
{
    Asm a;
    a.PushVar(-14, X).Popz(5); // scope -14 leaves the value unset -> fatal not-set first
    Run(Code(a.Exit()));
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_NE(Fatals()[0].find("not set before reading it."), std::string::npos);
}

TEST_F(VMPushPop, DupCopiesSlotsAndSwapModeRotates)
{
    // dup.i with n = 2 copies the top two ints; swap: x, y, z (top first) -> y, z, x
    Asm a;
    a.PushI(3).PushI(2).PushI(1);     // top: 1, 2, 3
    // The operand is 0x9001: the top bit selects swap mode, the low bits hold a = 1 and the bits
    // from 11 up hold b = 2. The top item sinks below the next two.
    a.Dup(2, 0x8000 | (2 << 11) | 1); // swap a = 1, b = 2 -> 2, 3, 1
    a.PopIVar(-1, X, 2).PopIVar(-1, Y, 2).PopIVar(-1, 100003, 2);
    // Without the swap bit the field is one less than the number of items copied, so 1 copies two
    // ints.
    a.PushI(8).PushI(9).Dup(2, 1); // 9, 8, 9, 8
    a.PopIVar(-1, 100004, 2).PopIVar(-1, 100005, 2).PopIVar(-1, 100006, 2).PopIVar(-1, 100007, 2);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, X)->val, 2);
    EXPECT_EQ(Cell(self, Y)->val, 3);
    EXPECT_EQ(Cell(self, 100003)->val, 1);
    EXPECT_EQ(Cell(self, 100004)->val, 9);
    EXPECT_EQ(Cell(self, 100005)->val, 8);
    EXPECT_EQ(Cell(self, 100006)->val, 9);
    EXPECT_EQ(Cell(self, 100007)->val, 8);
}

TEST_F(VMPushPop, SwapModeOfOtherTypesIsARunTimeError)
{
    // Swap mode is refused for doubles; the message arrives in Errors(), a separate list from
    // Fatals().
    Run(Code(Asm().PushD(1).Dup(0, 0x8000 | (1 << 11) | 1).Popz(0).Exit()));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "Argument type 0 currently unhandled by DoDup swap mode");
}

TEST_F(VMPushPop, StackMoveFormSwapsTopItems)
{
    Asm a;
    a.PushD(1).PushD(2);
    a.Add(Word(0x45, 15, 0, 0x0002)); // pop.e.d k = 2 words: swap the two doubles
    // The pushes left 2 on top, so self.x getting 1 shows that the swap took place.
    a.PopIVar(-1, X, 0).PopIVar(-1, Y, 0);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, X)->val, 1);
    EXPECT_EQ(Cell(self, Y)->val, 2);
}

TEST_F(VMPushPop, StackMoveFormSinksTheTopItemKeepingEveryItemOnce)
{
    // Four items a, b, c, d (d on top); pop.e with k = j x S puts d below j items. Each item
    // then lands in its own variable: top first into 100020, 100021, 100022, 100023.
    const char* strings[] = {"a", "b", "c", "d"};
    g_ppStrings = strings;
    g_StringCount = 4;
    struct Case {
        const char* name;
        uint32_t type;
        int32_t width;
        int32_t depth;
        const char* order; // top first
    };
    // Before the move the stack reads d, c, b, a from the top. With j = 2, d passes c and b,
    // giving "cbda". The three widths must agree on the order, since only the item size changes.
    const Case cases[] = {
        {"pop.e.i k = S", 2, 4, 1, "cdba"},  {"pop.e.i k = 2S", 2, 4, 2, "cbda"},  {"pop.e.i k = 3S", 2, 4, 3, "cbad"},
        {"pop.e.d k = S", 0, 8, 1, "cdba"},  {"pop.e.d k = 2S", 0, 8, 2, "cbda"},  {"pop.e.d k = 3S", 0, 8, 3, "cbad"},
        {"pop.e.v k = S", 5, 16, 1, "cdba"}, {"pop.e.v k = 2S", 5, 16, 2, "cbda"}, {"pop.e.v k = 3S", 5, 16, 3, "cbad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        for (int32_t i = 0; i < 4; ++i) {
            // Variables are loaded from self's 100010 to 100013, so every stack item shares its
            // string with a known cell and its reference count can be checked.
            if (c.type == 2)
                a.PushInt(i);
            else if (c.type == 0)
                a.PushD(i);
            else
                a.PushS(i).PopIVar(-1, 100010 + i, 6).PushVar(-1, 100010 + i);
        }
        // The depth is encoded in 4-byte words: two variables of 16 bytes give 2 * 16 / 4 = 8.
        a.Add(Word(0x45, 15, c.type, uint32_t(c.depth * c.width / 4)));
        for (int32_t i = 0; i < 4; ++i) {
            if (c.type == 5)
                a.PopVar(-1, 100020 + i);
            else
                a.PopIVar(-1, 100020 + i, c.type);
        }
        Run(Code(a.Exit()));
        ASSERT_TRUE(Fatals().empty());
        for (int32_t i = 0; i < 4; ++i) {
            const RValue* cell = Cell(self, 100020 + i);
            const int32_t expected = c.order[i] - 'a';
            if (c.type != 5) {
                EXPECT_EQ(cell->val, expected) << "position " << i;
                continue;
            }
            // The variable and the moved stack copy shared the string: one reference each.
            ASSERT_EQ(Text(*cell), strings[expected]) << "position " << i;
            // The same pointer, not just equal text, shows that the item was moved and not
            // rebuilt.
            EXPECT_EQ(cell->pRefString, Cell(self, 100010 + expected)->pRefString);
            EXPECT_EQ(cell->pRefString->m_refCount, 2u) << "position " << i;
        }
    }
    g_ppStrings = nullptr;
    g_StringCount = 0;
}

TEST_F(VMPushPop, StackMoveFormRaisesTheStackPointerByM)
{
    // pop.e.i with k = 4 and m = 4: swap the top two ints, then drop the new top.
    Asm a;
    a.PushInt(1).PushInt(2).PushInt(3);
    // 0x0101 holds k = 1 word in its low part and m = 1 word from bit 8. From the top, 3, 2, 1
    // becomes 2, 3, 1, and dropping the 2 leaves 3, 1.
    a.Add(Word(0x45, 15, 2, 0x0101));
    a.PopIVar(-1, X, 2).PopIVar(-1, Y, 2);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty());
    EXPECT_EQ(Cell(self, X)->val, 3);
    EXPECT_EQ(Cell(self, Y)->val, 1);
}

TEST_F(VMPushPop, ScopeInWordWithBit30AddsInstanceBase)
{
    // 0xE0000000 is the usual 0xA0000000 with bit 30 added, which makes the scope field 5 mean
    // instance 100000 + 5.
    Run(Code(Asm().PushD(1).Add(Word(0x45, 5, 0, 5)).Add(0xE0000000u | X).Exit()));
    // No instance 100005 exists: the write fails.
    ASSERT_EQ(Fatals().size(), 1u);
    EXPECT_NE(Fatals()[0].find("Variable set failed"), std::string::npos);
}

TEST_F(VMPushPop, ValueStackGrowsAndKeepsValues)
{
    // 2100 doubles need more than the 32768-byte stack: they all come back in order.
    Asm a;
    for (int i = 0; i < 2100; ++i)
        a.PushD(i);
    // Values return in descending order and share seven variables, so each is overwritten many
    // times. The last write to variable k is i = k, which is why the final values are 0 to 6; one
    // lost or extra item would shift them.
    for (int i = 2099; i >= 0; --i)
        a.PopIVar(-1, 100000 + 10 + (i % 7), 0);
    Run(Code(a.Exit()));
    ASSERT_TRUE(Fatals().empty());
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(Cell(self, 100010 + k)->val, double(k)) << k;
}
