/*
 * Assembles small bytecode programs by hand and runs them directly through VM_ExecCode. Asm
 * collects instruction words, Loop wraps a body in a counted loop, and MakeCode copies the words
 * into a CCode; Build pairs the finished codes with an instruction count and a Lua text. The
 * Programs constructor points the VM's global object, string table and script table at its own
 * data, so a loaded game's tables are out of use from then on. The Programs object must stay alive
 * and in place while its codes run.
 */
#pragma once
// The interpreter's benchmark programs, shared by bench_Interpreter and vm_vs_lua: recursive
// fib(27) through script calls, a 10-million-iteration typed counting loop, string building, array
// fill and read, and struct property reads and writes, each with the same algorithm in Lua.

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <memory>
#include <vector>

namespace zvbench {
// The opcode takes the top byte, the two type codes a nibble each, and the immediate the low 16
// bits: Word(0x84, I, 0, 2) is 0x84020002. The masks let a negative scope through without touching
// the type bits, so SELF (-1) becomes 0xFFFF.
inline uint32_t Word(uint32_t opcode, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t imm = 0)
{
    return opcode << 24 | (t2 & 0xF) << 20 | (t1 & 0xF) << 16 | (imm & 0xFFFF);
}

constexpr uint32_t I = 2, V = 5, S = 6;
constexpr int32_t SELF = -1;
constexpr int32_t ARGS = -13;
// Separate slots on the one shared instance: the array, struct and string programs each set up
// their own variable and leave the others alone.
constexpr int32_t VAR_X = 100001, VAR_P = 100002, VAR_S = 100003;

// Instruction words with forward and backward branches.
struct Asm {
    std::vector<uint32_t> w;
    Asm& Add(uint32_t x)
    {
        w.push_back(x);
        return *this;
    }
    int32_t Here() const { return int32_t(w.size()); }
    Asm& PushI(int32_t v) { return Add(Word(0x84, I, 0, uint32_t(v))); }
    // The value gets a word of its own because PushI keeps just 16 bits: 10000000 is 0x989680 and
    // would be cut to 0x9680.
    Asm& PushInt(int32_t v) { return Add(Word(0xC0, I)).Add(uint32_t(v)); }
    Asm& PushS(int32_t index) { return Add(Word(0xC0, S)).Add(uint32_t(index)); }
    Asm& PushVar(int32_t scope, int32_t slot)
    {
        return Add(Word(0xC0, V, 0, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    // Differs from PushVar in the top bits of the second word, which make the instruction take an
    // array index from the stack.
    Asm& PushIndexed(int32_t scope, int32_t slot)
    {
        return Add(Word(0xC0, V, 0, uint32_t(scope))).Add(0x20000000u | uint32_t(slot));
    }
    Asm& PopVar(int32_t scope, int32_t slot)
    {
        return Add(Word(0x45, V, V, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    // Takes a value and an index off the stack, both int32.
    Asm& PopIndexedInt(int32_t scope, int32_t slot)
    {
        return Add(Word(0x45, I, I, uint32_t(scope))).Add(0x20000000u | uint32_t(slot));
    }
    Asm& Dup() { return Add(0x86000000u | I << 16); }
    Asm& Popz(uint32_t t) { return Add(Word(0x9E, t)); }
    // The type on top of the stack comes first, the one beneath it second. For the conversion 0x07
    // the pair reads as from and to, so Op(0x07, I, V) turns an int32 into a variable.
    Asm& Op(uint32_t opcode, uint32_t right, uint32_t left, uint32_t mode = 0)
    {
        return Add(Word(opcode, right, left, mode));
    }
    Asm& Less(uint32_t right, uint32_t left) { return Op(0x15, right, left, 0x100); }
    Asm& CallI(int32_t id, int32_t n) { return Add(Word(0xD9, I, 0, uint32_t(n))).Add(uint32_t(id)); }
    Asm& RetV() { return Add(0x9C000000u | V << 16); }
    Asm& Exit() { return Add(Word(0x9D, 9)); }
    // Emits a branch with a zero offset and returns its index for Patch. The offset must still be
    // zero when Patch runs, since Patch ORs the distance in.
    int32_t Forward(uint32_t opcode)
    {
        Add(opcode << 24);
        return Here() - 1;
    }
    // Distances count words from the branch itself, so a branch at word 5 patched when Here() is 9
    // gets 4.
    void Patch(int32_t at) { w[size_t(at)] |= uint32_t(Here() - at) & 0x7FFFFF; }
    // Here() is read before the branch is appended, so it is the branch's own index. From word 8
    // back to word 1 the offset is -7, stored in 23 bits as 0x7FFFF9.
    Asm& BackTo(uint32_t opcode, int32_t target) { return Add(opcode << 24 | (uint32_t(target - Here()) & 0x7FFFFF)); }
};

// The words are copied, so the Asm may go away afterwards. The caller owns the returned code; Keep
// takes it over for the programs here.
inline CCode* MakeCode(const Asm& a, const char* name, uint32_t arguments = 0)
{
    auto* code = new CCode(g_CodeTables.codeCount + 1000000);
    auto* buffer = new VMBuffer();
    buffer->size = int32_t(a.w.size() * 4);
    buffer->words = static_cast<uint32_t*>(MemoryManager::Alloc(a.w.size() * 4, __FILE__, __LINE__, false));
    std::memcpy(buffer->words, a.w.data(), a.w.size() * 4);
    buffer->ownsWords = true;
    // The bytecode object already held by the new CCode is released before its pointer is
    // replaced.
    delete code->bytecode;
    code->bytecode = buffer;
    code->name = name;
    code->arguments = arguments;
    code->flags = CODE_FLAG_NO_LOCALS;
    return code;
}

// for (i = 0; i < n; i++) body, the counter an int32 kept on the stack; *perIteration receives the
// instructions one iteration runs.
inline Asm Loop(int32_t n, void (*body)(Asm&), int32_t* perIteration)
{
    Asm a;
    a.PushI(0);
    const int32_t top = a.Here();
    // The comparison uses up its operands, so it works on a copy and the counter itself stays on
    // the stack.
    a.Dup().PushInt(n).Less(I, I);
    const int32_t exit = a.Forward(0xB8);
    const int32_t bodyStart = a.Here();
    // The body must leave the stack as it found it, because the counter lies directly beneath its
    // values.
    body(a);
    int32_t bodyInstructions = 0;
    // Instructions with bit 0x40000000 set carry a second word, so the walk steps over two words
    // for them and counts one instruction.
    for (int32_t i = bodyStart; i < a.Here(); i += (a.w[size_t(i)] & 0x40000000u) != 0 ? 2 : 1)
        ++bodyInstructions;
    a.PushI(1).Op(0x0C, I, I).BackTo(0xB6, top);
    // The failed test lands on the Popz, which drops the counter before the code exits.
    a.Patch(exit);
    a.Popz(I).Exit();
    *perIteration = 4 + bodyInstructions + 3;
    return a;
}

// One program: its code runs after the setup codes; the same algorithm in Lua uses a table `self`
// for the instance.
struct Program {
    const char* name;
    // Borrowed pointers: the codes belong to the Programs object that built them.
    std::vector<CCode*> codes; // run in order
    int64_t instructions;      // instructions one run executes
    const char* lua;
};

// The instance, the global object, the fib script and the string table the programs use.
class Programs {
public:
    Programs()
    {
        g_LocalsSlotCount = 0;
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        m_self = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        g_ppStrings = m_strings;
        g_StringCount = 1;
        // fib(n): n < 2 ? n : fib(n - 1) + fib(n - 2)
        Asm f;
        // 0xB8 branches when the comparison is false, so n < 2 falls through to return n and a
        // larger n jumps to the recursive part.
        f.PushVar(ARGS, 0).PushI(2).Less(I, V);
        const int32_t recurse = f.Forward(0xB8);
        f.PushVar(ARGS, 0).RetV();
        f.Patch(recurse);
        // Id 100000 reaches entry 0 of the script table, which is fib itself. The subtraction
        // leaves a variable on the stack, the form in which the argument is passed.
        f.PushVar(ARGS, 0).PushI(1).Op(0x0D, I, V).CallI(100000, 1);
        f.PushVar(ARGS, 0).PushI(2).Op(0x0D, I, V).CallI(100000, 1);
        f.Op(0x0C, V, V).RetV();
        m_fib.m_pCode = Keep(MakeCode(f, "zvl_Script_fib", 1));
        g_ppScripts = m_scripts;
        g_ScriptCount = 1;
        Build();
    }

    // The list is filled in the constructor and not changed later, so references to its elements
    // stay valid as long as this object.
    const std::vector<Program>& All() const { return m_programs; }

    // Runs the setup codes again every time, so a timed run includes them and starts from freshly
    // set variables.
    void Run(const Program& program)
    {
        for (CCode* code : program.codes) {
            RValue result;
            result.kind = KIND_UNDEFINED;
            result.v64 = 0;
            VM_ExecCode(code, m_self, m_self, &result, nullptr, 0, nullptr);
            RValue_Free(&result);
        }
    }

private:
    CCode* Keep(CCode* code)
    {
        m_codes.emplace_back(code);
        return code;
    }

    void Build()
    {
        {
            Asm a;
            a.PushInt(27).Op(0x07, I, V).CallI(100000, 1).Popz(V).Exit();
            // calls(n) = 2 fib(n + 1) - 1; a base call runs 6 instructions, a recursive one 17.
            const int64_t calls = 2 * 317811 - 1;
            // Each call either returns at once or makes two more, so there is one more leaf than
            // recursive call: 317811 leaves and 317810 recursive calls.
            const int64_t leaves = 317811;
            m_programs.push_back(
                {"fib(27)",
                 {Keep(MakeCode(a, "zvl_Object_fib27"))},
                 leaves * 6 + (calls - leaves) * 17 + 4,
                 "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
                 "fib(27)\n"});
        }
        {
            int32_t per = 0;
            // With an empty body an iteration is 7 instructions: four to test the counter and
            // three to add one and jump back.
            Asm a = Loop(
                10000000, [](Asm&) {}, &per);
            m_programs.push_back({"count to 10M",
                                  {Keep(MakeCode(a, "zvl_Object_count"))},
                                  int64_t(per) * 10000000,
                                  "local i = 0\nwhile i < 10000000 do i = i + 1 end\n"});
        }
        {
            constexpr int32_t n = 5000;
            int32_t per = 0;
            Asm init;
            // Without this reset the string would keep growing from run to run: one run takes it
            // from 2 to 10002 characters, a second would reach 20002.
            init.PushS(0).Op(0x07, S, V).PopVar(SELF, VAR_S).Exit();
            Asm loop = Loop(
                n, [](Asm& a) { a.PushVar(SELF, VAR_S).PushS(0).Op(0x0C, S, V).PopVar(SELF, VAR_S); }, &per);
            m_programs.push_back(
                {"string building",
                 {Keep(MakeCode(init, "zvl_Object_initS")), Keep(MakeCode(loop, "zvl_Object_strings"))},
                 int64_t(per) * n + 4,
                 "self.s = 'ab'\nlocal i = 0\n"
                 "while i < 5000 do self.s = self.s .. 'ab'; i = i + 1 end\n"});
        }
        {
            constexpr int32_t n = 100000;
            int32_t perFill = 0;
            int32_t perRead = 0;
            Asm init;
            // Puts a plain 0 back in place of the last run's array, so that the fill builds the
            // array anew.
            init.PushInt(0).Op(0x07, I, V).PopVar(SELF, VAR_X).Exit();
            // Of the two copies of the counter one serves as index and the other as value. They
            // are equal, so their order does not matter.
            Asm fill = Loop(
                n, [](Asm& a) { a.Dup().Dup().PopIndexedInt(SELF, VAR_X); }, &perFill);
            Asm read = Loop(
                n, [](Asm& a) { a.Dup().PushIndexed(SELF, VAR_X).Popz(V); }, &perRead);
            m_programs.push_back({"array fill and read",
                                  {Keep(MakeCode(init, "zvl_Object_initX")), Keep(MakeCode(fill, "zvl_Object_fill")),
                                   Keep(MakeCode(read, "zvl_Object_read"))},
                                  int64_t(perFill + perRead) * n + 4,
                                  "self.x = {}\nlocal i = 0\n"
                                  "while i < 100000 do self.x[i] = i; i = i + 1 end\n"
                                  "i = 0\nwhile i < 100000 do local v = self.x[i]; i = i + 1 end\n"});
        }
        {
            constexpr int32_t n = 1000000;
            int32_t per = 0;
            Asm init;
            init.PushInt(0).Op(0x07, I, V).PopVar(SELF, VAR_P).Exit();
            Asm loop = Loop(
                n, [](Asm& a) { a.PushVar(SELF, VAR_P).PushI(1).Op(0x0C, I, V).PopVar(SELF, VAR_P); }, &per);
            m_programs.push_back(
                {"struct properties",
                 {Keep(MakeCode(init, "zvl_Object_initP")), Keep(MakeCode(loop, "zvl_Object_props"))},
                 int64_t(per) * n + 4,
                 "self.p = 0\nlocal i = 0\nwhile i < 1000000 do self.p = self.p + 1; i = i + 1 end\n"});
        }
    }

    KKObjectBase* m_self;
    CScript m_fib;
    CScript* m_scripts[1] = {&m_fib};
    const char* m_strings[1] = {"ab"};
    std::vector<std::unique_ptr<CCode>> m_codes;
    std::vector<Program> m_programs;
};
} // namespace zvbench
