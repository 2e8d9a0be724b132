#pragma once
// The object table: every collectable object has a slot here while it lives.

#include <cstdint>

class KKObjectBase;

struct ObjectSlots {
    KKObjectBase** entries = nullptr; // entry i: the object in slot i, or null
    int32_t capacity = 0;
    int32_t count = 0;              // entries in use
    int32_t cursor = 0;             // where the next forward search starts
    int32_t* freeIndices = nullptr; // stack of slots known to be free
    int32_t freeCount = 0;
    int32_t freeCapacity = 0;
};

// The process-wide table: capacity 128 from the first registration, slot 0 taken first.
extern ObjectSlots g_ObjectSlots;

// Makes an empty table with every slot on the free stack, lowest on top.
void ObjectSlots_Init(ObjectSlots* table, int32_t capacity);
void ObjectSlots_Free(ObjectSlots* table);
// Puts the object into a free slot outside the incremental range and returns the slot; -1 only
// when the table cannot grow.
int32_t ObjectSlots_Add(ObjectSlots* table, KKObjectBase* object);
// Empties the slot and offers it for reuse.
void ObjectSlots_Release(ObjectSlots* table, int32_t slot);

// Enters a new object in the process-wide table and, while the collector is on, in the
// generation for new objects.
void GC_RegisterObject(KKObjectBase* object);
// Takes the object out of the process-wide table (its slot becomes -1).
void GC_ReleaseObjectSlot(KKObjectBase* object);
