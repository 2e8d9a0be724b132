#pragma once
// The collector's process-wide switches and counters shared by the object model and the
// collection passes.

#include <cstdint>

struct GCState {
    bool enabled = true;             // off: no generations, no barrier, no context stack
    uint32_t epoch = 1;              // an object is marked in this pass when its epoch equals it
    int32_t phase = 0;               // 1 while an incremental mark is in progress
    int32_t collectedGeneration = 5; // objects of a higher generation are not marked
    int32_t incrementalCollectedGeneration = 0;
    int32_t incrementalLow = 0; // object-table slots [low, high) of the incremental mark
    int32_t incrementalHigh = 0;
    bool markRegardless = true;      // one shot: the next mark ignores the generation test
    int32_t newObjectGeneration = 0; // 4 while the game file loads
    int32_t markedCount = 0;
};

extern GCState g_GC;

inline int32_t GC_GetNewObjectGeneration()
{
    return g_GC.newObjectGeneration;
}

// True when the slot lies in the incremental range [low, high).
inline bool GC_InIncrementalRange(int32_t slot)
{
    return slot >= g_GC.incrementalLow && slot < g_GC.incrementalHigh;
}
