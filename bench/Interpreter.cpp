// Interpreter throughput: whole programs run through VM_ExecCode, reported as time per program
// and instructions per second.
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Services.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {
uint32_t Word(uint32_t opcode, uint32_t t1 = 0, uint32_t t2 = 0, uint32_t imm = 0)
{
    return opcode << 24 | (t2 & 0xF) << 20 | (t1 & 0xF) << 16 | (imm & 0xFFFF);
}

constexpr uint32_t I = 2, V = 5, S = 6;
constexpr int32_t SELF = -1;
constexpr int32_t ARGS = -13;

struct Asm {
    std::vector<uint32_t> w;
    Asm& Add(uint32_t x)
    {
        w.push_back(x);
        return *this;
    }
    int32_t Here() const { return int32_t(w.size()); }
    Asm& PushI(int32_t v) { return Add(Word(0x84, I, 0, uint32_t(v))); }
    Asm& PushInt(int32_t v) { return Add(Word(0xC0, I)).Add(uint32_t(v)); }
    Asm& PushS(int32_t index) { return Add(Word(0xC0, S)).Add(uint32_t(index)); }
    Asm& PushVar(int32_t scope, int32_t slot)
    {
        return Add(Word(0xC0, V, 0, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    Asm& PushIndexed(int32_t scope, int32_t slot)
    {
        return Add(Word(0xC0, V, 0, uint32_t(scope))).Add(0x20000000u | uint32_t(slot));
    }
    Asm& PopVar(int32_t scope, int32_t slot)
    {
        return Add(Word(0x45, V, V, uint32_t(scope))).Add(0xA0000000u | uint32_t(slot));
    }
    Asm& PopIndexedInt(int32_t scope, int32_t slot)
    {
        return Add(Word(0x45, I, I, uint32_t(scope))).Add(0x20000000u | uint32_t(slot));
    }
    Asm& Dup() { return Add(0x86000000u | I << 16); }
    Asm& Popz(uint32_t t) { return Add(Word(0x9E, t)); }
    Asm& Op(uint32_t opcode, uint32_t right, uint32_t left, uint32_t mode = 0)
    {
        return Add(Word(opcode, right, left, mode));
    }
    Asm& Less(uint32_t right, uint32_t left) { return Op(0x15, right, left, 0x100); }
    Asm& CallI(int32_t id, int32_t n) { return Add(Word(0xD9, I, 0, uint32_t(n))).Add(uint32_t(id)); }
    Asm& RetV() { return Add(0x9C000000u | V << 16); }
    Asm& Exit() { return Add(Word(0x9D, 9)); }
    int32_t Forward(uint32_t opcode)
    {
        Add(opcode << 24);
        return Here() - 1;
    }
    void Patch(int32_t at) { w[size_t(at)] |= uint32_t(Here() - at) & 0x7FFFFF; }
    Asm& BackTo(uint32_t opcode, int32_t target) { return Add(opcode << 24 | (uint32_t(target - Here()) & 0x7FFFFF)); }
};

CCode* MakeCode(const Asm& a, const char* name, uint32_t arguments = 0)
{
    auto* code = new CCode(g_CodeTables.codeCount + 1000000);
    auto* buffer = new VMBuffer();
    buffer->size = int32_t(a.w.size() * 4);
    buffer->words = static_cast<uint32_t*>(MemoryManager::Alloc(a.w.size() * 4, __FILE__, __LINE__, false));
    std::memcpy(buffer->words, a.w.data(), a.w.size() * 4);
    buffer->ownsWords = true;
    delete code->bytecode;
    code->bytecode = buffer;
    code->name = name;
    code->arguments = arguments;
    code->flags = CODE_FLAG_NO_LOCALS;
    return code;
}

// A counting loop around body: counter (int32) kept on the stack from 0 to n.
Asm Loop(int32_t n, void (*body)(Asm&), int32_t* perIteration)
{
    Asm a;
    a.PushI(0);
    const int32_t top = a.Here();
    a.Dup().PushInt(n).Less(I, I);
    const int32_t exit = a.Forward(0xB8);
    const int32_t bodyStart = a.Here();
    body(a);
    int32_t bodyInstructions = 0;
    for (int32_t i = bodyStart; i < a.Here(); i += (a.w[size_t(i)] & 0x40000000u) != 0 ? 2 : 1)
        ++bodyInstructions;
    a.PushI(1).Op(0x0C, I, I).BackTo(0xB6, top);
    a.Patch(exit);
    a.Popz(I).Exit();
    *perIteration = 4 + bodyInstructions + 3;
    return a;
}

struct Fixture {
    KKObjectBase* self;
    std::vector<CCode*> codes;
    CScript fib;
    CScript* scripts[1] = {&fib};
    const char* strings[1] = {"ab"};

    Fixture()
    {
        g_LocalsSlotCount = 0;
        g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        self = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
        g_ppStrings = strings;
        g_StringCount = 1;
        // fib(n): n < 2 ? n : fib(n - 1) + fib(n - 2)
        Asm f;
        f.PushVar(ARGS, 0).PushI(2).Less(I, V);
        const int32_t recurse = f.Forward(0xB8);
        f.PushVar(ARGS, 0).RetV();
        f.Patch(recurse);
        f.PushVar(ARGS, 0).PushI(1).Op(0x0D, I, V).CallI(100000, 1);
        f.PushVar(ARGS, 0).PushI(2).Op(0x0D, I, V).CallI(100000, 1);
        f.Op(0x0C, V, V).RetV();
        fib.m_pCode = MakeCode(f, "zvl_Script_fib", 1);
        codes.push_back(fib.m_pCode);
        g_ppScripts = scripts;
        g_ScriptCount = 1;
    }

    void Run(CCode* code)
    {
        RValue result;
        result.kind = KIND_UNDEFINED;
        result.v64 = 0;
        VM_ExecCode(code, self, self, &result, nullptr, 0, nullptr);
        RValue_Free(&result);
    }
};

Fixture& Shared()
{
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void Report(benchmark::State& state, int64_t instructions)
{
    state.counters["instr/s"] =
        benchmark::Counter(double(instructions) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Fib27(benchmark::State& state)
{
    Fixture& f = Shared();
    Asm a;
    a.PushInt(27).Op(0x07, I, V).CallI(100000, 1).Popz(V).Exit();
    CCode* code = MakeCode(a, "zvl_Object_fib27");
    for (auto _ : state)
        f.Run(code);
    // calls(n) = 2 fib(n + 1) - 1; a base call runs 6 instructions, a recursive one 17.
    const int64_t calls = 2 * 317811 - 1;
    const int64_t leaves = 317811;
    Report(state, leaves * 6 + (calls - leaves) * 17 + 4);
    delete code;
}
BENCHMARK(BM_Fib27)->Unit(benchmark::kMillisecond);

void BM_CountTo10M(benchmark::State& state)
{
    Fixture& f = Shared();
    int32_t per = 0;
    CCode* code = MakeCode(Loop(
                               10000000, [](Asm&) {}, &per),
                           "zvl_Object_count");
    for (auto _ : state)
        f.Run(code);
    Report(state, int64_t(per) * 10000000);
    delete code;
}
BENCHMARK(BM_CountTo10M)->Unit(benchmark::kMillisecond);

void BM_ArrayFillAndRead(benchmark::State& state)
{
    Fixture& f = Shared();
    int32_t perFill = 0;
    int32_t perRead = 0;
    constexpr int32_t n = 100000;
    Asm fill = Loop(
        n, [](Asm& a) { a.Dup().Dup().PopIndexedInt(SELF, 100001); }, &perFill);
    Asm read = Loop(
        n, [](Asm& a) { a.Dup().PushIndexed(SELF, 100001).Popz(V); }, &perRead);
    CCode* fillCode = MakeCode(fill, "zvl_Object_fill");
    CCode* readCode = MakeCode(read, "zvl_Object_read");
    for (auto _ : state) {
        f.Run(fillCode);
        f.Run(readCode);
    }
    Report(state, int64_t(perFill + perRead) * n);
    delete fillCode;
    delete readCode;
}
BENCHMARK(BM_ArrayFillAndRead)->Unit(benchmark::kMillisecond);

void BM_StructProperties(benchmark::State& state)
{
    Fixture& f = Shared();
    int32_t per = 0;
    constexpr int32_t n = 1000000;
    Asm init;
    init.PushInt(0).Op(0x07, I, V).PopVar(SELF, 100002).Exit();
    CCode* initCode = MakeCode(init, "zvl_Object_init");
    CCode* code =
        MakeCode(Loop(
                     n, [](Asm& a) { a.PushVar(SELF, 100002).PushI(1).Op(0x0C, I, V).PopVar(SELF, 100002); }, &per),
                 "zvl_Object_props");
    for (auto _ : state) {
        f.Run(initCode);
        f.Run(code);
    }
    Report(state, int64_t(per) * n);
    delete initCode;
    delete code;
}
BENCHMARK(BM_StructProperties)->Unit(benchmark::kMillisecond);

void BM_StringBuilding(benchmark::State& state)
{
    Fixture& f = Shared();
    int32_t per = 0;
    constexpr int32_t n = 5000;
    Asm init;
    init.PushS(0).Op(0x07, S, V).PopVar(SELF, 100003).Exit();
    CCode* initCode = MakeCode(init, "zvl_Object_init");
    CCode* code =
        MakeCode(Loop(
                     n, [](Asm& a) { a.PushVar(SELF, 100003).PushS(0).Op(0x0C, S, V).PopVar(SELF, 100003); }, &per),
                 "zvl_Object_strings");
    for (auto _ : state) {
        f.Run(initCode);
        f.Run(code);
    }
    Report(state, int64_t(per) * n);
    delete initCode;
    delete code;
}
BENCHMARK(BM_StringBuilding)->Unit(benchmark::kMillisecond);
} // namespace
