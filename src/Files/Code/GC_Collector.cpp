/*
 * Runs the mark and sweep collection and decides which generation comes next. GC_Collect picks a
 * generation and calls GC_CollectStep, which marks from the roots, runs dispose methods, sweeps,
 * promotes survivors and updates the statistics; GC_ScheduleAfter then reads that record to choose
 * the next generation. g_GC.phase carries the state between frames: 0 means no collection is under
 * way, 1 that one is unfinished, with its marks in g_bitmap and its pending entries on the mark
 * stack. Forced collections do not stop for the clock, while the others stop at a time limit and
 * resume in a later frame.
 */
#include "Files/Code/GC_Collector.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/GC_CollectorHooks.h"
#include "Files/Code/GC_CollectorSweep.h"
#include "Files/Code/GC_CollectorThread.h"
#include "Files/Code/GC_Context.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_State.h"
#include "Files/Code/VM_Services.h"
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstring>

GCCollector g_GCCollector;
bool g_AutomaticGC = true;

namespace {
constexpr int32_t kOldest = GC_GENERATION_COUNT - 1;

// One bit per object-table slot.
uint32_t* g_bitmap = nullptr;
int32_t g_bitmapWords = 0;

// Sizes the bitmap to the table; a new collection clears it all, a continued one only the words
// the table grew by.
bool SizeBitmap(bool clearAll)
{
    const int32_t words = (g_ObjectSlots.capacity + 31) / 32;
    if (words > g_bitmapWords) {
        auto* grown = static_cast<uint32_t*>(
            MemoryManager::ReAlloc(g_bitmap, uint64_t(words) * sizeof(uint32_t), __FILE__, __LINE__));
        if (grown == nullptr)
            return false;
        // The added words must start clear: a stray set bit would make the sweep take a dead
        // object for a live one.
        std::memset(grown + g_bitmapWords, 0, uint64_t(words - g_bitmapWords) * sizeof(uint32_t));
        g_bitmap = grown;
        g_bitmapWords = words;
    }
    if (clearAll && g_bitmap != nullptr)
        std::memset(g_bitmap, 0, uint64_t(g_bitmapWords) * sizeof(uint32_t));
    return true;
}

void EndIncrementalRange()
{
    g_GC.phase = 0;
    g_GC.incrementalLow = 0;
    g_GC.incrementalHigh = 0;
}

// The thread, running or asked for, frees what a sweep finds dead.
bool ThreadFrees()
{
    return g_GCCollector.useThread && GC_ThreadWanted();
}

void PushSetAsRoots(const GCObjectSet* set)
{
    if (set == nullptr)
        return;
    const GCObjectSet::Element* elements = set->Elements();
    for (int32_t i = 0; i < set->Capacity(); ++i) {
        if (elements[i].hash != 0)
            GC_PushMarkStackRoot(elements[i].key);
    }
}

KKObjectBase* HookObject(KKObjectBase* (*hook)())
{
    return hook != nullptr ? hook() : nullptr;
}

// The roots of this step: the engine's objects while a room exists, what is being built on the
// context stack, and the permanent objects.
void PushStepRoots(GCGeneration* record)
{
    // Rebuilt at each step, because the room, the engine's instances and the context stack can
    // change between frames.
    GCGeneration_ClearObjectList(record);
    if (g_GCEngineHooks.roomExists != nullptr && g_GCEngineHooks.roomExists()) {
        GCGeneration_AddObject(record, HookObject(g_GCEngineHooks.layerScriptSelf), true);
        GCGeneration_AddObject(record, HookObject(g_GCEngineHooks.cameraScriptSelf), true);
        GCGeneration_AddObject(record, HookObject(g_GCEngineHooks.debugEvaluationInstance), true);
    }
    for (int32_t i = 0; i < record->objectCount; ++i)
        GC_PushMarkStackRoot(record->objects[i]);
    for (int32_t i = 0; i < GetContextStackDepth(); ++i)
        GC_PushMarkStackRoot(GetContextStackEntry(i));
    PushSetAsRoots(GC_GetPermanentObjects());
}

// Starts a collection of generation g: a new epoch, the incremental range over the slots of
// generations 0 to g, and g's object set as the first roots.
void StartCollection(int32_t generation)
{
    ++g_GC.epoch;
    g_GC.incrementalCollectedGeneration = generation;
    g_GCGenerations[generation].traversalTime = 0;
    // An empty generation has its lowest slot above its highest and leaves both limits alone; when
    // all are empty, the range becomes 0 to 0 and the sweep visits nothing. The upper limit is
    // exclusive: slots 5 to 40 give 5 and 41.
    int32_t low = INT_MAX;
    int32_t high = -1;
    for (int32_t k = 0; k <= generation; ++k) {
        if (g_GCGenerations[k].lowestSlot < low)
            low = g_GCGenerations[k].lowestSlot;
        if (g_GCGenerations[k].highestSlot > high)
            high = g_GCGenerations[k].highestSlot;
    }
    g_GC.incrementalLow = high >= low ? low : 0;
    g_GC.incrementalHigh = high >= low ? high + 1 : 0;
    // GC_Collect can abandon a half-marked collection, whose leftover entries must not run into
    // this one.
    GC_ClearMarkStack();
    g_GC.phase = 1;
    g_GC.markedCount = 0;
    g_GC.collectedGeneration = generation;
    PushSetAsRoots(g_GCGenerations[generation].objectSet);
}

// Marks from the mark stack; an incremental step stops once past the deadline (checked every 32
// entries after its allowance). True when the stack ran empty.
bool MarkEntries(bool forced, int32_t allowance, int64_t deadline, int64_t start, GCGeneration* record)
{
    const int32_t bits = g_bitmapWords * 32;
    int32_t processed = 0;
    GCMarkStackEntry entry;
    while (GC_PopMarkStack(&entry)) {
        // A root is marked whatever its generation, so that the younger objects it holds are found.
        if (entry.isRoot)
            g_GC.markRegardless = true;
        entry.object->Mark(g_bitmap, bits);
        ++processed;
        // With an allowance of 50 the first clock check comes at entry 64, the first multiple of
        // 32 not below it; a forced step never checks.
        if (forced || processed < allowance || processed % 32 != 0)
            continue;
        const int64_t now = g_VMServices.clockTime();
        if (now > deadline) {
            record->traversalTime += now - start;
            return false;
        }
    }
    return true;
}

// The reference values of a finished collection of g, which the schedule compares later ones with.
void UpdateStatistics(GCGeneration* record, int32_t generation, int32_t collectionNumber, int64_t start)
{
    const int32_t marked = g_GC.markedCount;
    if (record->lastCollection == -1) {
        record->referenceCollected = record->collected;
        record->referenceTouched = marked;
        record->referenceGeneration = generation;
    }
    // A gap in the numbers means that collections were counted in between without updating this
    // record. If an older generation finished one since, the reference is taken afresh: 50
    // collected of 200 marked gives a budget of 0.25.
    if (collectionNumber > record->lastCollection + 1) {
        record->referenceGeneration = generation;
        for (int32_t older = generation + 1; older < GC_GENERATION_COUNT; ++older) {
            if (g_GCGenerations[older].lastCollection <= record->lastCollection)
                continue;
            record->referenceTouched = marked;
            record->budget = marked > 0 ? float(record->collected) / float(marked) : 4096.0f;
            record->referenceGeneration = older;
        }
    }
    record->lastCollection = collectionNumber;
    record->touched = marked;
    record->traversalTime += g_VMServices.clockTime() - start;
}

// Sparse object sets of the generations below the scheduled one are rebuilt smaller.
void ShrinkYoungerSets(int32_t scheduled)
{
    for (int32_t k = 0; k < scheduled && k < GC_GENERATION_COUNT; ++k) {
        GCObjectSet* set = g_GCGenerations[k].objectSet;
        const int32_t capacity = set->Capacity();
        const int32_t count = set->Count();
        // A set is kept while at least one element in 16 is used. A capacity of 1024 with 20
        // entries exceeds 320, so 33 places are wanted and the set is rehashed to the next power
        // of two, 64.
        if (capacity <= 16 || capacity <= 16 * count)
            continue;
        int32_t wanted = static_cast<int32_t>(count * 1.6666666);
        if (wanted < 16)
            wanted = 16;
        int32_t target = 1;
        while (target < wanted)
            target <<= 1;
        if (capacity >= target)
            GCObjectSet_Rehash(set, target);
    }
}
} // namespace

