// The bytecode verifier: sound code passes whatever path it takes; every kind of unsound code is
// refused with the pc of the instruction and the reason.
#include "Files/Code/VM_Verify.h"

#include "support/Zasm.h"
#include "support/Zasm_Opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Tables as a small game has them: 4 strings, 300 built-in variables, 10 variable names,
// 50 built-in functions (id 7 the try hook), 3 scripts.
VMVerifyLimits SmallGame()
{
    // Each count is an exclusive upper bound for its ids: with 4 strings #3 is the last one
    // accepted, and script ids 100000 to 100002 cover the 3 scripts. The expected messages below
    // quote these counts, so changing one here means changing those texts too.
    VMVerifyLimits limits;
    limits.strings = 4;
    limits.builtinVariables = 300;
    limits.variableNames = 10;
    limits.builtinFunctions = 50;
    limits.scripts = 3;
    // Naming the hook gives calls of built-in 7 an extra meaning for the verifier: it reads their
    // two arguments as code offsets and walks the catch as a further path. They must therefore be
    // constants, as a refused case below shows.
    limits.tryHook = 7;
    return limits;
}

// Returns the words of the first assembled block only. Text that does not assemble is recorded as
// a test failure without ending the test, and the caller gets an empty vector.
std::vector<uint32_t> Assemble(const std::string& text, ZasmForm form = ZasmForm::Newer)
{
    ZasmOptions options;
    options.defaultName = "test";
    options.form = form;
    ZasmUnit unit;
    std::vector<ZasmError> errors;
    const bool ok = ZasmAssemble(text, options, unit, errors);
    EXPECT_TRUE(ok) << (errors.empty() ? std::string() : errors.front().Text());
    std::vector<uint32_t> words;
    // This must come before front(), which needs at least one block.
    if (!ok || unit.blocks.empty())
        return words;
    const std::vector<uint8_t>& bytes = unit.blocks.front().bytes;
    // The division rounds down and the copy takes its length from words, so it cannot read past
    // bytes. memcpy keeps the host's byte order.
    words.resize(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The call of the try hook (built-in 7) with its catch at the byte offset and no finally.
std::string TryHook(int catchAt)
{
    // The offsets passed in count these instructions: push.i takes 8 bytes, conv.i.v 4, the second
    // pair 12, pop.e.v 4 and call.i 8. The call thus sits at 28 and the code after it starts at
    // 36. The stack move exchanges the two 16-byte values, which leaves the catch offset above the
    // -1. Any change to this text shifts every catch offset and expected pc of the try cases.
    return "push.i " + std::to_string(catchAt) + "\nconv.i.v\npush.i -1\nconv.i.v\npop.e.v 16, 0\ncall.i 7, 2\n";
}

// "" when the code passes, else "pc N: reason".
std::string Verify(const std::string& text, const VMVerifyLimits& limits = SmallGame())
{
    // VM_Verify takes its length in bytes, so a reported pc is a byte offset and not a word index.
    // In "push.i 1, conv.i.v, conv.s.v" the last instruction is at 8 + 4 = 12.
    const std::vector<uint32_t> words = Assemble(text);
    VMVerifyFault fault;
    if (VM_Verify(words.data(), int32_t(words.size() * 4), limits, &fault))
        return "";
    return "pc " + std::to_string(fault.pc) + ": " + fault.reason;
}

// The code is a std::string and not a literal pointer because the try cases join TryHook's text
// with their own.
struct Case {
    const char* name;
    std::string code;
    const char* expected; // "" for sound code
};

void Walk(const Case* cases, size_t count)
{
    // EXPECT_EQ lets the walk go on after a mismatch, so one run shows every failing case, and the
    // trace tells which one it was. The comparison is by content, since Verify returns a
    // std::string.
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Verify(cases[i].code), cases[i].expected);
    }
}
} // namespace

