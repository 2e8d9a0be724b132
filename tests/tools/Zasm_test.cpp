/*
 * Checks the Zasm assembler and disassembler in three ways: against words written out by hand,
 * against exact error messages, and by round trips of text or bytes. Tests of good input go mostly
 * through Assemble, which fails the running test with the collected errors if the text is refused,
 * and Words turns the resulting bytes into 32-bit words for comparison. Tests of bad input call
 * ZasmAssemble themselves, since they need its false result and its error list. The tests share no
 * state, so they can run in any order.
 */
#include "support/Zasm.h"
#include "support/Zasm_Opcodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

namespace {
// Joins each four bytes, lowest first, into one word: 00 00 02 C0 becomes 0xC0020000. One to three
// bytes left at the end are dropped, so a test that cares about a trailing byte must compare the
// bytes themselves.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words;
    // Adding 4 to i, rather than taking 4 from the unsigned size, keeps the bound right for an
    // empty vector, where 0 - 4 would wrap to a huge number.
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        words.push_back(static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                        static_cast<uint32_t>(bytes[i + 2]) << 16 | static_cast<uint32_t>(bytes[i + 3]) << 24);
    return words;
}

std::string ErrorText(const std::vector<ZasmError>& errors)
{
    std::string text;
    for (const ZasmError& e : errors)
        text += e.Text() + "\n";
    return text;
}

// Assembles text that is expected to be good. The default name lets a text without a .code line
// form a block of its own, which the one-line encoding cases rely on; KeepsGoingAfterABadLine sets
// no default name and gets an error for such a line.
ZasmUnit Assemble(std::string_view text, ZasmForm form = ZasmForm::Newer)
{
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    ZasmOptions options;
    options.form = form;
    options.file = "t.zasm";
    options.defaultName = "t";
    // An ASSERT macro returns without a value, so it cannot stand in a function that returns a
    // unit. With EXPECT the test is marked as failed but goes on with whatever the unit holds.
    EXPECT_TRUE(ZasmAssemble(text, options, unit, errors)) << ErrorText(errors);
    return unit;
}

struct EncodingCase {
    const char* text;
    std::vector<uint32_t> words;
};

// Needs each text to give one block and compares the full word list, so a missing or extra operand
// word fails too. A wrong block count leaves the function and skips the remaining cases; wrong
// words do not.
void CheckEncodings(const std::vector<EncodingCase>& cases, ZasmForm form)
{
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ZasmUnit unit = Assemble(c.text, form);
        ASSERT_EQ(unit.blocks.size(), 1u);
        EXPECT_EQ(Words(unit.blocks[0].bytes), c.words);
    }
}
} // namespace

