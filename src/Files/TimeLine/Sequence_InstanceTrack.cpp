/*
 * Ties instance keys to room instances through records filed under the key path that
 * g_SequenceEvalStack holds at the moment of the call. Creation walks the tracks and fills the
 * records; evaluation pushes each keyframe and key onto the same stack, looks the record up and
 * drives the live instance its id names. The two meet only if the stack has the same contents for
 * the same key, so the enclosing sequence must be pushed before either runs. Releasing and
 * switching the driven state go over the whole record map and need no stack.
 */
#include "Files/TimeLine/Sequence_InstanceTrack.h"

#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Object/Object_Commands.h"
#include "Files/Room/Room_CreateInstance.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Room/Room_Layers.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalNode.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Parameters.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_TrackWalk.h"
#include "Platform/Matrix.h"

#include <cmath>

namespace {
// Evaluation sets both flags and release clears both, while SequenceInstance_SetInstancesDriven
// changes INSTANCE_IN_SEQUENCE alone.
constexpr uint32_t kLinked = INSTANCE_SEQUENCE_DRAWN | INSTANCE_IN_SEQUENCE;
// A replacement from this value up is read as an instance id, a lower one as an object index.
constexpr int32_t kFirstInstanceId = 10000;
constexpr float kDegreesPerRadian = 57.2957763671875f;
constexpr int32_t kNoInstance = -4;
constexpr uint32_t kWhite = 0xFFFFFFu;

// The arguments that stay the same for every key of one walk.
struct Walk {
    CSequenceInstance* instance;
    int32_t objectFilter;
    int32_t replacement;
    int32_t layerId;
};

// Records hold ids rather than pointers, so an instance that has gone is simply not found. The
// kind is checked before the cast because the lookup returns the common base type.
CInstance* LiveInstance(int32_t id)
{
    if (id < 0)
        return nullptr;
    KKObjectBase* found = Instance_FindByID(id);
    return found != nullptr && found->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(found) : nullptr;
}

void Link(CInstance* room, CSequenceInstance* instance)
{
    // The barrier reports the new reference from room to instance to the garbage collector, so it
    // goes with the store.
    room->m_pSequenceObject = instance;
    GCWriteBarrier(room, instance);
}

// Whether the sequence instance left its table (its element was removed), which may happen in the
// Create event of an instance it made.
bool Released(const CSequenceInstance* instance)
{
    // Comparing the pointer with what the slot holds now covers both an emptied slot and one taken
    // over by another sequence instance.
    return SequenceInstanceTable_Get(&g_SequenceManager, instance->index) != instance;
}

// A room instance of the object made for the sequence instance; null when none was made, or when
// the sequence instance was released meanwhile (the new instance then goes again, as the release
// would have taken it).
CInstance* Create(const Walk& walk, int32_t objectIndex)
{
    CInstance* made = walk.layerId == -1 ? Command_CreateInstanceDepth(objectIndex, 0, 0, 0, walk.instance)
                                         : Command_CreateInstanceLayer(objectIndex, 0, 0, walk.layerId, walk.instance);
    if (made == nullptr || !Released(walk.instance))
        return made;
    // The links are cut before the destroy command, so the instance no longer refers to the
    // released sequence instance while it is being destroyed.
    made->m_instanceFlags &= ~kLinked;
    made->m_pSequenceObject = nullptr;
    Command_Destroy(made);
    return nullptr;
}

// The record of the key path the stack holds now, or null.
SequenceInstanceRecord* FindRecord(CSequenceInstance* instance)
{
    // Borrows the stack's array for the lookup only; unlike a record's path it is not a copy and
    // must not be freed.
    const SequenceKeyPath path{g_SequenceEvalStack.count, g_SequenceEvalStack.items};
    const auto* entry = instance->instanceRecords.Find(&path);
    return entry != nullptr ? entry->value : nullptr;
}

SequenceInstanceRecord* AddRecord(CSequenceInstance* instance, CInstanceTrackKey* key)
{
    auto* record = new SequenceInstanceRecord();
    record->key = key;
    // The path is copied because the stack goes on changing, and before the insertion because the
    // map hashes it. The map key points into the record, so the record must keep its address while
    // it is in the map.
    record->path = SequenceKeyPath_Copy(g_SequenceEvalStack.items, g_SequenceEvalStack.count);
    instance->instanceRecords.Insert(&record->path, record);
    return record;
}

void RemoveRecord(CSequenceInstance* instance, SequenceInstanceRecord* record)
{
    // The map entry goes first, since the lookup still needs the path that is freed next.
    instance->instanceRecords.Remove(&record->path);
    SequenceKeyPath_Free(&record->path);
    delete record;
}

// An override only sets up the record; it creates nothing itself. With key object 5, filter 5 and
// replacement 7, the record gets objectIndex 7 and no instance, and a later walk with another
// filter creates object 7. With replacement 10003 the record borrows that instance, and release
// will not destroy it.
void MakeOrOverride(const Walk& walk, CInstanceTrackKey* key)
{
    // The Create event of an instance made for an earlier key of this walk may have released the
    // sequence instance, so this is asked again for each key.
    if (Released(walk.instance))
        return;
    SequenceInstanceRecord* record = FindRecord(walk.instance);
    if (walk.objectFilter != SEQUENCE_OVERRIDE_ALL && walk.objectFilter != key->objectIndex) {
        if (record != nullptr) {
            // Without an object index the record was filled from the key's own object or borrows
            // an instance; with an id it already got one. Neither is made again, even if that
            // instance has died since.
            if (record->objectIndex == -1 || record->instanceId >= 0)
                return;
            if (CInstance* made = Create(walk, record->objectIndex)) {
                record->instanceId = made->m_id;
                GCWriteBarrier(walk.instance, made);
            }
            return;
        }
        // The record is added only after a successful creation, so a failed one leaves no trace
        // and the next walk tries again.
        if (CInstance* made = Create(walk, key->objectIndex)) {
            SequenceInstanceRecord* added = AddRecord(walk.instance, key);
            added->instanceId = made->m_id;
            added->owned = true;
            GCWriteBarrier(walk.instance, made);
        }
        return;
    }
    if (record != nullptr) {
        // An owned instance must go before its record, which is the only thing here that knows its
        // id. A borrowed one is left alone.
        if (CInstance* held = LiveInstance(record->instanceId); held != nullptr && record->owned)
            Command_Destroy(held);
        RemoveRecord(walk.instance, record);
    }
    SequenceInstanceRecord* added = AddRecord(walk.instance, key);
    if (walk.replacement >= kFirstInstanceId) {
        added->instanceId = walk.replacement;
        added->owned = false;
    } else {
        added->objectIndex = walk.replacement;
        added->owned = true;
    }
}

uint32_t Channel(float value)
{
    // Truncates, so 0.5 gives 127. The mask keeps the result within its eight bits of the packed
    // colour.
    return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFFu;
}

// Shows the instance of the active keyframe where the track puts it.
void Place(CInstance* room, const CLayerSequenceElement* element, const TrackEvalNode* node, const Matrix& world)
{
    // Setters run only when a track supplied the parameter or the element marks it changed;
    // otherwise the instance keeps the value it has. The element's dirty flags use the same bits
    // as presentMask.
    auto has = [node](int32_t id) { return (node->presentMask & SequenceParameterBit(id)) != 0; };
    const uint32_t changed = element != nullptr ? element->m_dirtyflags : 0;
    const CLayer* layer = element != nullptr ? element->m_pLayer : nullptr;
    const bool layerMoved = layer != nullptr && (layer->m_xoffset != 0.0f || layer->m_yoffset != 0.0f);
    const float* m = world.m;
    room->m_instanceFlags |= INSTANCE_VISIBLE;
    if (has(SEQUENCE_PARAM_POSITION) || (changed & SequenceParameterBit(SEQUENCE_PARAM_POSITION)) != 0 || layerMoved)
        room->SetPosition(m[12], m[13]);
    // The angle of the transformed x axis, negated because room angles run the other way: m[0] = 0
    // and m[1] = 1 give -90.
    if (has(SEQUENCE_PARAM_ROTATION) || (changed & SequenceParameterBit(SEQUENCE_PARAM_ROTATION)) != 0)
        room->SetImageAngle(std::atan2(m[1], m[0]) * -kDegreesPerRadian);
    if (has(SEQUENCE_PARAM_SCALE) || (changed & SequenceParameterBit(SEQUENCE_PARAM_SCALE)) != 0) {
        // The scales are the lengths of the transformed axes and so never negative: m[0] = 3 and
        // m[1] = 4 give 5.
        room->SetImageXScale(std::sqrt(m[0] * m[0] + m[1] * m[1]));
        room->SetImageYScale(std::sqrt(m[4] * m[4] + m[5] * m[5]));
    }
    const uint32_t blend = element != nullptr ? element->m_blend & kWhite : kWhite;
    const float alpha = element != nullptr ? element->m_alpha : 1.0f;
    if (has(SEQUENCE_PARAM_BLEND_MULTIPLY) || blend != kWhite || alpha != 1.0f) {
        float rgb[3] = {node->colormultiply[0], node->colormultiply[1], node->colormultiply[2]};
        if (blend != kWhite) {
            // The lowest byte of blend belongs to rgb[0], matching the packing below.
            for (int32_t c = 0; c < 3; ++c)
                rgb[c] *= static_cast<float>((blend >> (8 * c)) & 0xFFu) / 255.0f;
        }
        room->m_imageBlend = (Channel(rgb[2]) << 16) | (Channel(rgb[1]) << 8) | Channel(rgb[0]);
        room->UpdateSimpleDrawFlag();
        room->m_imageAlpha = alpha * node->colormultiply[3];
        room->UpdateSimpleDrawFlag();
    }
    if (has(SEQUENCE_PARAM_IMAGE_SPEED))
        room->m_imageSpeed = node->imagespeed;
    if (has(SEQUENCE_PARAM_IMAGE_INDEX))
        room->m_imageIndex = node->imageindex;
}

template <typename Visit> void ForEachLiveRecord(CSequenceInstance* instance, Visit visit)
{
    // The array pointer is taken once, so visit must not add or remove records. A hash of 0 marks
    // an empty slot.
    const auto* elements = instance->instanceRecords.Elements();
    for (int32_t i = 0; i < instance->instanceRecords.Capacity(); ++i) {
        if (elements[i].hash == 0)
            continue;
        SequenceInstanceRecord* record = elements[i].value;
        if (CInstance* room = LiveInstance(record->instanceId))
            visit(record, room);
    }
}
} // namespace

