/*
 * Keeps sequences, sequence instances and curves in growable pointer arrays where the slot number
 * serves as the id. The create functions build an object and pass it to TakeSlot, which stores it,
 * writes its index and makes it a collector root. Lookups by id or name read the same arrays and
 * tolerate the gaps that removals leave. A separate walk over tracks and nested sequences gathers
 * the object indices found in instance keyframes.
 */
#include "Files/TimeLine/Sequence_Tables.h"

#include "Files/Code/GC_ObjectContainer.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

SequenceManager g_SequenceManager;
AnimCurveManager g_AnimCurveManager;

namespace {
constexpr int32_t kTrackMapBuckets = 128;

// Puts the object into the lowest empty slot, doubling a full table; false when there is none.
template <typename T> bool TakeSlot(T**& slots, int32_t& count, int32_t& capacity, T* object, int32_t* index)
{
    // Growth happens only when no slot is free: capacity goes 0, 1, 2, 4. With slots {A, null, C}
    // the count is 2 of 3, so nothing grows and the new object gets index 1; an id can therefore
    // be reused after a removal.
    if (count == capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        auto* array = static_cast<T**>(MemoryManager::ReAlloc(slots, uint64_t(grown) * sizeof(T*), __FILE__, __LINE__));
        // If the allocation fails, array and capacity stay as they were, the scan below finds no
        // empty slot and the caller gets false.
        if (array != nullptr) {
            // The added part must be null, because the scan takes null to mean free.
            std::fill(array + capacity, array + grown, nullptr);
            slots = array;
            capacity = grown;
        }
    }
    for (int32_t i = 0; i < capacity; ++i) {
        if (slots[i] == nullptr) {
            slots[i] = object;
            *index = i;
            ++count;
            AddGlobalObjectReference(object);
            return true;
        }
    }
    return false;
}

template <typename T> T* SlotAt(T* const* slots, int32_t capacity, int32_t id)
{
    // Ids often come from data, such as a keyframe's sequence field, so both bounds are checked
    // before indexing.
    return id >= 0 && id < capacity ? slots[id] : nullptr;
}

template <typename T> T* FindNamed(T* const* slots, int32_t capacity, const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (int32_t i = 0; i < capacity; ++i) {
        // Empty slots and unnamed objects are skipped before strcmp, which must not receive null.
        if (slots[i] != nullptr && slots[i]->name != nullptr && std::strcmp(slots[i]->name, name) == 0)
            return slots[i];
    }
    return nullptr;
}

// Calls visit(payload) for every payload of every keyframe of the store.
template <typename Key, typename Visit> void ForEachPayload(CKeyFrameStore<Key*>* store, Visit visit)
{
    if (store == nullptr)
        return;
    for (int32_t k = 0; k < store->count; ++k)
        Keyframe_ForEachPayload(store->keyframes[k], visit);
}

// State of one collection run: the object indices found so far, and the sequences already entered.
// Both are searched linearly, and their order is the order of discovery.
struct ObjectCollection {
    std::vector<int32_t> objects;
    std::vector<const CSequence*> visited; // a nesting that returns to one of them stops

    void WalkTracks(CSequenceBaseTrack* start)
    {
        // Follows prevTrack, so the starting track must be the last of its list for the whole list
        // to be seen.
        for (CSequenceBaseTrack* track = start; track != nullptr; track = track->prevTrack) {
            if (track->type == SEQUENCE_TRACK_INSTANCE) {
                if (auto* instances = dynamic_cast<CSequenceInstanceTrack*>(track))
                    ForEachPayload(instances->Store(), [this](CInstanceTrackKey* key) { AddObject(key->objectIndex); });
            } else if (track->type == SEQUENCE_TRACK_CLIPMASK) {
                if (auto* clip = dynamic_cast<CSequenceClipMaskTrack*>(track)) {
                    WalkTracks(clip->mask);
                    WalkTracks(clip->subject);
                }
            } else if (track->type == SEQUENCE_TRACK_SEQUENCE) {
                if (auto* nested = dynamic_cast<CSequenceSequenceTrack*>(track))
                    ForEachPayload(nested->Store(), [this](CSequenceTrackKey* key) {
                        // An id without a sequence gives null, which WalkSequence ignores.
                        WalkSequence(SequenceManager_Get(&g_SequenceManager, key->sequence));
                    });
            }
            // Sub-tracks are walked whatever the track's type, after the content specific to that
            // type.
            WalkTracks(track->lastSubTrack);
        }
    }