// Some of the packing, traced: pop.i.v local.n is 0x4552FFF9, with opcode 0x45, second type 5
// (.v), first type 2 (.i) and scope -7 in the low 16 bits. pop.e.v 16, -8 stores its distances
// divided by 4 as signed bytes, 4 and -2, hence 0xFE04. dup.v 2 stores the count less one. b -1
// keeps its distance in the low 23 bits, which leaves bit 23 for a flag such as struct in
// 0xBA800003. pushi.e -1 and pushi.e 65535 give one word, as both are 0xFFFF in 16 bits.
TEST(Zasm, EncodesEveryInstructionForm)
{
    // Words written out by hand from the instruction layout: opcode, second type, first type, immediate.
    CheckEncodings(
        {
            {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
            {"push.f 2.5", {0xC0010000, 0x40200000}},
            {"push.i -7", {0xC0020000, 0xFFFFFFF9}},
            {"push.l -2", {0xC0030000, 0xFFFFFFFE, 0xFFFFFFFF}},
            {"push.b true", {0xC0040000, 1}},
            {"push.v self.x", {0xC005FFFF, 0xA0000000}},
            {"push.v other.x[]", {0xC005FFFE, 0x20000000}},
            {"push.v global.arr[] write", {0xC005FFFB, 0x30000000}},
            {"push.v stack.hp", {0xC0050000, 0x80000000}},
            {"push.v stack(-9).hp[]", {0xC005FFF7, 0x00000000}},
            {"push.v 5.x inst", {0xC0050005, 0xE0000000}},
            {"push.v static.#100003", {0xC005FFF0, 0xA0000000 | 100003}},
            {"push.s \"hi\"", {0xC0060000, 0}},
            {"push.s #4", {0xC0060000, 4}},
            {"push.ds 3", {0xC0070000, 3}},
            {"push.e -5", {0xC00FFFFB}},
            {"push.u", {0xC0090000}},
            {"pushv.v self", {0x8005FFFF}},
            {"pushv.e 12", {0x800F000C}},
            {"pushlocal.v local.i", {0xC105FFF9, 0xA0000000}},
            {"pushglobal.v global.score", {0xC205FFFB, 0xA0000000}},
            {"pushbuiltin.v builtin.#12", {0xC305FFFA, 0xA000000C}},
            {"pushi.e -1", {0x840FFFFF}},
            {"pushi.e 65535", {0x840FFFFF}},
            {"pop.v.v self.x", {0x4555FFFF, 0xA0000000}},
            {"pop.i.v local.n", {0x4552FFF9, 0xA0000000}},
            {"pop.v.~ keyed.#0", {0x4585FFF6, 0xA0000000}},
            {"pop.v.u enclosing.tmp", {0x4595FFF4, 0xA0000000}},
            {"pop.e.v 16, -8", {0x455FFE04}},
            {"popv.v.v self", {0x0555FFFF}},
            {"conv.i.v", {0x07520000}},
            {"conv.v.b tobool", {0x07450100}},
            {"conv.v.d tonumber", {0x07050200}},
            {"mul.d.d", {0x08000000}},
            {"div.i.i", {0x09220000}},
            {"rem.v.v", {0x0A550000}},
            {"mod.v.v generic", {0x0B550100}},
            {"add.v.v generic", {0x0C550100}},
            {"add.v.v numeric", {0x0C550200}},
            {"add.s.s", {0x0C660000}},
            {"sub.l.i", {0x0D230000}},
            {"and.i.i", {0x0E220000}},
            {"or.b.b", {0x0F440000}},
            {"xor.v.v generic", {0x10550100}},
            {"neg.v.v generic", {0x11550100}},
            {"neg.d.d plus", {0x11000200}},
            {"not.v.v logical", {0x12550100}},
            {"not.v.v bitwise", {0x12550200}},
            {"shl.i.i", {0x13220000}},
            {"shr.d.d unsigned", {0x14008000}},
            {"shr.v.v generic unsigned", {0x14558100}},
            {"set.i.i lt", {0x15220100}},
            {"set.i.i le", {0x15220200}},
            {"set.i.i eq", {0x15220300}},
            {"set.i.i ne", {0x15220400}},
            {"set.i.i ge", {0x15220500}},
            {"set.i.i gt", {0x15220600}},
            {"set.v.v <", {0x15550700}},
            {"set.v.v >", {0x15550800}},
            {"set.v.v <=", {0x15550900}},
            {"set.v.v >=", {0x15550A00}},
            {"set.v.v in", {0x15550B00}},
            {"set.v.v ==", {0x15550C00}},
            {"set.v.v !=", {0x15550D00}},
            {"set.v.v ===", {0x15550E00}},
            {"set.v.v !==", {0x15550F00}},
            {"dup.v 2", {0x86050001}},
            {"dup.i swap 1, 2", {0x86029001}},
            {"callv.v 2", {0x99050002}},
            {"call.i show_debug_message, 1", {0xD9020001, 0}},
            {"call.i 499999, 3", {0xD9020003, 499999}},
            {"ret.v", {0x9C050000}},
            {"ret.e", {0x9C0F0000}},
            {"exit.i", {0x9D020000}},
            {"popz.v", {0x9E050000}},
            {"b -1", {0xB67FFFFF}},
            {"bt 2", {0xB7000002}},
            {"bf 0", {0xB8000000}},
            {"pushenv 3 struct", {0xBA800003}},
            {"popenv -2", {0xBB7FFFFE}},
            {"popenv break", {0xBBF00000}},
            {"break.e.e breakpoint", {0xFFFF0000}},
            {"break.e breakpoint", {0xFF0F0000}},
            {"break.e isnullish", {0xFF0FFFF6}},
            {"break.e restorearef", {0xFF0FFFF7}},
            {"break.e savearef", {0xFF0FFFF8}},
            {"break.e setstatic", {0xFF0FFFF9}},
            {"break.e isstaticok", {0xFF0FFFFA}},
            {"break.e setowner", {0xFF0FFFFB}},
            {"break.e pushac", {0xFF0FFFFC}},
            {"break.e popaf", {0xFF0FFFFD}},
            {"break.e pushaf", {0xFF0FFFFE}},
            {"break.e chkindex", {0xFF0FFFFF}},
            {"break.e 1234", {0xFF0F04D2}},
            {"break.i 7, chkindex", {0xFF02FFFF, 7}},
            {"add.i.i imm=0x0300", {0x0C220300}},
            {"add.t10.t14", {0x0CEA0000}},
            {".word 0x01020304, 0x05060708", {0x01020304, 0x05060708}},
        },
        ZasmForm::Newer);
}

// In this form conv and the arithmetic sit four opcodes lower (add is 0x08 against 0x0C), and the
// branches, calls and returns one higher (b is 0xB7 against 0xB6). A comparison has an opcode of
// its own instead of a kind in bits 8 to 15: lt is 0x11 and gt is 0x16, where the newer form has
// 0x15 with kinds 1 and 6. push, pushv and break keep their opcodes.
TEST(Zasm, EncodesTheOlderNumbering)
{
    CheckEncodings(
        {
            {"push.i 3", {0xC0020000, 3}},
            {"pushv.v self", {0x8005FFFF}},
            {"popv.v.v self", {0x0155FFFF}},
            {"pop.v.v self.x", {0x4155FFFF, 0xA0000000}},
            {"dup.v 1", {0x82050000}},
            {"conv.i.v", {0x03520000}},
            {"mul.d.d", {0x04000000}},
            {"add.i.i", {0x08220000}},
            {"xor.i.i", {0x0C220000}},
            {"neg.d.d", {0x0D000000}},
            {"not.b.b", {0x0E440000}},
            {"shr.i.i", {0x10220000}},
            {"set.i.i lt", {0x11220000}},
            {"set.v.v gt", {0x16550000}},
            {"b 1", {0xB7000001}},
            {"bt 1", {0xB8000001}},
            {"bf 1", {0xB9000001}},
            {"callv.v 1", {0x9A050001}},
            {"call.i f, 1", {0xDA020001, 0}},
            {"pushenv 2", {0xBB000002}},
            {"popenv break", {0xBCF00000}},
            {"ret.v", {0x9D050000}},
            {"exit.i", {0x9E020000}},
            {"break.e chkindex", {0xFF0FFFFF}},
        },
        ZasmForm::Older);
}

// Checks the conversion against pairs written by hand, then against the assembler itself by
// assembling one text in both forms. The second part ties the conversion to the encoder: a change
// to the numbering in one of them alone fails here.
TEST(Zasm, OlderWordsConvertToTheNewerOnes)
{
    struct Case {
        uint32_t older;
        uint32_t newer;
    };
    // The comparison opcodes fold into 0x15, and the kind is the old opcode less 0x10: 0x11 gives
    // kind 1, 0x16 gives kind 6. 0x17 and 0x9D go down by one, while 0x1F and 0xFF stay as they
    // are.
    const Case cases[] = {
        {0x11220000, 0x15220100}, // comparison kind 1
        {0x16550000, 0x15550600}, // comparison kind 6
        {0x17000001, 0x16000001}, {0x1F000000, 0x1F000000}, {0xFF0FFFFF, 0xFF0FFFFF}, {0x9D050000, 0x9C050000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.older);
        EXPECT_EQ(ZasmConvertOlderWord(c.older), c.newer);
    }
    // Every older encoding the assembler makes converts to the newer encoding of the same text.
    for (const char* text : {"set.i.i eq", "pop.v.v self.x", "b 5", "call.i f, 2", "dup.i swap 1, 2", "popenv break",
                             "ret.v", "exit.i", "conv.v.b tobool", "shr.v.v generic unsigned"}) {
        SCOPED_TRACE(text);
        const auto older = Words(Assemble(text, ZasmForm::Older).blocks[0].bytes);
        const auto newer = Words(Assemble(text, ZasmForm::Newer).blocks[0].bytes);
        ASSERT_EQ(older.size(), newer.size());
        // Just the first word is converted. A second word, such as the variable reference of
        // pop.v.v self.x, is an operand, and its top byte is not an opcode.
        EXPECT_EQ(ZasmConvertOlderWord(older[0]), newer[0]);
    }
    // Older popz is 0x9F: the conversion keeps the byte, which runs entry 31 of the handler table,
    // popz's own handler; the disassembler names it popz again.
    const auto popz = Words(Assemble("popz.v", ZasmForm::Older).blocks[0].bytes);
    ASSERT_EQ(popz.size(), 1u);
    EXPECT_EQ(popz[0], 0x9F050000u);
    EXPECT_EQ(ZasmConvertOlderWord(popz[0]), 0x9F050000u);
    EXPECT_EQ(ZasmOlderAsNewerWord(popz[0]), 0x9E050000u);
}

// Shows what the assembler keeps beside the bytes. Unlike .code, .func opens no new block: b
// becomes a second entry in a's block, and offsets go on counting from the start of that block.
// Each of the five instructions takes 8 bytes, a first word and one operand word, which gives the
// offsets 0, 8, 16, 24 and 32.
TEST(Zasm, RecordsReferencesEntriesAndSourcePositions)
{
    const ZasmUnit unit = Assemble("; é is one character\n"
                                   ".code a args=3 locals=2 keeplocals\n"
                                   "    push.v self.x\n"
                                   "  call.i show_debug_message, 1\n"
                                   ".func b args=1 argobj\n"
                                   "\tpush.s \"text\"\n"
                                   "    pop.v.v local.y[]\n"
                                   "    push.i b\n");
    ASSERT_EQ(unit.blocks.size(), 1u);
    const ZasmCode& block = unit.blocks[0];
    ASSERT_EQ(block.entries.size(), 2u);
    EXPECT_EQ(block.entries[0].name, "a");
    EXPECT_EQ(block.entries[0].start, 0u);
    // The argument count fills the low 13 bits, with 0x4000 for keeplocals and 0x2000 for argobj
    // above it, so args=3 keeplocals is 0x4003. The limit of 8191 on args= is the largest count
    // those 13 bits hold.
    EXPECT_EQ(block.entries[0].ArgumentWord(), 0x4003);
    EXPECT_EQ(block.entries[0].locals, 2);
    EXPECT_EQ(block.entries[1].name, "b");
    EXPECT_EQ(block.entries[1].start, 16u);
    EXPECT_EQ(block.entries[1].ArgumentWord(), 0x2001);

    ASSERT_EQ(block.refs.size(), 5u);
    // The offset is that of the instruction's first word, not of its operand. The scope is -1 for
    // self and -7 for local, and 0 for functions and strings. push.i b names a code entry, so it
    // is recorded as a Function reference.
    const struct {
        ZasmRef::Kind kind;
        uint32_t offset;
        const char* name;
        int32_t scope;
    } expected[] = {
        {ZasmRef::Kind::Variable, 0, "x", -1},  {ZasmRef::Kind::Function, 8, "show_debug_message", 0},
        {ZasmRef::Kind::String, 16, "text", 0}, {ZasmRef::Kind::Variable, 24, "y", -7},
        {ZasmRef::Kind::Function, 32, "b", 0},
    };
    for (size_t i = 0; i < block.refs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block.refs[i].kind, expected[i].kind);
        EXPECT_EQ(block.refs[i].offset, expected[i].offset);
        EXPECT_EQ(block.refs[i].name, expected[i].name);
        EXPECT_EQ(block.refs[i].scope, expected[i].scope);
    }

    // Positions count characters, not bytes, up to each instruction's first character: line 1 is 20
    // characters (22 bytes with its newline), line 2 is 34, line 3 begins at character 56.
    ASSERT_EQ(block.lines.size(), 5u);
    EXPECT_EQ(block.lines[0].offset, 0u);
    EXPECT_EQ(block.lines[0].position, 56u + 4);
    EXPECT_EQ(block.lines[1].offset, 8u);
    EXPECT_EQ(block.lines[1].position, 56u + 18 + 2);
    EXPECT_EQ(block.lines[2].offset, 16u);
    EXPECT_EQ(block.lines[2].position, 56u + 18 + 31 + 22 + 1);
    ASSERT_NE(block.source, nullptr);
    EXPECT_EQ(block.source->substr(57 + 4, 13), "push.v self.x");
}

