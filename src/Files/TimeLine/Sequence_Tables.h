#pragma once
// The three id tables: sequences and sequence instances (held by the sequence manager, with the
// global track map) and animation curves. An object's id is its slot; an object in a table is a
// global root of the collector.

#include "Platform/Hash.h"

#include <cstdint>

class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;
class CSequenceInstance;

using SequenceTrackMap = CHashMap<int32_t, CSequenceBaseTrack*>;

struct SequenceManager {
    CSequence** sequences = nullptr;
    CSequenceInstance** instances = nullptr;
    int32_t sequenceCount = 0; // occupied slots
    int32_t sequenceCapacity = 0;
    int32_t instanceCount = 0;
    int32_t instanceCapacity = 0;
    SequenceTrackMap* trackMap = nullptr; // track id -> track; made on first use
};

struct AnimCurveManager {
    int32_t curveCount = 0;
    int32_t curveCapacity = 0;
    CAnimCurve** curves = nullptr;
};

extern SequenceManager g_SequenceManager;
extern AnimCurveManager g_AnimCurveManager;

// The manager's track map (128 buckets at first).
SequenceTrackMap* SequenceManager_TrackMap(SequenceManager* manager);

// A new object in the lowest free slot (the table doubles when full), or null.
CSequence* SequenceManager_CreateSequence(SequenceManager* manager);
CSequenceInstance* CreateSequenceInstance(SequenceManager* manager);
CAnimCurve* AnimCurveManager_CreateCurve(AnimCurveManager* table);

// The slot's content (maybe null) for ids 0 to capacity - 1; null for any other id.
CSequence* SequenceManager_Get(const SequenceManager* manager, int32_t id);
CSequenceInstance* SequenceInstanceTable_Get(const SequenceManager* manager, int32_t id);
CAnimCurve* AnimCurveManager_Get(const AnimCurveManager* table, int32_t id);

// The first object in slot order whose name equals the text byte for byte, or null.
CSequence* SequenceManager_FindByName(const SequenceManager* manager, const char* name);
CAnimCurve* AnimCurveManager_FindByName(const AnimCurveManager* table, const char* name);

// The object types the instance tracks of the sequence would create, through sub-tracks, clip
// masks and nested sequences, in order of discovery without repeats. A new array the caller
// frees (MemoryManager::Free); null when empty.
int32_t* Sequence_CollectObjectIndices(CSequence* sequence, int32_t* count);