TEST(Verify, SoundCodePasses)
{
    // The loop case balances like this: one int at top, push and add leave one, dup and push.i 10
    // make three, set turns two into a bool and bt takes it, so the jump back finds one int again.
    // In the call case callv.v 1 takes three values, its argument and two more, and leaves one. In
    // the try case popz.v is at 36, exit.i at 40 and the catch at 44, where the stack holds just
    // the thrown value.
    const Case cases[] = {
        {"empty code", "", ""},
        {"typed arithmetic and a string sum", R"(
            push.i 2
            push.i 3
            add.i.i
            conv.i.v
            push.s #1
            push.s #2
            add.s.s
            conv.s.v
            add.v.v generic
            popz.v
            exit.i)",
         ""},
        {"a loop whose paths meet with the same stack", R"(
            push.i 0
        top:
            push.i 1
            add.i.i
            dup.i 1
            push.i 10
            set.i.i lt
            bt top
            popz.i
            exit.i)",
         ""},
        {"branches that join a 4-byte bool and a 4-byte int", R"(
            push.i 1
            bf other
            push.i 1
            conv.i.b
            b join
        other:
            push.i 0
        join:
            conv.b.v
            popz.v
            exit.i)",
         ""},
        {"variables with their index and a constant scope on the stack", R"(
            push.i 4
            push.v self.#100002[]
            push.i -1
            push.i 0
            pop.v.v stack.#100003[]
            exit.i)",
         ""},
        {"keyed and stack-target scopes", R"(
            push.i 3
            conv.i.v
            push.v self.#100001
            push.v keyed.#0
            push.v self.#100001
            push.v stacktarget.#100002
            add.v.v
            popz.v
            exit.i)",
         ""},
        {"calls pop their arguments and push one value", R"(
            push.i 1
            conv.i.v
            push.i 2
            conv.i.v
            call.i 12, 2
            call.i 100001, 1
            call.i 499999, 1
            push.v self.#100001
            push.v self.#100002
            callv.v 1
            popz.v
            exit.i)",
         ""},
        {"with blocks, a break out and nested records", R"(
            push.i -3
            pushenv end
        start:
            push.i 0
            pushenv inner_end
        inner_start:
            popenv break
            b out
        inner_end:
            popenv inner_start
        out:
        end:
            popenv start
            exit.i)",
         ""},
        {"dup, swaps and stack moves over whole slots", R"(
            push.i 1
            push.i 2
            dup.i 2
            dup.i swap 1, 2
            pop.e.i 4, 8
            popz.i
            popz.i
            push.d 1.5
            push.i 7
            pop.e.i 8, 0
            popz.d
            popz.i
            exit.i)",
         ""},
        {"array breaks", R"(
            push.v self.#100001
            push.i 2
            break.e chkindex
            break.e pushac
            push.i 0
            break.e pushaf
            push.i 5
            conv.i.v
            push.v self.#100001
            push.i 0
            break.e popaf
            break.e isnullish
            popz.i
            popz.v
            exit.i)",
         ""},
        {"a try block resumes at its catch with the thrown value", TryHook(44) + R"(
            popz.v
            exit.i
        catch_at:
            popz.v
            exit.i)",
         ""},
        {"ret of a value", R"(
            push.i 1
            conv.i.v
            ret.v)",
         ""},
    };
    Walk(cases, std::size(cases));
}

