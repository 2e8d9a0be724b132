/*
 * Wraps the hash map as a set by storing each object as both key and value, with null ignored
 * throughout. Shrinking goes through GCObjectSet_Rehash, which rebuilds the table at a given
 * capacity.
 */
#include "Files/Code/GC_ObjectSet.h"

#include "Platform/MemoryManager.h"

bool GCObjectSet_Contains(const GCObjectSet* set, KKObjectBase* object)
{
    return object != nullptr && set->Find(object) != nullptr;
}

void GCObjectSet_Insert(GCObjectSet* set, KKObjectBase* object)
{
    if (object != nullptr)
        set->Insert(object, object);
}

bool GCObjectSet_Remove(GCObjectSet* set, KKObjectBase* object)
{
    return object != nullptr && set->Remove(object);
}

void GCObjectSet_Shrink(GCObjectSet* set)
{
    const int32_t used = set->Count();
    // Shrinks only below a quarter full: 10 objects in 64 slots want 16, so the table goes to 16,
    // and the smallest target is 8.
    if (set->Capacity() <= 4 * used)
        return;
    int32_t wanted = static_cast<int32_t>(used * 1.6666666);
    if (wanted < 8)
        wanted = 8;
    int32_t target = 1;
    while (target < wanted)
        target <<= 1;
    if (set->Capacity() >= target)
        GCObjectSet_Rehash(set, target);
}

void GCObjectSet_Rehash(GCObjectSet* set, int32_t capacity)
{
    const int32_t used = set->Count();
    KKObjectBase** objects = nullptr;
    if (used > 0) {
        // The keys are copied out first because Init empties the table. If this allocation fails,
        // the set stays as it was.
        objects = static_cast<KKObjectBase**>(
            MemoryManager::Alloc(uint64_t(used) * sizeof(KKObjectBase*), __FILE__, __LINE__, false));
        if (objects == nullptr)
            return;
    }
    int32_t n = 0;
    const GCObjectSet::Element* elements = set->Elements();
    for (int32_t i = 0; i < set->Capacity() && n < used; ++i) {
        if (elements[i].hash != 0)
            objects[n++] = elements[i].key;
    }
    set->Init(capacity);
    for (int32_t i = 0; i < n; ++i)
        set->Insert(objects[i], objects[i]);
    MemoryManager::Free(objects);
}
