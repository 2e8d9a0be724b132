#pragma once
// The collection: an incremental, generational mark and sweep run on the main thread at the
// frame's collection point (a slice per frame) and in full at game end and shutdown, never while
// bytecode runs.
//
// Frame loop: GC_Collect(-1) at the end of every frame without a pending room change; game end:
// GC_Collect(4); load: GC_StartThread (GC_CollectorThread.h); shutdown: GC_FullCollect,
// GC_EndGame, GC_Shutdown, then KKObjectBase_DrainPools.

#include <cstdint>

class KKObjectBase;

// Settings, schedule and counters of the collector (main thread only). The collector-on switch is
// g_GC.enabled; automatic collection is g_AutomaticGC ("gc_enable", off with "-headless").
struct GCCollector {
    bool useThread = true;         // swept objects are freed by the "GC Thread" when it runs
    bool requestedThread = true;   // "MultithreadGCOn"/"MultithreadGCOff"; applied between collections
    int64_t targetStepTime = 100;  // microseconds of marking per incremental step
    int32_t collectionCounter = 0; // "gc_frame"
    int32_t scheduledGeneration = 0;
    int32_t lastGenerationCollected = 0; // "generation_collected"
    bool collectionRequested = false;
    bool statisticsValid = false;
    float markQuota = 0.0f;         // mark entries an incremental step does before it watches the clock
    int32_t previousLiveCount = -1; // object-table count at the previous step; -1 before the first
};

extern GCCollector g_GCCollector;
// Automatic collection at the frame's collection point ("gc_enable"; cleared by "-headless").
extern bool g_AutomaticGC;

// -1: continue the collection in progress or start the scheduled one, incrementally; 0 to 4:
// start a collection of that generation now and run it to the end (4: full collection).
void GC_Collect(int32_t generation);
// One step of a collection of generation g; forced steps run to the end.
void GC_CollectStep(int32_t generation, int32_t collectionNumber, bool forced);
// The generation to collect next after a finished collection of g, from g's record.
int32_t GC_ScheduleAfter(int32_t generation);
// Unless headless: a complete collection of every generation, the thread's work finished and the
// release lists processed.
void GC_FullCollect();
// Waits for the thread and processes the release lists, then forgets the global object, its
// container, the shared object and function prototypes and the cached "length" slot id. The
// plain structs the container kept (the cached prototypes) stay alive as permanent objects.
void GC_EndGame();
// Waits for and stops the thread, processes the release lists and resets the schedule, counters
// and the five generation records.
void GC_Shutdown();
// Removes the object from the object sets of generations 0 up to its own.
void GC_RemoveFromGenerations(KKObjectBase* object);

// The engine side of the collector's built-ins.
void GC_RequestCollection(); // "gc_collect": the next GC_Collect collects generation 3 to the end
void GC_Enable(bool enable); // "gc_enable"
bool GC_IsEnabled();         // "gc_is_enabled"
void GC_SetTargetFrameTime(int64_t microseconds);
int64_t GC_GetTargetFrameTime();
void GC_SetMultithreaded(bool useThread); // "MultithreadGCOn" / "MultithreadGCOff"

struct GCStats {
    int32_t objectsTouched = 0;   // "objects_touched"
    int32_t objectsCollected = 0; // "objects_collected"
    int64_t traversalTime = 0;    // "traversal_time"
    int64_t collectionTime = 0;   // "collection_time"
    int32_t gcFrame = 0;          // "gc_frame"
    int32_t generationCollected = 0;
    int32_t numGenerations = 5;
    int32_t numObjectsInGeneration[5] = {}; // registered objects by their generation
};
// "gc_get_stats": the first three are those of the last generation collected, 0 while the
// statistics are not valid.
void GC_GetStats(GCStats* stats);
