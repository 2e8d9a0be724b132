// Interpreter throughput: whole programs run through VM_ExecCode, reported as time per program
// and instructions per second.
#include "vm-vs-lua/Programs.h"

#include "Files/Runner/Runner_VMServices.h"

#include <benchmark/benchmark.h>

namespace {
zvbench::Programs& Shared()
{
    // The interpreter reaches scripts (fib's calls) through the services the runner fills.
    static auto* programs = (Runner_InstallVMServices(), new zvbench::Programs());
    return *programs;
}

void BM_Program(benchmark::State& state, size_t index)
{
    zvbench::Programs& programs = Shared();
    const zvbench::Program& program = programs.All()[index];
    for (auto _ : state)
        programs.Run(program);
    state.counters["instr/s"] =
        benchmark::Counter(double(program.instructions) * double(state.iterations()), benchmark::Counter::kIsRate);
}

const bool g_registered = [] {
    const auto& all = Shared().All();
    for (size_t i = 0; i < all.size(); ++i)
        benchmark::RegisterBenchmark(all[i].name, BM_Program, i)->Unit(benchmark::kMillisecond);
    return true;
}();
} // namespace
