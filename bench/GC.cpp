// Collector costs: a full mark and sweep of N objects, and one incremental frame slice.
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_CollectorThread.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_State.h"
#include "Files/Runner/Runner_VMServices.h"
#include "Host/Os/Clock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {
KKObjectBase* NewStruct()
{
    return KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);
}

// The game's global object stand-in: an oldest-generation root. The collector keeps its time on
// the clock the runner gives the interpreter.
KKObjectBase* MakeRoot()
{
    Runner_InstallVMServices();
    g_GC.newObjectGeneration = 4;
    KKObjectBase* root = NewStruct();
    g_GC.newObjectGeneration = 0;
    GC_AddRoot(&g_GCGenerations[4], root);
    return root;
}

// count objects in a tree of fan-out 8 under the holder, each with a number property.
void BuildTree(KKObjectBase* holder, int64_t count)
{
    const char* names[8] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"};
    std::vector<KKObjectBase*> objects;
    objects.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        KKObjectBase* object = NewStruct();
        object->AddReal("value", double(i), 0);
        KKObjectBase* parent = i == 0 ? holder : objects[size_t((i - 1) / 8)];
        parent->AddObject(names[i == 0 ? 0 : (i - 1) % 8], object, 0);
        objects.push_back(object);
    }
}

void Reset(KKObjectBase* root)
{
    root->AddNull("live", 0);
    GC_Collect(4);
    GC_Shutdown();
}

// Mark and sweep of N objects, half of them garbage, freed on the main thread.
void BM_GC_FullCollect(benchmark::State& state)
{
    Timing_Init();
    KKObjectBase* root = MakeRoot();
    const int64_t n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        KKObjectBase* live = NewStruct();
        root->AddObject("live", live, 0);
        BuildTree(live, n / 2);
        KKObjectBase* dead = NewStruct();
        BuildTree(dead, n / 2);
        state.ResumeTiming();
        GC_Collect(4);
        state.PauseTiming();
        Reset(root);
        GC_AddRoot(&g_GCGenerations[4], root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GC_FullCollect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One frame-end slice of an incremental full collection of N live objects (100 microsecond target).
void BM_GC_FrameSlice(benchmark::State& state)
{
    Timing_Init();
    KKObjectBase* root = MakeRoot();
    KKObjectBase* live = NewStruct();
    root->AddObject("live", live, 0);
    BuildTree(live, state.range(0));
    int64_t slices = 0;
    int64_t collections = 0;
    for (auto _ : state) {
        // Every collection is a full one, so that each marks all N objects.
        if (g_GC.phase == 0)
            g_GCCollector.scheduledGeneration = 4;
        GC_Collect(-1);
        ++slices;
        if (g_GC.phase == 0)
            ++collections;
    }
    state.counters["slices_per_collection"] = collections > 0 ? double(slices) / double(collections) : 0.0;
    Reset(root);
}
BENCHMARK(BM_GC_FrameSlice)->Arg(100000)->Unit(benchmark::kMicrosecond);
} // namespace