TEST(Zasm, BlocksOfOneTextShareOneCopyOfIt)
{
    // A copy per block made memory grow with the square of the blocks in a file.
    const std::string text = ".code first\n    exit.i\n.code second\n    exit.i\n.code third\n    exit.i\n";
    const ZasmUnit unit = Assemble(text);
    ASSERT_EQ(unit.blocks.size(), 3u);
    ASSERT_NE(unit.blocks[0].source, nullptr);
    // Comparing shared pointers compares addresses, so separate copies with equal contents would
    // fail here. The last check shows that the shared text is the whole input and not one block's
    // part of it.
    EXPECT_EQ(unit.blocks[0].source, unit.blocks[1].source);
    EXPECT_EQ(unit.blocks[0].source, unit.blocks[2].source);
    EXPECT_EQ(*unit.blocks[0].source, text);
}

// Uses the overload that takes a shared pointer, whose object the blocks then hold themselves. The
// other tests pass a string_view, which owns nothing, so there the blocks need a copy to share.
TEST(Zasm, ASharedTextIsTheSourceItselfAndDebugInfoCanBeLeftOut)
{
    const auto text =
        std::make_shared<const std::string>(".code first\n    push.i 1\n    popz.i\n.code second\n    exit.i\n");
    for (const bool debugInfo : {true, false}) {
        SCOPED_TRACE(debugInfo);
        ZasmOptions options;
        options.debugInfo = debugInfo;
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        ASSERT_TRUE(ZasmAssemble(text, options, unit, errors)) << ErrorText(errors);
        ASSERT_EQ(unit.blocks.size(), 2u);
        // Leaving the debug information out must not change the code, so the bytes are compared
        // with a plain assembly of the same text.
        EXPECT_EQ(unit.blocks[0].bytes, Assemble(*text).blocks[0].bytes);
        EXPECT_EQ(unit.blocks[0].source, debugInfo ? text : nullptr) << "the text is not copied";
        EXPECT_EQ(unit.blocks[0].lines.size(), debugInfo ? 2u : 0u);
    }
}

