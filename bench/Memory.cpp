// The tracked allocator's costs: pool pairs, heap pairs, global new/delete, against the C heap.
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {
// One block of state.range(0) bytes taken and given back: sizes the pools serve come from them,
// larger ones from the heap.
void AllocFree(benchmark::State& state, bool cleared)
{
    MemoryManager::Init();
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, cleared);
        benchmark::DoNotOptimize(p);
        MemoryManager::Free(p);
    }
}

void PoolAllocFree(benchmark::State& state)
{
    AllocFree(state, false);
}
BENCHMARK(PoolAllocFree)->Arg(8)->Arg(64)->Arg(512);
BENCHMARK(PoolAllocFree)->Arg(64)->Threads(4)->UseRealTime();

void PoolAllocFreeCleared(benchmark::State& state)
{
    AllocFree(state, true);
}
BENCHMARK(PoolAllocFreeCleared)->Arg(64);

void HeapAllocFree(benchmark::State& state)
{
    AllocFree(state, false);
}
BENCHMARK(HeapAllocFree)->Arg(1024)->Arg(65536);

// Many live heap blocks, freed in the order taken: the registry of our blocks under load.
void HeapAllocFreeBatch(benchmark::State& state)
{
    MemoryManager::Init();
    constexpr int kBlocks = 4096;
    static void* blocks[kBlocks];
    for (auto _ : state) {
        for (void*& p : blocks)
            p = MemoryManager::Alloc(1024, __FILE__, __LINE__, false);
        for (void* p : blocks)
            MemoryManager::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(HeapAllocFreeBatch);

// A block grown item by item as a script array grows: a size query before every append, a
// resize by half again when full.
void GrowByAppends(benchmark::State& state)
{
    MemoryManager::Init();
    const uint64_t items = static_cast<uint64_t>(state.range(0));
    constexpr uint64_t kItemBytes = 16;
    for (auto _ : state) {
        void* p = nullptr;
        for (uint64_t n = 1; n <= items; ++n) {
            const uint64_t capacity = MemoryManager::GetSize(p) / kItemBytes;
            if (n > capacity)
                p = MemoryManager::ReAlloc(p, (capacity + capacity / 2 + 4) * kItemBytes, __FILE__, __LINE__);
            benchmark::DoNotOptimize(p);
        }
        MemoryManager::Free(p);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(items));
}
BENCHMARK(GrowByAppends)->Arg(1000)->Arg(100000);

void NewDelete(benchmark::State& state)
{
    MemoryManager::Init();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        char* p = new char[size];
        benchmark::DoNotOptimize(p);
        delete[] p;
    }
}
BENCHMARK(NewDelete)->Arg(64)->Arg(1024);

void SystemMallocFree(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(SystemMallocFree)->Arg(64)->Arg(1024);
} // namespace