// Returns with the phase still 1 when marking runs out of time or the thread is still busy, and
// the next call resumes from there. Only a step that gets through the sweep fills in the record.
void GC_CollectStep(int32_t generation, int32_t collectionNumber, bool forced)
{
    const int64_t start = g_VMServices.clockTime();
    if (g_GC.phase == 0) {
        if (generation < 0 || generation > kOldest)
            return;
        if (!SizeBitmap(true))
            return;
        StartCollection(generation);
    } else {
        generation = g_GC.incrementalCollectedGeneration;
        if (!SizeBitmap(false))
            return;
    }
    GCGeneration* record = &g_GCGenerations[generation];
    const int64_t deadline = start + g_GCCollector.targetStepTime;
    PushStepRoots(record);

    const int32_t live = g_ObjectSlots.count;
    GCCollector& c = g_GCCollector;
    if (c.previousLiveCount >= 0) {
        const int32_t growth = live > c.previousLiveCount ? live - c.previousLiveCount : 0;
        // A moving average that settles at three times the growth per step: starting from 0, a
        // steady growth of 1000 objects gives 60 at first and climbs towards 3000. A falling count
        // is taken as no growth, so the quota then shrinks by 2 percent a step.
        c.markQuota = 0.98f * c.markQuota + 0.02f * 3.0f * float(growth);
    }
    c.previousLiveCount = live;
    if (!MarkEntries(forced, static_cast<int32_t>(c.markQuota), deadline, start, record))
        return;

    // The sweep must not start while the thread is still busy with earlier work. An unforced step
    // leaves the phase at 1 and tries again next time, after pushing the roots once more.
    if (ThreadFrees() && GC_ThreadBusy()) {
        if (!forced)
            return;
        GC_WaitForThread();
    }
    GC_ProcessReleaseLists();
    // A changed setting takes effect here, after the busy check and before threadFrees is read, so
    // one sweep keeps to one mode throughout.
    c.useThread = c.requestedThread;
    g_GC.collectedGeneration = 5;
    const bool threadFrees = ThreadFrees();

    const GCSweepRange range{g_bitmap, g_GC.incrementalLow, g_GC.incrementalHigh, generation};
    if (GC_DisposePass(range, !threadFrees)) {
        // The dispose methods may have stored dead objects somewhere live: start over.
        EndIncrementalRange();
        return;
    }
    record->collected = 0;
    record->collected = GC_Sweep(range, live, threadFrees);
    // Must follow the sweep, which empties the dead slots, and rebuilds the slot ranges that the
    // next StartCollection reads.
    GC_PromoteAndCompact(generation);
    UpdateStatistics(record, generation, collectionNumber, start);
    EndIncrementalRange();
    c.statisticsValid = true;
}