// The pc names the instruction where the fault shows: the branch itself for a bad target, the
// meeting point for paths that disagree, and the last instruction for code that runs off its end.
TEST(Verify, UnsoundCodeIsRefused)
{
    // Branch distances count words from the branch: b 100 goes to byte 400, and b 2 to byte 8, the
    // operand of the push.i at 4. Where a string meets a number, push.i, bf, push.d and b take 8 +
    // 4 + 12 + 4 bytes, so the push.s is at 28 and the join at 36. Both paths bring one slot
    // there, so only its type can differ. Likewise conv.v.i gives an int slot of the right type,
    // but its value is unknown, which is what the with and scope cases are refused for.
    const Case cases[] = {
        {"add.s.s on an empty stack", "add.s.s\nexit.i", "pc 0: pops below the stack base"},
        {"a string read as a value", "push.s #0\npopz.v\nexit.i", "pc 8: reads a .s slot as .v"},
        {"a value read as a string", "push.i 1\nconv.i.v\nconv.s.v\nexit.i", "pc 12: reads a .v slot as .s"},
        {"paths that meet with different depths", R"(
            push.i 1
            bf skip
            push.i 2
        skip:
            exit.i)",
         "pc 20: paths meet with different stack depths (0 and 1 slots)"},
        {"paths that meet with a string and a number", R"(
            push.i 1
            bf other
            push.d 2.0
            b join
        other:
            push.s #1
        join:
            popz.d
            exit.i)",
         "pc 36: paths meet with different slot types"},
        {"a branch that leaves the code", "b 100", "pc 0: the branch to 400 leaves the code"},
        {"a branch backwards out of the code", "b -1", "pc 0: the branch to -4 leaves the code"},
        {"a branch into an operand", "b 2\npush.i 5\nexit.i", "pc 0: the branch to 8 lands inside an instruction"},
        {"an unknown opcode", ".word 0x00001000", "pc 0: unknown opcode 0x00"},
        {"an unknown break operation", ".word 0xFFFFFFF0", "pc 0: unknown break operation 0xFFF0"},
        {"an instruction cut off by the end", ".word 0xC0000000",
         "pc 0: the instruction runs past the end of the code"},
        {"an unknown type pair", "push.i 1\npush.i 2\nconv.i.b\nadd.b.i\nexit.i", "pc 20: add.b.i has unknown types"},
        {"a string index past the table", "push.s #4\npopz.s\nexit.i",
         "pc 0: string index 4 is out of the string table (4 entries)"},
        {"a variable id past the names", "push.v self.#100010\npopz.v\nexit.i",
         "pc 0: variable id 100010 is out of the variable table (10 names)"},
        {"a built-in variable id past the table", "pushbuiltin.v builtin.#300\npopz.v\nexit.i",
         "pc 0: variable id 300 is out of the built-in variable table (300 entries)"},
        {"a function id past the table", "call.i 50, 0\npopz.v\nexit.i",
         "pc 0: function id 50 is out of the function table (50 functions)"},
        {"a script id past the table", "call.i 100003, 0\npopz.v\nexit.i",
         "pc 0: script id 3 is out of the script table (3 scripts)"},
        {"a call that takes more arguments than the stack holds", "push.i 1\nconv.i.v\ncall.i 3, 2\nexit.i",
         "pc 12: pops below the stack base"},
        {"a with block whose target is not constant",
         "push.v self.#100001\nconv.v.i\npushenv end\nend:\npopenv end\nexit.i",
         "pc 12: the target of a with block is not a constant"},
        {"a scope from the stack that is not constant",
         "push.v self.#100001\nconv.v.i\npush.v stack.#100002\npopz.v\nexit.i",
         "pc 12: the scope of a variable is taken from the stack but is not a constant"},
        {"popenv without a with block", "push.i 0\npopenv 0\nexit.i",
         "pc 8: popenv finds a .i slot instead of a with record"},
        {"the body of a with block pops its record", "push.i -1\npushenv end\npopz.v\nend:\npopenv end\nexit.i",
         "pc 12: reads a with record slot as .v"},
        {"dup of a value as ints", "push.i 1\nconv.i.v\ndup.i 4\nexit.i", "pc 12: dup.i copies a .v slot"},
        {"a stack move that splits a value", "push.i 1\nconv.i.v\npush.i 2\npop.e.i 8, 0\nexit.i",
         "pc 20: moves 8 bytes that split a slot"},
        {"code that ends with an int on top", "push.i 1\nexit.i",
         "pc 8: the code ends with a .i on top of the stack instead of a value"},
        {"code that runs off its end with a string on top", "push.s #0",
         "pc 0: the code ends with a .s on top of the stack instead of a value"},
        {"ret of an int", "push.i 1\nret.i", "pc 8: the code ends with a .i on top of the stack instead of a value"},
        {"a try block with computed targets", R"(
            push.v self.#100001
            push.i -1
            conv.i.v
            call.i 7, 2
            popz.v
            exit.i)",
         "pc 20: the targets of a try block are not constants"},
        {"the code a catch reaches is checked too", TryHook(44) + R"(
            popz.v
            exit.i
            popz.v
            popz.v
            exit.i)",
         "pc 48: pops below the stack base"},
        {"a catch target in a straight run that the run reaches with another stack", TryHook(44) + R"(
            push.i 5
            popz.i
            popz.v
            exit.i)",
         "pc 44: paths meet with different stack depths (1 and 2 slots)"},
        {"a catch that lands inside an operand", TryHook(6) + R"(
            popz.v
            exit.i)",
         "pc 28: the branch to 6 lands inside an instruction"},
    };
    Walk(cases, std::size(cases));
}