TEST(Zasm, ReadsAWholeFileInOnePiece)
{
    const std::string path = testing::TempDir() + "zasm_read_file.zasm";
    const std::string text(100000, 'x');
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is read back.
    std::ofstream(path, std::ios::binary) << text;
    const std::shared_ptr<const std::string> read = ZasmReadFile(path);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(*read, text);
    std::remove(path.c_str());
    // A file that does not exist must give null, which is what AssembleCode tests for.
    EXPECT_EQ(ZasmReadFile(path), nullptr);
}

// A branch holds the distance in words from itself to its label. The words are pushi at 0, bt at
// 1, b at 2 and ret at 3, so bt done is 3 - 1 = 2 and b top is 0 - 2 = -2, stored in 23 bits as
// 0x7FFFFE. One label is used before its definition and the other after it.
TEST(Zasm, ResolvesLabelsBothWays)
{
    const ZasmUnit unit = Assemble(".code loop\n"
                                   "top:\n"
                                   "    pushi.e 1\n"
                                   "    bt done\n"
                                   "    b top\n"
                                   "done: ret.i\n");
    EXPECT_EQ(Words(unit.blocks[0].bytes), (std::vector<uint32_t>{0x840F0001, 0xB7000002, 0xB67FFFFE, 0x9C020000}));
}