// Each test that succeeds moves one generation up; when none does, the schedule falls back to 0.
int32_t GC_ScheduleAfter(int32_t generation)
{
    GCGeneration& record = g_GCGenerations[generation];
    // Goes up to 3 at most: 0 gives 1, 2 gives 3, and both 3 and 4 give 3, so the schedule never
    // picks 4 by itself. At the top, generation 3's latest touched count becomes its new
    // reference.
    auto promote = [generation]() {
        if (generation + 1 < kOldest)
            return generation + 1;
        g_GCGenerations[3].referenceTouched = g_GCGenerations[3].touched;
        return 3;
    };
    if (record.referenceTouched == 0)
        return 0;
    if (record.touched <= 200 && record.traversalTime <= 500)
        return 0;
    // Compares survivors: with 1000 touched and 400 collected as the reference, 1500 touched and
    // 200 collected now give 1300 / 600 = 2.17, above the limit. A reference without survivors
    // counts as no growth.
    const int32_t referenceLive = record.referenceTouched - record.referenceCollected;
    const float growth = referenceLive > 0 ? float(record.touched - record.collected) / float(referenceLive) : 0.0f;
    if (growth > 2.0f)
        return promote();
    if (generation < 3 && record.touched > 0) {
        if (record.budget == 0.0f)
            return promote();
        if (record.budget > 0.0f) {
            const float collectedShare = float(record.collected) / float(record.touched);
            // True when the collection freed less than half the reference share: 20 of 100 against
            // a budget of 0.5 gives 0.4. The budget then grows by a tenth, so a steady share
            // passes the test sooner or later.
            const bool cheap = collectedShare < 4.0f && collectedShare / record.budget < 0.5f;
            record.budget *= 1.1f;
            if (cheap)
                return promote();
        }
    }
    if (generation == 1 || generation == 2) {
        const int64_t younger = g_GCGenerations[generation - 1].traversalTime;
        if (younger > 0 && float(record.traversalTime) / float(younger) > 2.0f)
            return promote();
    }
    return 0;
}