    void WalkSequence(CSequence* sequence)
    {
        if (sequence == nullptr || std::find(visited.begin(), visited.end(), sequence) != visited.end())
            return;
        // Entered before its tracks are walked, so cycles end: if A nests B and B nests A, the
        // second call for A finds it here and returns.
        visited.push_back(sequence);
        WalkTracks(sequence->lastTrack);
    }

    void AddObject(int32_t objectIndex)
    {
        // -1 stands for no object and is left out.
        if (objectIndex != -1 && std::find(objects.begin(), objects.end(), objectIndex) == objects.end())
            objects.push_back(objectIndex);
    }
};
} // namespace

SequenceTrackMap* SequenceManager_TrackMap(SequenceManager* manager)
{
    if (manager->trackMap == nullptr)
        manager->trackMap = new SequenceTrackMap(kTrackMapBuckets);
    return manager->trackMap;
}

CSequence* SequenceManager_CreateSequence(SequenceManager* manager)
{
    auto* sequence = new CSequence();
    if (TakeSlot(manager->sequences, manager->sequenceCount, manager->sequenceCapacity, sequence, &sequence->index))
        return sequence;
    // Plain delete is right here: TakeSlot failed before storing or rooting the object.
    delete sequence;
    return nullptr;
}

CSequenceInstance* CreateSequenceInstance(SequenceManager* manager)
{
    auto* instance = new CSequenceInstance();
    if (TakeSlot(manager->instances, manager->instanceCount, manager->instanceCapacity, instance, &instance->index))
        return instance;
    delete instance;
    return nullptr;
}

CAnimCurve* AnimCurveManager_CreateCurve(AnimCurveManager* table)
{
    auto* curve = new CAnimCurve();
    if (TakeSlot(table->curves, table->curveCount, table->curveCapacity, curve, &curve->index))
        return curve;
    delete curve;
    return nullptr;
}

CSequence* SequenceManager_Get(const SequenceManager* manager, int32_t id)
{
    return SlotAt(manager->sequences, manager->sequenceCapacity, id);
}

CSequenceInstance* SequenceInstanceTable_Get(const SequenceManager* manager, int32_t id)
{
    return SlotAt(manager->instances, manager->instanceCapacity, id);
}

CAnimCurve* AnimCurveManager_Get(const AnimCurveManager* table, int32_t id)
{
    return SlotAt(table->curves, table->curveCapacity, id);
}

CSequence* SequenceManager_FindByName(const SequenceManager* manager, const char* name)
{
    return FindNamed(manager->sequences, manager->sequenceCapacity, name);
}

CAnimCurve* AnimCurveManager_FindByName(const AnimCurveManager* table, const char* name)
{
    return FindNamed(table->curves, table->curveCapacity, name);
}

int32_t* Sequence_CollectObjectIndices(CSequence* sequence, int32_t* count)
{
    ObjectCollection collection;
    collection.WalkSequence(sequence);
    *count = 0;
    // The count is already 0 at this point, so an empty result and a failed allocation both return
    // null with a count of 0.
    if (collection.objects.empty())
        return nullptr;
    auto* result = static_cast<int32_t*>(
        MemoryManager::Alloc(collection.objects.size() * sizeof(int32_t), __FILE__, __LINE__, false));
    if (result == nullptr)
        return nullptr;
    std::copy(collection.objects.begin(), collection.objects.end(), result);
    *count = static_cast<int32_t>(collection.objects.size());
    return result;
}