void SequenceInstance_CreateTrackInstances(CSequenceInstance* instance, CSequenceBaseTrack* firstTrack,
                                           int32_t objectFilter, int32_t replacement, int32_t layerId)
{
    if (instance != nullptr) {
        const Walk walk{instance, objectFilter, replacement, layerId};
        SequenceTracks_Walk(firstTrack, [&walk](CSequenceBaseTrack* track) {
            if (auto* instances = dynamic_cast<CSequenceInstanceTrack*>(track))
                SequenceTrack_WalkKeys(instances, [&walk](CInstanceTrackKey* key) {
                    // Keys without an object get no record, so an object filter of -1 matches none
                    // and gives a plain creating walk.
                    if (key->objectIndex != -1)
                        MakeOrOverride(walk, key);
                });
        });
    }
}

void CSequenceInstance_OverrideObject(CSequenceInstance* instance, int32_t objectIndex, int32_t replacement)
{
    CSequence* sequence = SequenceManager_Get(&g_SequenceManager, instance->sequence);
    if (sequence == nullptr)
        return;
    // The sequence is the root of every path made in this walk. The layer -1 matters too: keys the
    // filter does not match and that have no record yet are created at depth 0 here.
    SequenceEvalStack_Push(sequence);
    SequenceInstance_CreateTrackInstances(instance, sequence->lastTrack, objectIndex, replacement, -1);
    SequenceEvalStack_Pop();
}