TEST(Zasm, ReportsBadLinesWithFileAndLine)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"pushh.i 3", "t.zasm:2: unknown instruction 'pushh'"},
        {"push.q 1", "t.zasm:2: unknown type suffix '.q' in 'push.q'"},
        {"add.i", "t.zasm:2: add takes two type suffixes, as in add.i.v"},
        {"ret", "t.zasm:2: ret takes one type suffix (or two), as in ret.v"},
        {"b.i 1", "t.zasm:2: b takes no type suffix"},
        {"push.i", "t.zasm:2: push.i needs an operand"},
        {"push.d abc", "t.zasm:2: expected a number for .d, not 'abc'"},
        {"push.i 1 2", "t.zasm:2: unexpected '2' after push.i"},
        {"push.v x", "t.zasm:2: expected a variable reference such as self.x, not 'x'"},
        {"push.v here.x", "t.zasm:2: unknown scope 'here' (a scope name such as self or global, or a number)"},
        {"push.v self.#999999999", "t.zasm:2: a raw slot id is #0 to #134217727, not '#999999999'"},
        {"push.v self.x write write", "t.zasm:2: a variable reference flag is given twice"},
        {"push.s \"abc", "t.zasm:2: unterminated text"},
        {"push.s \"a\\x00\"", "t.zasm:2: a text cannot hold a NUL byte"},
        {"push.s \"\\q\"", "t.zasm:2: unknown escape \\q"},
        {"pushi.e 70000", "t.zasm:2: expected a 16-bit value (-32768 to 65535), not '70000'"},
        {"dup.v 0", "t.zasm:2: dup takes a count of slots from 1 to 32768, or swap, not '0'"},
        {"pop.e.v 3, 0", "t.zasm:2: a stack move distance is a multiple of 4 from -512 to 508, not '3'"},
        {"b nowhere", "t.zasm:2: unknown label 'nowhere'"},
        {"add.v.v generic numeric", "t.zasm:2: 'numeric' conflicts with an earlier mode of add.v.v"},
        {"set.i.i bigger", "t.zasm:2: unexpected 'bigger' after set.i.i"},
        {"break.e sleep", "t.zasm:2: unknown break sub-operation 'sleep'"},
        {"call.i f", "t.zasm:2: call.i needs an argument count"},
        {".frob", "t.zasm:2: unknown directive '.frob' (.code, .func, .word, .byte)"},
        {".word 0x100000000", "t.zasm:2: '0x100000000' is not a 32-bit value"},
        {".code t", "t.zasm:2: code entry 't' is already defined on line 1"},
        {".func f args=9000", "t.zasm:2: args= takes 0 to 8191, not '9000'"},
        {"x:\nx:", "t.zasm:3: label 'x' is already defined in this block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        ZasmOptions options;
        options.file = "t.zasm";
        EXPECT_FALSE(ZasmAssemble(std::string(".code t\n") + c.line + "\n", options, unit, errors));
        // One mistake must give one error, without others in its wake. The assertion also keeps
        // errors[0] valid.
        ASSERT_EQ(errors.size(), 1u) << ErrorText(errors);
        EXPECT_EQ(errors[0].Text(), c.error);
    }
}

