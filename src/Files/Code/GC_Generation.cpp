/*
 * Keeps one record per generation, each with a hash set of roots and a plain list of objects. The
 * set holds an object once, whereas the list is an append-only array that accepts duplicates and
 * is emptied by setting its count to 0. Both store bare pointers and do not own the objects.
 */
#include "Files/Code/GC_Generation.h"

#include "Files/Code/Code_Object.h"
#include "Platform/MemoryManager.h"

GCGeneration g_GCGenerations[GC_GENERATION_COUNT];

namespace {
void AppendObject(GCGeneration* record, KKObjectBase* object)
{
    // Capacity runs 1, 2, 4, 8 and so on, and is updated only after the reallocation succeeded.
    if (record->objectCount == record->objectCapacity) {
        const int32_t capacity = record->objectCapacity == 0 ? 1 : record->objectCapacity * 2;
        auto* grown = static_cast<KKObjectBase**>(
            MemoryManager::ReAlloc(record->objects, uint64_t(capacity) * sizeof(KKObjectBase*), __FILE__, __LINE__));
        if (grown == nullptr)
            return;
        record->objects = grown;
        record->objectCapacity = capacity;
    }
    record->objects[record->objectCount++] = object;
}
} // namespace

GCGeneration::GCGeneration() : objectSet(new GCObjectSet(16)) {}

GCGeneration::~GCGeneration()
{
    delete objectSet;
    MemoryManager::Free(objects);
}

GCGeneration* GC_GetGeneration(int32_t generation)
{
    if (generation < 0 || generation >= GC_GENERATION_COUNT)
        return nullptr;
    return &g_GCGenerations[generation];
}

// Widens the slot range to include the slot; the range never narrows until a reset.
void GCGeneration_NoteSlot(GCGeneration* record, int32_t slot)
{
    if (slot < record->lowestSlot)
        record->lowestSlot = slot;
    if (slot > record->highestSlot)
        record->highestSlot = slot;
}

// The object array keeps its memory for reuse, and the record's generation number stays as it is.
void GCGeneration_Reset(GCGeneration* record)
{
    record->objectSet->Init(record->objectSet->Capacity());
    record->objectCount = 0;
    // An inverted range stands for empty: the first slot noted, say 12, is below the one bound and
    // above the other and becomes both.
    record->lowestSlot = 0x7FFFFFFF;
    record->highestSlot = -1;
    record->lastCollection = -1;
    record->referenceTouched = 0;
    record->referenceCollected = 0;
    record->touched = 0;
    record->collected = 0;
    record->budget = 4096.0f;
    record->referenceGeneration = 0;
    record->traversalTime = 0;
}

void GCGeneration_ClearObjectList(GCGeneration* record)
{
    record->objectCount = 0;
}

void GCGeneration_AddObject(GCGeneration* record, KKObjectBase* object, bool force)
{
    if (object != nullptr && (force || object->m_generation == record->generation))
        AppendObject(record, object);
}

void GC_AddRoot(GCGeneration* record, KKObjectBase* object)
{
    GCObjectSet_Insert(record->objectSet, object);
}

void GC_RemoveRoot(GCGeneration* record, KKObjectBase* object)
{
    GCObjectSet_Remove(record->objectSet, object);
}

// Takes the object whatever its generation, unlike GCGeneration_AddObject without force. Arrays
// are left out.
void GC_CollectRValueObject(const RValue* value, GCGeneration* record)
{
    const uint32_t kind = value->kind & KIND_MASK;
    if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->pObj != nullptr)
        AppendObject(record, value->pObj);
}