TEST(Verify, OlderCodeConvertedByTheLoaderPasses)
{
    // The loader's conversion keeps older popz as 0x9F, which runs popz's handler; the rest takes the
    // newer numbering.
    std::vector<uint32_t> words = Assemble(R"(
            push.i 3
            conv.i.v
            call.i 2, 1
            popz.v
            push.i 1
            push.i 2
            set.i.i lt
            bf done
            push.d 1.5
            popz.d
        done:
            exit.i)",
                                           ZasmForm::Older);
    // Stops the test here, because words[5] is read below.
    ASSERT_FALSE(words.empty());
    for (size_t i = 0; i < words.size(); ++i) {
        // The original word is kept because the operand test below reads its older bits, after the
        // entry has been overwritten.
        const uint32_t older = words[i];
        words[i] = ZasmConvertOlderWord(older);
        // An operand is data and must not be converted. The flag bit says that one follows and the
        // type nibble gives its size: push.d has 8 bytes, so i moves on by 2 words and the loop's
        // own step reaches the next instruction.
        if ((older & 0x40000000u) != 0)
            i += ZasmOperandSize((older >> 16) & 0xF) / 4;
    }
    // Word 5 is the first popz.v: push.i fills words 0 and 1, conv.i.v word 2, call.i words 3 and
    // 4.
    EXPECT_EQ(words[5] >> 24, 0x9Fu);
    VMVerifyFault fault;
    EXPECT_TRUE(VM_Verify(words.data(), int32_t(words.size() * 4), SmallGame(), &fault))
        << "pc " << fault.pc << ": " << fault.reason;
}

TEST(Verify, UncheckedTablesAcceptAnyIndex)
{
    // Default limits leave the string and function tables unbounded, so string 4000 and function
    // 9000 pass. The stack is still followed, hence the popz after each.
    VMVerifyLimits open;
    EXPECT_EQ(Verify("push.s #4000\npopz.s\ncall.i 9000, 0\npopz.v\nexit.i", open), "");
    VMVerifyLimits expression = SmallGame();
    // A push whose type nibble is 7 is checked against this count and not against strings: index 2
    // would fit the 4 strings, but is one past the 2 entries here.
    expression.debugStrings = 2;
    EXPECT_EQ(Verify(".word 0xC0070000\n.word 2\npopz.s\nexit.i", expression),
              "pc 0: string index 2 is out of the expression's string table (2 entries)");
}

TEST(Verify, CodeWhoseStacksWouldTakeTooMuchMemoryIsRefused)
{
    // Each branch target keeps a stack one slot deeper than the one before.
    std::vector<uint32_t> words;
    // Round k leaves k ints on the stack at its branch target, so the kept stacks add up to 5000 *
    // 5001 / 2, about 12.5 million slots, from only 40000 bytes of code.
    for (int i = 0; i < 5000; ++i) {
        words.push_back(0x84020001u); // pushi.i 1
        words.push_back(0xB6000001u); // b to the next word
    }
    VMVerifyFault fault;
    EXPECT_FALSE(VM_Verify(words.data(), int32_t(words.size() * 4), SmallGame(), &fault));
    // The reason has to be checked as well: this code also runs off its end with an int on top,
    // which is refused on its own account.
    EXPECT_STREQ(fault.reason, "the code is too large to verify");
}

TEST(Verify, NestedFunctionsAreWalkedFromWhereTheyStart)
{
    // The b at 0 jumps to byte 12, the second exit.i, over the popz.v at 4 and the exit.i at 8.
    const std::vector<uint32_t> words = Assemble("b 3\npopz.v\nexit.i\nexit.i");
    VMVerifyFault fault;
    // The last argument is the byte offset where the walk starts, with an empty stack. From 0
    // nothing reaches the popz.v, so it is not checked and the code passes.
    EXPECT_TRUE(VM_Verify(words.data(), int32_t(words.size() * 4), SmallGame(), &fault, 0));
    EXPECT_FALSE(VM_Verify(words.data(), int32_t(words.size() * 4), SmallGame(), &fault, 4));
    // The pc counts from the beginning of the code, not from the start offset, which would give 0.
    EXPECT_EQ(fault.pc, 4);
    EXPECT_STREQ(fault.reason, "pops below the stack base");
}