void InstanceTrack_Evaluate(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                            TrackEvalNode* node, const Matrix& world, CSequenceBaseTrack* track, float head)
{
    // Set first, so the early return, a missing record or a dead instance all leave a defined
    // value.
    node->kind.words[EVAL_NODE_INSTANCE_ID] = kNoInstance;
    CKeyFrameStore<CInstanceTrackKey*>* store = Track_EffectiveStore<CInstanceTrackKey>(track);
    if (store == nullptr)
        return;
    const int32_t active = KeyframeStore_FindActiveKey(store, head, sequence->length);
    for (int32_t i = 0; i < store->count; ++i) {
        Keyframe<CInstanceTrackKey*>* keyframe = store->keyframes[i];
        // Keyframe, then key, completes the path the records were filed under; each push needs its
        // pop before the next lookup.
        SequenceEvalStack_Push(keyframe);
        // Records are made only for keys that are not null: a null one has none to drive.
        Keyframe_ForEachPayload(keyframe, [&, i](CInstanceTrackKey* key) {
            SequenceEvalStack_Push(key);
            const SequenceInstanceRecord* record = FindRecord(instance);
            if (CInstance* room = record != nullptr ? LiveInstance(record->instanceId) : nullptr) {
                room->m_instanceFlags |= kLinked;
                Link(room, instance);
                if (i == active) {
                    // If the active keyframe has several channels with live instances, all are
                    // placed and the last one's id stays in the node.
                    node->kind.words[EVAL_NODE_INSTANCE_ID] = room->m_id;
                    Place(room, element, node, world);
                } else {
                    room->m_instanceFlags &= ~INSTANCE_VISIBLE;
                }
            }
            SequenceEvalStack_Pop();
        });
        SequenceEvalStack_Pop();
    }
}

// The records keep their ids when driving stops, so a later call with driven true, or the next
// evaluation, links the same instances again.
void SequenceInstance_SetInstancesDriven(CSequenceInstance* instance, bool driven)
{
    ForEachLiveRecord(instance, [instance, driven](SequenceInstanceRecord*, CInstance* room) {
        if (driven) {
            room->m_instanceFlags |= INSTANCE_IN_SEQUENCE;
            Link(room, instance);
        } else {
            room->m_instanceFlags &= ~INSTANCE_IN_SEQUENCE;
            room->m_pSequenceObject = nullptr;
        }
    });
}

void SequenceInstance_ReleaseInstances(CSequenceInstance* instance)
{
    ForEachLiveRecord(instance, [](SequenceInstanceRecord* record, CInstance* room) {
        room->m_instanceFlags &= ~kLinked;
        room->m_pSequenceObject = nullptr;
        if (record->owned)
            Command_Destroy(room);
        // The record stays in the map. The cleared id makes a second release pass over it, and
        // lets a record with an object index get a new instance on a later walk.
        record->instanceId = -1;
    });
}
