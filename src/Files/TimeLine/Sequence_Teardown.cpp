/*
 * Takes objects out of the id tables by emptying their slot and dropping their collector root,
 * without deleting them directly. Removing one object leaves a gap that keeps the other ids valid,
 * while clearing a table also frees its pointer array. Sequence instances release what they hold
 * before they leave.
 */
#include "Files/TimeLine/Sequence_Teardown.h"

#include "Files/Code/GC_ObjectContainer.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_AudioTrack.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_InstanceTrack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Platform/MemoryManager.h"

namespace {
// Empties the first slot holding the object; true when one did.
template <typename T> bool EmptySlotOf(T** slots, int32_t capacity, int32_t& count, const T* object)
{
    for (int32_t i = 0; i < capacity; ++i) {
        if (slots[i] == object) {
            slots[i] = nullptr;
            // The count must follow the slot, because table growth is decided by comparing count
            // with capacity.
            --count;
            return true;
        }
    }
    return false;
}

template <typename T> void EmptyTable(T**& slots, int32_t& count, int32_t& capacity)
{
    for (int32_t i = 0; i < capacity; ++i) {
        if (slots[i] != nullptr)
            RemoveGlobalObjectReference(slots[i]);
    }
    MemoryManager::Free(slots);
    // With a null array and zero capacity the table can be filled again; the next creation starts
    // from one slot.
    slots = nullptr;
    count = 0;
    capacity = 0;
}
} // namespace

void SequenceManager_Destroy(SequenceManager* manager, CSequence* sequence)
{
    if (sequence == nullptr)
        return;
    EmptySlotOf(manager->sequences, manager->sequenceCapacity, manager->sequenceCount, sequence);
    // Runs even if no slot held the sequence, unlike the curve version below.
    RemoveGlobalObjectReference(sequence);
}

void AnimCurveManager_Destroy(AnimCurveManager* table, CAnimCurve* curve)
{
    // The root is dropped only if a slot was emptied, so a repeated call for the same curve does
    // nothing. Tracks rely on this, as they may release their curves more than once.
    if (curve != nullptr && EmptySlotOf(table->curves, table->curveCapacity, table->curveCount, curve))
        RemoveGlobalObjectReference(curve);
}

// The room instances the instance's tracks made and its voices and emitters go first; then the
// instance leaves its table.
void SequenceInstance_Destroy(SequenceManager* manager, CSequenceInstance* instance)
{
    if (instance == nullptr)
        return;
    SequenceInstance_ReleaseInstances(instance);
    SequenceInstance_FreeAudio(instance);
    EmptySlotOf(manager->instances, manager->instanceCapacity, manager->instanceCount, instance);
    RemoveGlobalObjectReference(instance);
}

void SequenceManager_Clear(SequenceManager* manager)
{
    // The track map is not touched here; tracks remove their own entries in ReleaseFromTables.
    EmptyTable(manager->sequences, manager->sequenceCount, manager->sequenceCapacity);
    EmptyTable(manager->instances, manager->instanceCount, manager->instanceCapacity);
}

void AnimCurveManager_Clear(AnimCurveManager* table)
{
    EmptyTable(table->curves, table->curveCount, table->curveCapacity);
}