TEST(Zasm, KeepsGoingAfterABadLine)
{
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    ZasmOptions options;
    options.file = "m.zasm";
    EXPECT_FALSE(ZasmAssemble("push.i 1\n.code m\npush.i 1\nfoo\npush.i 2\npush.z 3\nret.i\n", options, unit, errors));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].Text(), "m.zasm:1: code before the first .code line (start a block with .code NAME)");
    EXPECT_EQ(errors[1].Text(), "m.zasm:4: unknown instruction 'foo'");
    EXPECT_EQ(errors[2].Text(), "m.zasm:6: unknown type suffix '.z' in 'push.z'");
    ASSERT_EQ(unit.blocks.size(), 1u);
    EXPECT_EQ(Words(unit.blocks[0].bytes), (std::vector<uint32_t>{0xC0020000, 1, 0xC0020000, 2, 0x9C020000}));
}

// The imm=0x1000 case shows that a raw immediate goes through the comparison check too: its kind
// would be 0x10, and the older opcodes hold kinds 1 to 6. The message is compared without the file
// and line that Text() adds.
TEST(Zasm, RefusesWhatTheOlderFormCannotHold)
{
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"pushlocal.v local.i", "pushlocal is not in the older bytecode form"},
        {"pushglobal.v global.i", "pushglobal is not in the older bytecode form"},
        {"pushbuiltin.v builtin.i", "pushbuiltin is not in the older bytecode form"},
        {"pushi.e 1", "pushi is not in the older bytecode form"},
        {"set.v.v ===", "the older bytecode form has only the comparisons lt, le, eq, ne, ge and gt"},
        {"set.i.i imm=0x1000", "the older bytecode form has only the comparisons lt, le, eq, ne, ge and gt"},
        {"push.v self.a[] write",
         "the older bytecode form has no 'write' flag: that bit belongs to the reference chain"},
        {".func f", "the older bytecode form has no nested functions"},
        {".code g locals=1", "the older bytecode form has no argument or local counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ZasmUnit unit;
        std::vector<ZasmError> errors;
        ZasmOptions options;
        options.form = ZasmForm::Older;
        EXPECT_FALSE(ZasmAssemble(std::string(".code t\n") + c.line + "\n", options, unit, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, c.error);
    }
}

