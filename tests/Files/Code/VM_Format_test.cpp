/*
 * Checks how a single instruction word is decoded and what VMBuffer::Prepare builds from a run of
 * them. The first tests pin functions of one word: operand size, instruction size, branch offset
 * and name. The VMBuffer tests then prepare short programs and read the two resulting tables:
 * ordinalTable leads from a word's index to the instruction's ordinal, and handlerTable from that
 * ordinal to its handler. Buffers over the same words and length share one counted set of tables,
 * so the sharing test depends on its order of Prepare and delete.
 */
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Format.h"
#include "VM_TestSupport.h"

#include <gtest/gtest.h>

using namespace vmrun;

TEST(VMFormat, OperandSizesAgreeForDecoderAndLoader)
{
    const int32_t expected[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t t = 0; t < 16; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(g_VMOperandSize[t], expected[t]);
        EXPECT_EQ(GetVMTypeSize(t), expected[t]);
    }
}

TEST(VMFormat, InstructionSizeFollowsOperandFlagAndFirstType)
{
    // Sizes are in bytes and include the instruction word. Bit 0x40 of the opcode announces an
    // operand, whose size comes from the type in bits 16 to 19: 0xC0 with type 0 gives 4 + 8 = 12,
    // while 0x84 lacks the bit and stays at 4. 0xFF0F0000 has type 15 there and 0 in the next four
    // bits, so reading the wrong type would give 12.
    struct Case {
        uint32_t word;
        int32_t size;
    } cases[] = {
        {Word(0x45, 5, 5), 8}, {Word(0x05, 5, 5), 4},    {Word(0xC0, 0), 12}, {Word(0xC0, 3), 12},
        {Word(0xC0, 7), 8},    {Word(0xC0, 15), 4},      {Word(0x84, 2), 4},  {0xFFFF0000u, 4},
        {0xFF0F0000u, 4},      {Word(0xD9, 2, 0, 3), 8}, {Word(0xB6) | 5, 4}, {Word(0xC0, 9), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(VM_InstructionSize(c.word), c.size);
    }
}

TEST(VMFormat, BranchOffsetIsSignExtendedFromBit22)
{
    EXPECT_EQ(VM_BranchOffset(0xB67FFFFFu), -1);
    EXPECT_EQ(VM_BranchOffset(0xB6000003u), 3);
    EXPECT_EQ(VM_BranchOffset(0xB6400000u), -(1 << 22));
}

TEST(VMFormat, NamesOfOpcodesAndBreakSubOperations)
{
    // For opcode 0xFF the low bits select the name, and a sub-operation without a name of its own
    // falls back to "break".
    struct Case {
        uint32_t word;
        const char* name;
    } cases[] = {
        {Word(0x45, 5, 5), "pop"}, {Word(0x05, 5, 5), "popv"}, {Word(0xC1, 5), "push.l"}, {Word(0xD9, 2), "call"},
        {Word(0xBB), "popenv"},    {0xFFFFFFFFu, "chkindex"},  {0xFFFFFFFCu, "pushac"},   {0xFFFFFFF6u, "break"},
        {0xFFFF0000u, "break"},    {Word(0x03), "unknown"},    {Word(0x9E, 5), "popz"},   {0xFFFFFFFAu, "isstaticok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(VM_GetOpcodeName(c.word), c.name);
    }
}

TEST(VMBuffer, PrepareMapsWordsToOrdinalsAndPicksFastHandlers)
{
    Asm a;
    a.PushI(1).ConvIV().PopVar(-7, 100001).CallI(100003, 0).CallI(5, 0).CallI(499999, 1).CallI(500001, 0).PushD(2.0);
    a.Exit();
    CCode* code = MakeCode(a.words, "prep");
    VMBuffer* b = code->bytecode;
    b->Prepare();
    ASSERT_NE(b->handlerTable, nullptr);
    // One entry per word, with -1 for operand words: the pop at word 2 has its operand at word 3,
    // and push.d at word 12 fills 13 and 14, so exit at word 15 is instruction 8.
    const int32_t ordinals[] = {0, 1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 7, -1, -1, 8};
    for (int32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b->ordinalTable[i], ordinals[i]);
    }
    EXPECT_EQ(b->handlerTable[0], g_VMHandlers[4]);
    EXPECT_EQ(b->handlerTable[1], &DoConvIntToVarFast);
    EXPECT_EQ(b->handlerTable[2], &DoPopLocalFast);
    EXPECT_EQ(b->handlerTable[3], &DoCallScriptFast);
    EXPECT_EQ(b->handlerTable[4], &DoCallBuiltinFast);
    EXPECT_EQ(b->handlerTable[5], g_VMHandlers[25]);
    EXPECT_EQ(b->handlerTable[6], g_VMHandlers[25]);
    delete code;
}

TEST(VMBuffer, EmptyCodeGetsOnlyTheSpareSlot)
{
    VMBuffer b;
    uint32_t word = 0;
    b.words = &word;
    b.size = 0;
    b.Prepare();
    ASSERT_NE(b.tables, nullptr);
    EXPECT_EQ(b.tables->count, 0);
    EXPECT_EQ(b.ordinalTable[0], 0);
}

TEST(VMBuffer, TruncatedOperandGetsTheTruncatedHandler)
{
    // The size of 8 bytes ends the code right after the second instruction word, where 8 more
    // operand bytes are due.
    uint32_t words[2] = {Word(0x84, 2), Word(0xC0, 0)}; // push.d without its operand
    VMBuffer b;
    b.words = words;
    b.size = 8;
    b.Prepare();
    EXPECT_EQ(b.handlerTable[1], &DoTruncatedCode);
}

TEST(VMBuffer, BuffersOverTheSameWordsShareTablesAndLastReleaseFreesThem)
{
    uint32_t words[3] = {Word(0x84, 2, 0, 1), Word(0x9E, 2), Word(0x9D, 9)};
    auto* first = new VMBuffer();
    auto* second = new VMBuffer();
    for (VMBuffer* b : {first, second}) {
        b->words = words;
        b->size = 12;
        b->Prepare();
    }
    EXPECT_EQ(first->handlerTable, second->handlerTable);
    EXPECT_EQ(first->tables->references, 2);
    delete first; // the preparer goes first; the borrower keeps working tables
    EXPECT_EQ(second->tables->references, 1);
    EXPECT_EQ(second->handlerTable[2], g_VMHandlers[29]);
    delete second;

    // A later buffer at the same address rebuilds rather than borrowing freed tables.
    VMBuffer third;
    third.words = words;
    third.size = 12;
    third.Prepare();
    ASSERT_NE(third.handlerTable, nullptr);
    EXPECT_EQ(third.tables->references, 1);
    EXPECT_EQ(third.handlerTable[0], g_VMHandlers[4]);
}

TEST(VMBuffer, SameAddressWithAnotherLengthGetsPrivateTables)
{
    uint32_t words[3] = {Word(0x84, 2, 0, 1), Word(0x9E, 2), Word(0x9D, 9)};
    VMBuffer whole;
    whole.words = words;
    whole.size = 12;
    whole.Prepare();
    VMBuffer part;
    part.words = words;
    part.size = 4;
    part.Prepare();
    EXPECT_NE(part.handlerTable, whole.handlerTable);
    // Borrowing the tables for 12 bytes would let this 4-byte buffer run past its single
    // instruction.
    EXPECT_EQ(part.tables->count, 1);
    EXPECT_EQ(whole.tables->count, 3);
}