void GC_Collect(int32_t generation)
{
    GCCollector& c = g_GCCollector;
    // Cleared even when the call returns at once; only a step that completes its sweep sets it
    // again.
    c.statisticsValid = false;
    if (!g_GC.enabled || generation > kOldest)
        return;
    if (!g_AutomaticGC && !c.collectionRequested)
        return;
    if (g_GCEngineHooks.frameRate != nullptr)
        GC_SetThreadFrameRate(g_GCEngineHooks.frameRate());
    bool forced = false;
    if (c.collectionRequested || generation >= 0) {
        g_GC.phase = 0;
        forced = true;
    }
    c.collectionRequested = false;
    if (g_GC.phase == 0) {
        if (generation >= 0)
            c.scheduledGeneration = generation;
        ShrinkYoungerSets(c.scheduledGeneration);
    }
    const int32_t collected = c.scheduledGeneration;
    GC_CollectStep(collected, c.collectionCounter, forced);
    // Still marking or waiting for the thread: the scheduled generation and the number stay as
    // they are for the next call.
    if (g_GC.phase == 1)
        return;
    c.lastGenerationCollected = collected;
    c.scheduledGeneration = GC_ScheduleAfter(collected);
    ++c.collectionCounter;
}

void GC_FullCollect()
{
    if (g_Headless || !g_GC.enabled)
        return;
    // GC_Collect can refuse to run while automatic collection is off, so it is switched on for
    // this call and put back afterwards.
    const bool automatic = g_AutomaticGC;
    g_AutomaticGC = true;
    GC_Collect(kOldest);
    GC_ProcessReleaseLists();
    g_AutomaticGC = automatic;
}

void GC_RemoveFromGenerations(KKObjectBase* object)
{
    if (object == nullptr)
        return;
    // An object of generation 2 leaves sets 0, 1 and 2; one with a negative generation leaves
    // none.
    for (int32_t k = 0; k <= object->m_generation && k < GC_GENERATION_COUNT; ++k)
        GC_RemoveRoot(&g_GCGenerations[k], object);
}

