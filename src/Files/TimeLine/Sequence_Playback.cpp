/*
 * Advances and evaluates the sequence instances shown by a room's sequence elements.
 * SequenceManager_Update empties the event queues, runs UpdateInstance for each element that still
 * resolves, and dispatches the queued events only after the loop. UpdateInstance creates an
 * instance's track instances and audio emitters on its first pass, then moves the head, wraps it,
 * evaluates the tracks and queues events. The evaluation stack is pushed and popped in pairs
 * around this work. PrepareSequences turns the loaded function ids and names into script methods
 * on the sequences and moment keys.
 */
#include "Files/TimeLine/Sequence_Playback.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Internal.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Layers.h"
#include "Files/TimeLine/Sequence_ActiveKey.h"
#include "Files/TimeLine/Sequence_AudioTrack.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_EvalStack.h"
#include "Files/TimeLine/Sequence_Evaluate.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_InstanceTrack.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Wrap.h"
#include "Platform/Matrix.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr uint32_t kScriptMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// The members that event keys of the sequence record name, by key.
constexpr const char* kEventMembers[] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system",
};
constexpr int32_t kEventMemberCount = sizeof(kEventMembers) / sizeof(kEventMembers[0]);

// The element's placement of the sequence: origin shift, scale, rotation, then the position on
// its layer; the identity when all of them are neutral.
Matrix ElementTransform(const CSequence* sequence, const CLayerSequenceElement* element)
{
    // The layer offset is simply added to the element's position: an element at x 100 on a layer
    // offset by 20 is placed at 120. Without a layer the offset is 0.
    const CLayer* layer = element->m_pLayer;
    const float layerX = layer != nullptr ? layer->m_xoffset : 0.0f;
    const float layerY = layer != nullptr ? layer->m_yoffset : 0.0f;
    Matrix world;
    Matrix::SetIdentity(world);
    if (sequence->xorigin == 0.0f && sequence->yorigin == 0.0f && element->m_x == 0.0f && element->m_y == 0.0f &&
        element->m_angle == 0.0f && element->m_scaleX == 1.0f && element->m_scaleY == 1.0f && layerX == 0.0f &&
        layerY == 0.0f)
        return world;
    TrackEvalNode_BuildLocalMatrix(world.m, element->m_x + layerX, element->m_y + layerY, element->m_scaleX,
                                   element->m_scaleY, element->m_angle, sequence->xorigin, sequence->yorigin);
    return world;
}

void UpdateInstance(SequenceManager* manager, CRoom* room, CLayerSequenceElement* element, CSequenceInstance* instance,
                    double fps)
{
    // A paused instance still runs once to get prepared, and a dirty element is evaluated again
    // even when paused or finished. In those cases the head stays where it is.
    if (element->m_dirtyflags == 0 && ((instance->paused && instance->prepared) || instance->finished))
        return;
    instance->wrapped = false;
    CSequence* sequence = SequenceManager_Get(manager, instance->sequence);
    // Taken before the track instances are created, since afterwards the element may be gone and
    // its fields unreadable.
    const int32_t elementId = element->m_id;
    if (!instance->prepared && sequence != nullptr) {
        SequenceEvalStack_Push(sequence);
        const CLayer* layer = element->m_pLayer;
        SequenceInstance_CreateTrackInstances(instance, sequence->lastTrack, -1, -1,
                                              layer != nullptr ? layer->m_id : -1);
        SequenceEvalStack_Pop();
        SequenceEvalStack_Push(sequence);
        SequenceInstance_CreateAudioEmitters(instance, sequence->lastTrack);
        SequenceEvalStack_Pop();
    }
    instance->prepared = true;
    // Creating the track instances ran their Create events, which may have removed the element or
    // destroyed the sequence.
    if (CLayerManager::GetElementFromID(room, elementId) != element)
        return;
    sequence = SequenceManager_Get(manager, instance->sequence);
    if (sequence == nullptr)
        return;
    SequenceEvalStack_Push(sequence);
    // Stored before the head moves, so that the track evaluation receives both ends of this step.
    instance->previousHeadPosition = instance->headPosition;
    if (!instance->paused && !instance->finished) {
        // With speed type 0 the speed is per second and is divided by the frame rate: 30 at 60 fps
        // moves 0.5 frames a step, and a speedScale of 2 with direction -1 makes that -1. Any
        // other type is taken as frames per step. A frame rate of 0 skips the division.
        double step = sequence->playbackSpeed;
        if (sequence->playbackSpeedType == 0 && fps > 0.0)
            step /= fps;
        instance->headPosition =
            instance->speedScale * instance->headDirection * static_cast<float>(step) + instance->headPosition;
    }
    bool finished = false;
    bool wrapped = false;
    CSequence_WrapHeadPosition(sequence, instance->headPosition, instance->headDirection, finished, wrapped);
    instance->wrapped = wrapped;

    Matrix world = ElementTransform(sequence, element);
    SequenceInstance_EvaluateTracks(manager, element, sequence, instance, &instance->activeTracks, instance, world,
                                    nullptr, sequence->lastTrack, instance->headPosition,
                                    instance->previousHeadPosition, instance->headDirection, false);
    // Re-evaluating a paused or finished instance must not fire its events. The finished flag
    // tested here is still that of the previous step, so the step that reaches the end does queue
    // its events.
    if (!instance->paused && !instance->finished) {
        Sequence_QueueMessageEvents(instance, sequence, element->m_id, fps);
        Sequence_QueueMomentEvents(instance, sequence, element->m_id, fps);
    }
    if (finished) {
        SequenceInstance_SetInstancesDriven(instance, false);
        SequenceInstance_StopVoices(instance);
    }
    // Stored only now, because the head movement and the event test above need the old value.
    instance->finished = finished;
    element->m_dirtyflags = 0;
    SequenceEvalStack_Pop();
}