// The text must already be in the disassembler's own spelling, since the strings have to match
// exactly. pushi.e -1 can stand here, but 65535 gives the same word and would come back as -1. bf
// -300 keeps its number because its target lies before the block. L2 is inside the nested function
// and is still reached from main, since labels belong to the block and not to an entry.
TEST(Zasm, CanonicalTextRoundTripsExactly)
{
    // The odder lines hold what a looser listing would lose: the sign of -0, a nan with other bits
    // written as #0x, extra immediate bits written as imm=, and an entry without instructions.
    const std::string newer = ".code main args=2 locals=3 argobj\n"
                              "L1:\n"
                              "    push.d 1.5\n"
                              "    push.d -0\n"
                              "    push.d inf\n"
                              "    push.d nan\n"
                              "    push.d #0x7FF8000000000001\n"
                              "    push.f 2.5\n"
                              "    push.f #0x7FC00001\n"
                              "    push.i -7\n"
                              "    push.i show_debug_message\n"
                              "    push.i \"12\"\n"
                              "    push.l -9223372036854775808\n"
                              "    push.b true\n"
                              "    push.b 7\n"
                              "    push.v self.x\n"
                              "    push.v other.x[]\n"
                              "    push.v global.arr[] write\n"
                              "    push.v stack.hp\n"
                              "    push.v stack(-9).hp[] write inst\n"
                              "    push.v 5.x inst\n"
                              "    push.v -20.y\n"
                              "    push.v static.#100003\n"
                              "    push.s \"a \\\"quoted\\\" text\\n\\x01\"\n"
                              "    push.s #4\n"
                              "    push.ds 3\n"
                              "    push.e -5\n"
                              "    push.i 1 imm=0x0001\n"
                              "    pushv.v self\n"
                              "    pushv.e 12\n"
                              "    pushlocal.v local.i\n"
                              "    pushglobal.v global.score\n"
                              "    pushbuiltin.v builtin.#12\n"
                              "    pushi.e -1\n"
                              "    pop.v.v self.x\n"
                              "    pop.i.v local.n\n"
                              "    pop.v.~ keyed.#0\n"
                              "    pop.v.u enclosing.tmp\n"
                              "    pop.e.v 16, -8\n"
                              "    popv.v.v argument\n"
                              "    conv.i.v\n"
                              "    conv.v.b tobool\n"
                              "    mul.d.d generic\n"
                              "    div.i.i\n"
                              "    rem.v.v\n"
                              "    mod.v.v generic\n"
                              "    add.v.v numeric\n"
                              "    sub.l.i\n"
                              "    and.i.i generic\n"
                              "    or.b.b\n"
                              "    xor.v.v generic\n"
                              "    neg.d.d plus\n"
                              "    not.v.v bitwise\n"
                              "    shl.i.i\n"
                              "    shr.v.v generic unsigned\n"
                              "    shr.i.i unsigned\n"
                              "    set.i.i ge\n"
                              "    set.v.v !==\n"
                              "    set.v.v\n"
                              "    add.i.i imm=0x0301\n"
                              "    add.t10.t14\n"
                              "    dup.v 2\n"
                              "    dup.i swap 1, 2\n"
                              "    callv.v 2\n"
                              "    call.i show_debug_message, 1\n"
                              "    call.i 499999, 3\n"
                              "    b L1\n"
                              "    bt L2\n"
                              "    bf -300\n"
                              "    pushenv L2 struct\n"
                              "    popenv L1\n"
                              "    popenv break\n"
                              ".func inner args=1 nolocals\n"
                              "L2:\n"
                              "    break.e.e breakpoint\n"
                              "    break.e chkindex\n"
                              "    break.e 1234\n"
                              "    break.i 7, pushaf\n"
                              "    ret.v\n"
                              "    ret.e\n"
                              "    exit.i\n"
                              "    popz.v\n"
                              "    ret.v.i\n"
                              "    .word 0x01020304\n"
                              "    .byte 0x01, 0xFF\n"
                              ".code \"second code\" keeplocals\n"
                              "    exit.i\n"
                              ".code empty\n";
    EXPECT_EQ(ZasmDisassemble(Assemble(newer)), newer);

    const std::string older = ".code main\n"
                              "L1:\n"
                              "    push.v self.x\n"
                              "    pop.v.v global.y[] inst\n"
                              "    set.i.i lt\n"
                              "    set.v.v gt\n"
                              "    call.i f, 2\n"
                              "    popz.v\n"
                              "    bt L1\n"
                              "    ret.v\n"
                              "    exit.i\n";
    EXPECT_EQ(ZasmDisassemble(Assemble(older, ZasmForm::Older)), older);
}