void GC_EndGame()
{
    GC_ProcessReleaseLists();
    GC_RemoveFromGenerations(g_pGlobalObject);
    GC_RemoveFromGenerations(g_pGlobalObjectContainer);
    // Engine caches keep pointing at the prototypes in the container: they must outlive it.
    if (g_pGlobalObjectContainer != nullptr) {
        const GCObjectSet* set = g_pGlobalObjectContainer->m_pObjects;
        const GCObjectSet::Element* elements = set->Elements();
        for (int32_t i = 0; i < set->Capacity(); ++i) {
            KKObjectBase* object = elements[i].key;
            if (elements[i].hash == 0 || object->m_objectKind != OBJECT_KIND_STRUCT || object == g_pGlobalObject ||
                object == g_pObjectPrototype || object == g_pFunctionPrototype)
                continue;
            // PushStepRoots reads the permanent set at each step, so these structs survive without
            // the container.
            GC_AddPermanentObject(object);
        }
    }
    g_pGlobalObject = nullptr;
    g_pGlobalObjectContainer = nullptr;
    g_pObjectPrototype = nullptr;
    g_pFunctionPrototype = nullptr;
    JS_ResetCachedIds();
}

void GC_Shutdown()
{
    GC_StopThread();
    GC_ProcessReleaseLists();
    // A collection left half-way has nothing to go on once the generations are reset.
    GC_ClearMarkStack();
    EndIncrementalRange();
    g_GC.collectedGeneration = 5;
    GCCollector& c = g_GCCollector;
    c.collectionCounter = 0;
    c.scheduledGeneration = 0;
    c.lastGenerationCollected = 0;
    c.collectionRequested = false;
    c.statisticsValid = false;
    c.markQuota = 0.0f;
    // -1 makes the next step record the live count without taking a growth from it.
    c.previousLiveCount = -1;
    for (GCGeneration& record : g_GCGenerations)
        GCGeneration_Reset(&record);
}

// Collects nothing by itself. The flag lets the next GC_Collect run even with automatic collection
// off, and makes it forced.
void GC_RequestCollection()
{
    g_GCCollector.collectionRequested = true;
    g_GCCollector.scheduledGeneration = 3;
}

// Requested and full collections still run when this is off, and an interrupted collection keeps
// its state until GC_Collect resumes it.
void GC_Enable(bool enable)
{
    g_AutomaticGC = enable;
}

bool GC_IsEnabled()
{
    return g_AutomaticGC;
}

void GC_SetTargetFrameTime(int64_t microseconds)
{
    g_GCCollector.targetStepTime = microseconds;
}

int64_t GC_GetTargetFrameTime()
{
    return g_GCCollector.targetStepTime;
}

// Only notes the wish; GC_CollectStep copies it to useThread just before a sweep.
void GC_SetMultithreaded(bool useThread)
{
    g_GCCollector.requestedThread = useThread;
}

void GC_GetStats(GCStats* stats)
{
    *stats = GCStats{};
    const GCCollector& c = g_GCCollector;
    if (c.statisticsValid && c.lastGenerationCollected >= 0 && c.lastGenerationCollected <= kOldest) {
        const GCGeneration& record = g_GCGenerations[c.lastGenerationCollected];
        stats->objectsTouched = record.touched;
        stats->objectsCollected = record.collected;
        stats->traversalTime = record.traversalTime;
    }
    stats->collectionTime = GC_GetCollectionTime();
    stats->gcFrame = c.collectionCounter;
    stats->generationCollected = c.lastGenerationCollected;
    stats->numGenerations = GC_GENERATION_COUNT;
    // Walks the whole table, so the cost grows with its capacity; empty slots and objects outside
    // generations 0 to 4 are not counted.
    for (int32_t slot = 0; slot < g_ObjectSlots.capacity; ++slot) {
        const KKObjectBase* object = g_ObjectSlots.entries[slot];
        if (object != nullptr && object->m_generation >= 0 && object->m_generation < GC_GENERATION_COUNT)
            ++stats->numObjectsInGeneration[object->m_generation];
    }
}
