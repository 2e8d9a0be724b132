#pragma once
// The five generation records (0 youngest .. 4 oldest) with their object sets and object lists.

#include "Files/Code/GC_ObjectSet.h"

#include <cstdint>

class KKObjectBase;
struct RValue;

constexpr int32_t GC_GENERATION_COUNT = 5;

struct GCGeneration {
    GCObjectSet* objectSet = nullptr; // roots and the remembered set
    KKObjectBase** objects = nullptr; // gathered by the collection passes
    int32_t objectCount = 0;
    int32_t objectCapacity = 0;
    int32_t generation = 0;
    int32_t lowestSlot = 0x7FFFFFFF;
    int32_t highestSlot = -1;
    int32_t lastCollection = -1;
    int32_t referenceTouched = 0;
    int32_t referenceCollected = 0;
    int32_t touched = 0;
    int32_t collected = 0;
    float budget = 4096.0f;
    int32_t referenceGeneration = 0;
    int64_t traversalTime = 0;

    GCGeneration();
    ~GCGeneration();
    GCGeneration(const GCGeneration&) = delete;
    GCGeneration& operator=(const GCGeneration&) = delete;
};

extern GCGeneration g_GCGenerations[GC_GENERATION_COUNT];

// The record of a generation number, or null outside 0 to 4.
GCGeneration* GC_GetGeneration(int32_t generation);

void GCGeneration_NoteSlot(GCGeneration* record, int32_t slot);
// Empties the set (same capacity) and the object list, and resets the range and counters.
void GCGeneration_Reset(GCGeneration* record);
void GCGeneration_ClearObjectList(GCGeneration* record);
// Appends the object when force is set or its generation is the record's.
void GCGeneration_AddObject(GCGeneration* record, KKObjectBase* object, bool force);
void GC_AddRoot(GCGeneration* record, KKObjectBase* object);
void GC_RemoveRoot(GCGeneration* record, KKObjectBase* object);
// Appends the object of a kind-6 or kind-11 value to the record's object list.
void GC_CollectRValueObject(const RValue* value, GCGeneration* record);
