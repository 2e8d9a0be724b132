/*
 * Disposes, frees and moves objects once marking is done. A slot is dead when its bit is clear and
 * its object's generation lies within the collection. GC_DisposePass goes first and reports
 * whether dispose code ran, in which case the marks no longer hold; otherwise GC_Sweep unlinks the
 * dead objects and frees them or queues them for the thread, and GC_PromoteAndCompact ages the
 * survivors and closes the gaps. The functions share g_ObjectSlots and the generation records.
 */
#include "Files/Code/GC_CollectorSweep.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/GC_CollectorThread.h"
#include "Files/Code/GC_Generation.h"
#include "Files/Code/GC_ObjectTable.h"
#include "Files/Code/GC_ReleaseList.h"

#include <climits>

namespace {
bool IsLiveBit(const uint32_t* bitmap, int32_t slot)
{
    // Slot 70 is bit 6 of word 2.
    return (bitmap[slot / 32] & (1u << (slot & 31))) != 0;
}

// The object of a dead slot of the range that the collection covers, or null.
KKObjectBase* DeadObject(const GCSweepRange& range, int32_t slot)
{
    if (IsLiveBit(range.bitmap, slot))
        return nullptr;
    KKObjectBase* object = g_ObjectSlots.entries[slot];
    // An unmarked object of an older generation is not dead, only outside this collection.
    return object != nullptr && object->m_generation <= range.generation ? object : nullptr;
}

bool RunDisposeMethod(KKObjectBase* object)
{
    RValue method;
    method.v64 = 0;
    method.flags = 0;
    method.kind = KIND_UNSET;
    object->GetDisposeMethod(&method);
    if ((method.kind & KIND_MASK) == KIND_UNSET)
        return false;
    KKObjectBase_CallDispose(object, &method);
    RValue_Free(&method);
    return true;
}

void RemoveFromGenerationSets(KKObjectBase* object, int32_t generation)
{
    for (int32_t k = 0; k <= generation && k < GC_GENERATION_COUNT; ++k)
        GC_RemoveRoot(&g_GCGenerations[k], object);
}
} // namespace

bool GC_DisposePass(const GCSweepRange& range, bool mainThreadFrees)
{
    bool ran = false;
    for (int32_t slot = range.low; slot < range.high; ++slot) {
        // Dispose methods run scripts: the table may grow, so its entries are read afresh.
        KKObjectBase* object = DeadObject(range, slot);
        if (object == nullptr || (object->m_flags & OBJECT_FLAG_DISPOSED) != 0)
            continue;
        // KKObjectBase_RunDispose is tried only for objects without a dispose method, and only
        // when the main thread does the freeing.
        if (RunDisposeMethod(object) || (mainThreadFrees && KKObjectBase_RunDispose(object)))
            ran = true;
    }
    return ran;
}

int32_t GC_Sweep(const GCSweepRange& range, int32_t liveCount, bool threadFrees)
{
    int32_t seen = 0;
    int32_t collected = 0;
    for (int32_t word = range.low / 32; word * 32 < range.high && seen < liveCount; ++word) {
        // Every slot of the word is marked, so 32 objects are counted without reading the table.
        if (range.bitmap[word] == 0xFFFFFFFFu) {
            seen += 32;
            continue;
        }
        const int32_t first = word * 32 < range.low ? range.low : word * 32;
        const int32_t end = word * 32 + 32 < range.high ? word * 32 + 32 : range.high;
        for (int32_t slot = first; slot < end && seen < liveCount; ++slot) {
            KKObjectBase* object = g_ObjectSlots.entries[slot];
            if (object == nullptr)
                continue;
            ++seen;
            if (IsLiveBit(range.bitmap, slot) || object->m_generation > range.generation)
                continue;
            if (object->m_slot != slot) {
                DebugConsole.Output("Entry in wrong slot - entry = %d, actual = %d\n", slot, object->m_slot);
                // The table entry is the one to empty.
                object->m_slot = slot;
            }
            // A pointer left in a set would be pushed as a root after the object is freed.
            RemoveFromGenerationSets(object, range.generation);
            ++collected;
            if (object->m_objectKind == OBJECT_KIND_METHOD) {
                // Freed before any array goes: the arrays its values hold are deleted only by the
                // release-list processing below or on a later main-thread pass.
                KKObjectBase::FreeObject(object, false);
                continue;
            }
            object->ClearWeakRefs();
            // The slot is given up here rather than by the thread, because compaction moves table
            // entries right after the sweep.
            GC_ReleaseObjectSlot(object);
            object->m_generation = 0;
            object->m_pClassName = nullptr;
            // An instance leaves the room, object and collision structures as it goes: only the
            // main thread, which owns them, may free it.
            if (threadFrees && object->m_objectKind != OBJECT_KIND_INSTANCE)
                GC_AddThreadWork(object);
            else
                KKObjectBase_FreeToPending(object, false, &g_GCReleaseList);
        }
    }
    if (threadFrees)
        GC_HandOverThreadWork();
    else
        GC_ProcessReleaseLists();
    return collected;
}

void GC_PromoteAndCompact(int32_t generation)
{
    // Goes from the older sets down, so that an entry moves up by one set only; the other way
    // round, an entry of set 0 would be carried on through all of them.
    for (int32_t k = generation - 2; k >= 0; --k) {
        GCObjectSet* from = g_GCGenerations[k].objectSet;
        const GCObjectSet::Element* elements = from->Elements();
        for (int32_t i = 0; i < from->Capacity(); ++i) {
            if (elements[i].hash != 0)
                GCObjectSet_Insert(g_GCGenerations[k + 1].objectSet, elements[i].key);
        }
        from->Init(from->Capacity());
    }
    int32_t low = INT_MAX;
    int32_t high = -1;
    for (int32_t k = 0; k <= generation && k < GC_GENERATION_COUNT; ++k) {
        GCGeneration& record = g_GCGenerations[k];
        if (record.lowestSlot < low)
            low = record.lowestSlot;
        if (record.highestSlot > high)
            high = record.highestSlot;
        // Emptied here and rebuilt by GCGeneration_NoteSlot as the loop below settles each object.
        record.lowestSlot = 0x7FFFFFFF;
        record.highestSlot = -1;
    }
    ObjectSlots& table = g_ObjectSlots;
    if (high >= table.capacity)
        high = table.capacity - 1;
    if (low < 0)
        low = 0;
    int32_t write = low;
    for (int32_t slot = low; slot <= high; ++slot) {
        KKObjectBase* object = table.entries[slot];
        if (object == nullptr)
            continue;
        // Matches the shift of the sets above: collecting generation 3 turns 0 into 1 and 1 into
        // 2, while 2 stays. Collecting 0 or 1 promotes nothing.
        if (object->m_generation < generation - 1)
            ++object->m_generation;
        // With objects in slots 4 and 6 and low at 4, the second moves to 5 and write ends at 6,
        // just past them.
        if (slot != write) {
            table.entries[write] = object;
            table.entries[slot] = nullptr;
            object->m_slot = write;
        }
        if (GCGeneration* record = GC_GetGeneration(object->m_generation))
            GCGeneration_NoteSlot(record, write);
        ++write;
    }
    table.freeCount = 0;
    if (high >= low && table.cursor > write)
        table.cursor = write;
}