// An unbound method of the function as an object, or null.
KKObjectBase* MethodOf(int32_t functionId)
{
    RValue made = {};
    if (!Internal_MakeMethod(&made, functionId) || RValue_Kind(made) != KIND_OBJECT)
        return nullptr;
    return made.pObj;
}

void BindEventFunctions(CSequence* sequence)
{
    const auto* elements = sequence->eventFunctionMap.Elements();
    for (int32_t i = 0; i < sequence->eventFunctionMap.Capacity(); ++i) {
        // The key is the index into kEventMembers, so the order of that list is fixed by the data:
        // key 3 binds "event_step".
        const int32_t event = elements[i].key;
        // Keys outside the named events are ignored.
        if (elements[i].hash == 0 || event < 0 || event >= kEventMemberCount)
            continue;
        if (KKObjectBase* method = MethodOf(elements[i].value))
            sequence->AddObject(kEventMembers[event], method, kScriptMemberFlags);
    }
}

void BindMoments(CSequence* sequence)
{
    CKeyFrameStore<CMomentEventKey*>* store = sequence->momentKeyframes;
    for (int32_t i = 0; store != nullptr && i < store->count; ++i) {
        CMomentEventKey* key = Keyframe_FirstPayload(store->keyframes[i]);
        if (key == nullptr || key->eventName == nullptr)
            continue;
        int32_t id = -1;
        if (Function_Find(key->eventName, &id)) {
            // The member is first set to -1, so it exists even when no method can be made of the
            // function; otherwise the method replaces it.
            key->AddReal("event", -1.0, kScriptMemberFlags);
            if (KKObjectBase* method = MethodOf(id))
                key->AddObject("event", method, kScriptMemberFlags);
        }
        // The name is needed only for this lookup and is released whether or not a function was
        // found. The null marks the key as done, so a second run skips it.
        MemoryManager::Free(key->eventName);
        key->eventName = nullptr;
    }
}
} // namespace

void SequenceManager_Update(SequenceManager* manager, CRoom* room)
{
    if (room == nullptr)
        return;
    Sequence_ClearMessageQueue();
    Sequence_ClearMomentQueue();
    const double fps = GameSpeedTimer::GetFPS();
    // Create events run inside UpdateInstance and can change the room's elements, so the size is
    // read anew on each turn and each id is looked up again instead of holding iterators or
    // pointers.
    for (size_t i = 0; i < room->m_sequenceElements.size(); ++i) {
        CLayerElementBase* found = CLayerManager::GetElementFromID(room, room->m_sequenceElements[i]);
        if (found == nullptr || found->m_type != LAYER_ELEMENT_SEQUENCE)
            continue;
        auto* element = static_cast<CLayerSequenceElement*>(found);
        if (CSequenceInstance* instance = SequenceInstanceTable_Get(manager, element->m_instanceIndex))
            UpdateInstance(manager, room, element, instance, fps);
    }
    Sequence_DispatchMessageEvents();
    Sequence_DispatchMomentEvents();
}

bool PrepareSequences()
{
    // Every slot, so that a sequence after an empty slot is bound too.
    for (int32_t i = 0; i < g_SequenceManager.sequenceCapacity; ++i) {
        // Empty slots may lie between sequences and are skipped.
        CSequence* sequence = g_SequenceManager.sequences[i];
        if (sequence == nullptr)
            continue;
        BindEventFunctions(sequence);
        BindMoments(sequence);
    }
    return true;
}

void SequenceInstance_Pause(CSequenceInstance* instance)
{
    if (instance == nullptr || instance->paused)
        return;
    instance->paused = true;
    // The early return above ensures that voices are paused and instances released only on the
    // change to paused.
    SequenceInstance_PauseVoices(instance);
    SequenceInstance_SetInstancesDriven(instance, false);
}

void SequenceInstance_Play(CSequenceInstance* instance)
{
    if (instance == nullptr || !instance->paused)
        return;
    instance->paused = false;
    SequenceInstance_ResumeVoices(instance);
}