TEST(Zasm, AnyBytesRoundTripExactly)
{
    // Words built from the opcode table with random types, immediates and operands, mixed with
    // words of any bits; the disassembly must assemble back to the same bytes in both forms.
    const uint8_t opcodes[] = {0x05, 0x45, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                               0x11, 0x12, 0x13, 0x14, 0x15, 0x80, 0xC0, 0xC1, 0xC2, 0xC3, 0x84, 0x86,
                               0x99, 0xD9, 0x9C, 0x9D, 0x9E, 0xB6, 0xB7, 0xB8, 0xBA, 0xBB, 0xFF};
    // The fixed seed gives the same sequence on every run, so a failure can be repeated. The
    // generator stands outside the loop, so the older form is tested on other words than the
    // newer.
    std::mt19937 random(20240601);
    for (ZasmForm form : {ZasmForm::Newer, ZasmForm::Older}) {
        SCOPED_TRACE(form == ZasmForm::Newer ? "newer" : "older");
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 6000; ++i) {
            uint32_t word = random();
            if (i % 4 != 0) {
                const uint8_t opcode = opcodes[random() % std::size(opcodes)];
                // One in three of these words gets 16 random immediate bits. The rest get just
                // bits 8 to 11, where the modes and the comparison kinds 1 to 15 lie, so that
                // ordinary instructions turn up often.
                const uint32_t imm = i % 3 == 0 ? random() & 0xFFFF : random() & 0x0F00;
                word = static_cast<uint32_t>(opcode) << 24 | (random() & 0x00FF0000) | imm;
                // The table lists newer opcodes. For the older form the top three opcode bits stay
                // and the low five are drawn again: 0xD9 with 0x1A drawn becomes 0xDA, the older
                // call.
                if (form == ZasmForm::Older)
                    word = (word & 0x00FFFFFF) | (word & 0xE0000000) | ((random() & 0x1F) << 24);
            }
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
        }
        bytes.push_back(0xAB); // a trailing byte that makes no word
        const std::string text = ".code t\n" + ZasmDisassembleInstructions(bytes, form);
        const ZasmUnit unit = Assemble(text, form);
        ASSERT_EQ(unit.blocks.size(), 1u);
        // The 6000 words and the trailing byte make 24001 bytes. Comparing through Words would
        // drop the last one.
        EXPECT_EQ(unit.blocks[0].bytes, bytes);
    }
}

TEST(Zasm, NamesReferencedOperandsWithoutTheirLinkBits)
{
    // Three instructions of 8 bytes put their operands at bytes 4, 12 and 20. The values written
    // there are 0x1234, which is 4660, then 0x77, which is 119, and 5: the numbers that the raw
    // listing at the end shows.
    ZasmUnit unit = Assemble(".code t\n    push.v self.x\n    call.i f, 0\n    push.s \"s\"\n");
    ZasmCode& block = unit.blocks[0];
    // Chain links and ids as a built file holds them do not show in the text.
    block.bytes[4] = 0x34;
    block.bytes[5] = 0x12;
    block.bytes[12] = 0x77;
    block.bytes[20] = 0x05;
    EXPECT_EQ(ZasmDisassemble(block, ZasmForm::Newer),
              ".code t\n    push.v self.x\n    call.i f, 0\n    push.s \"s\"\n");
    // Without the references the same operands are raw.
    EXPECT_EQ(ZasmDisassembleInstructions(block.bytes, ZasmForm::Newer),
              "    push.v self.#4660\n    call.i 119, 0\n    push.s #5\n");
}
