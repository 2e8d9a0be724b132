// Cost of one add or set instruction by operand form: raw typed slots (.i.i, .d.d), whole values
// on the typed path (.v.v), and the generic language paths that convert whole values.

#include "Files/Code/Code_Value.h"
#include "Files/Code/VM_Handlers.h"
#include "Files/Code/VM_Ops.h"

#include <benchmark/benchmark.h>

namespace {
// Packs an instruction word, lays its operands on a small local stack and calls the handler, DoAdd
// or DoSet, directly with no interpreter loop around it. Run serves the numeric and whole-value
// cases, whose slots can simply be overwritten in each round; the string case has its own loop
// because its operands are counted references. The typed and generic value adds use equal operands
// and differ only in the mode byte of the word, so their times compare the two paths alone.
constexpr uint32_t kAdd = 0x0C;
constexpr uint32_t kSet = 0x15;

// The operand types have 4 bits each and the mode 8, so a larger value would spill into the field
// above it. The low byte stays zero: Word(kSet, 2, 3, 1) gives 0x15230100.
uint32_t Word(uint32_t op, uint32_t left, uint32_t right, uint32_t mode)
{
    return (op << 24) | (left << 20) | (right << 16) | (mode << 8);
}

RValue Number(double d)
{
    RValue v{};
    v.val = d;
    v.kind = KIND_NUMBER;
    return v;
}

// Lays the two operands below `top` and runs the handler once per iteration.
template <class T> void Run(benchmark::State& state, VMHandler handler, uint32_t word, T left, T right)
{
    alignas(16) uint8_t stack[128] = {};
    uint8_t* top = stack + 96;
    // The right operand lies at the lowest address and the left one above it: for int32_t, right
    // is at stack + 88 and left at stack + 92. T has to match the operand types packed into the
    // word.
    uint8_t* sp = top - 2 * sizeof(T);
    for (auto _ : state) {
        // Both operands are stored again in each round, because the handler starts from the same
        // sp and may write over them.
        VM_Store<T>(sp + sizeof(T), left);
        VM_Store<T>(sp, right);
        benchmark::DoNotOptimize(handler(word, sp, nullptr, nullptr));
        benchmark::ClobberMemory();
    }
}

void BM_AddInt32(benchmark::State& state)
{
    Run<int32_t>(state, DoAdd, Word(kAdd, VMTYPE_INT32, VMTYPE_INT32, 0), 20, 22);
}
BENCHMARK(BM_AddInt32);

void BM_AddDouble(benchmark::State& state)
{
    Run<double>(state, DoAdd, Word(kAdd, VMTYPE_DOUBLE, VMTYPE_DOUBLE, 0), 1.5, 2.25);
}
BENCHMARK(BM_AddDouble);

void BM_AddValuesTyped(benchmark::State& state)
{
    Run<RValue>(state, DoAdd, Word(kAdd, VMTYPE_VARIABLE, VMTYPE_VARIABLE, 0), Number(1.5), Number(2.25));
}
BENCHMARK(BM_AddValuesTyped);

void BM_AddValuesGeneric(benchmark::State& state)
{
    Run<RValue>(state, DoAdd, Word(kAdd, VMTYPE_VARIABLE, VMTYPE_VARIABLE, 1), Number(1.5), Number(2.25));
}
BENCHMARK(BM_AddValuesGeneric);

void BM_AddStrings(benchmark::State& state)
{
    RefString* left = new RefString("hello, ");
    RefString* right = new RefString("world");
    alignas(16) uint8_t stack[64] = {};
    uint8_t* sp = stack + 32;
    const uint32_t word = Word(kAdd, VMTYPE_STRING, VMTYPE_STRING, 0);
    for (auto _ : state) {
        // Each round gives the stack slots their own references, so the two held by this function
        // last until the releases after the loop.
        left->Inc();
        right->Inc();
        VM_Store<RefString*>(sp + 8, left);
        VM_Store<RefString*>(sp, right);
        uint8_t* result = DoAdd(word, sp, nullptr, nullptr);
        VM_Load<RefString*>(result)->Release();
    }
    left->Release();
    right->Release();
}
BENCHMARK(BM_AddStrings);

void BM_LessInt32(benchmark::State& state)
{
    Run<int32_t>(state, DoSet, Word(kSet, VMTYPE_INT32, VMTYPE_INT32, 1), 20, 22);
}
BENCHMARK(BM_LessInt32);

void BM_EqualDouble(benchmark::State& state)
{
    // 0.1 + 0.2 is 0.30000000000000004 as a double, so the operands are nearly equal but not
    // identical.
    Run<double>(state, DoSet, Word(kSet, VMTYPE_DOUBLE, VMTYPE_DOUBLE, 3), 0.1 + 0.2, 0.3);
}
BENCHMARK(BM_EqualDouble);

void BM_EqualValuesTyped(benchmark::State& state)
{
    Run<RValue>(state, DoSet, Word(kSet, VMTYPE_VARIABLE, VMTYPE_VARIABLE, 3), Number(0.1 + 0.2), Number(0.3));
}
BENCHMARK(BM_EqualValuesTyped);

void BM_LessValuesGeneric(benchmark::State& state)
{
    Run<RValue>(state, DoSet, Word(kSet, VMTYPE_VARIABLE, VMTYPE_VARIABLE, 7), Number(1), Number(2));
}
BENCHMARK(BM_LessValuesGeneric);

void BM_LooseEqualValuesGeneric(benchmark::State& state)
{
    Run<RValue>(state, DoSet, Word(kSet, VMTYPE_VARIABLE, VMTYPE_VARIABLE, 12), Number(1), Number(1));
}
BENCHMARK(BM_LooseEqualValuesGeneric);
} // namespace
