#include "Files/TimeLine/Sequence_Events.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_ScriptRef.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventPass.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_Keyframe.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/Object/Object_Event.h"

#include <vector>

namespace {
constexpr int32_t kAsyncSystemEvent = 75;
constexpr int32_t kBroadcastMessageEvent = 76;
constexpr int32_t kAnySubtype = -1;

using MessageKeyframe = Keyframe<CMessageEventKey*>;
using MomentKeyframe = Keyframe<CMomentEventKey*>;

struct MessageQueueEntry {
    MessageKeyframe* keyframe;
    int32_t elementId;
};
struct MomentQueueEntry {
    MomentKeyframe* keyframe;
    CSequenceInstance* instance;
};
static_assert(sizeof(MessageQueueEntry) == 16 && sizeof(MomentQueueEntry) == 16, "queue entries are 16 bytes");

// Entries point at keyframes owned by their sequences; they stay valid until the queue is emptied.
std::vector<MessageQueueEntry> s_messageQueue;
std::vector<MomentQueueEntry> s_momentQueue;
std::vector<MessageQueueEntry> s_spriteMessageQueue;

// The sequence member each event runs, and who may run it.
struct SequenceEventMember {
    int32_t type;
    int32_t subtype; // kAnySubtype: every subtype
    const char* name;
    bool forInstances; // SequenceInstance_RunEvent
    bool forElements;  // SequenceElement_RunEvent
};
constexpr SequenceEventMember kEventMembers[] = {
    {EVENT_CREATE, kAnySubtype, "event_create", false, true},
    {EVENT_DESTROY, kAnySubtype, "event_destroy", false, true},
    {EVENT_CLEANUP, kAnySubtype, "event_clean_up", false, true},
    {EVENT_STEP, 0, "event_step", true, true},
    {EVENT_STEP, 1, "event_step_begin", true, true},
    {EVENT_STEP, 2, "event_step_end", true, true},
    {EVENT_OTHER, kAsyncSystemEvent, "event_async_system", true, false},
    {EVENT_OTHER, kBroadcastMessageEvent, "event_broadcast_message", true, false},
};

const char* EventMemberName(int32_t type, int32_t subtype, bool forInstances)
{
    for (const SequenceEventMember& member : kEventMembers)
        if (member.type == type && (member.subtype == kAnySubtype || member.subtype == subtype))
            return (forInstances ? member.forInstances : member.forElements) ? member.name : nullptr;
    return nullptr;
}

// Calls the holder's member when it holds a method, unbound, with the sequence instance as self.
void CallSequenceMember(KKObjectBase* holder, const char* name, CSequenceInstance* self)
{
    const RValue* member = holder->FindProperty(name);
    if (member == nullptr || RValue_Kind(*member) != KIND_OBJECT || member->pObj == nullptr ||
        member->pObj->m_objectKind != OBJECT_KIND_METHOD)
        return;
    auto* method = static_cast<CScriptRef*>(member->pObj);
    RValue_Free(&method->m_boundSelf);
    method->m_boundSelf.v64 = 0;
    method->m_boundSelf.flags = 0;
    method->m_boundSelf.kind = KIND_UNSET;
    // The method may replace the member while it runs.
    const RValue callee = *member;
    RValue result{};
    result.kind = KIND_UNSET;
    JS_CallMethodValue(self, &result, &callee, 0, nullptr);
    RValue_Free(&result);
}

// The keyframes a head movement crossed, each handed to `append`, range by range as the search
// reports them, both ends of a range included.
template <typename Key, typename Append>
void QueueCrossedKeyframes(CKeyFrameStore<Key*>* store, const CSequence* sequence, float rate, float direction,
                           float from, float to, bool wrapped, Append append)
{
    if (rate < 0.0f) {
        rate = -rate;
        direction = -direction;
    }
    int32_t first[2];
    int32_t last[2];
    // The store takes the head's movement per update as 1 / its rate argument.
    if (!store->FindKeyframesInRange(sequence->loopmode, 1.0f / rate, sequence->length, from, to, direction, first,
                                     last, true, wrapped))
        return;
    for (int32_t range = 0; range < 2; ++range) {
        if (first[range] == -1)
            continue;
        const int32_t step = first[range] <= last[range] ? 1 : -1;
        for (int32_t k = first[range];; k += step) {
            if (k >= 0 && k < store->count)
                append(store->keyframes[k]);
            if (k == last[range])
                break;
        }
    }
}

// The playback rate in frames per update.
float FramesPerUpdate(const CSequence* sequence, double fps)
{
    float rate = sequence->playbackSpeed;
    if (sequence->playbackSpeedType == 0)
        rate = static_cast<float>(static_cast<double>(rate) / fps);
    return rate;
}

template <typename Key> bool HasKeyframes(CKeyFrameStore<Key*>* store)
{
    return store != nullptr && store->GetKeyframeCount() > 0;
}

template <typename Key, typename Append>
void QueueInstanceKeyframes(CSequenceInstance* instance, CSequence* sequence, CKeyFrameStore<Key*>* store, double fps,
                            Append append)
{
    if (!HasKeyframes(store))
        return;
    // A head that stood still crossed nothing (without this, a ping-pong store would take a
    // standing head for a bounce and report every key behind it, every step).
    if (!instance->wrapped && instance->previousHeadPosition == instance->headPosition)
        return;
    float rate = FramesPerUpdate(sequence, fps);
    if (instance->speedScale != 0.0f)
        rate *= instance->speedScale;
    QueueCrossedKeyframes(store, sequence, rate, instance->headDirection, instance->previousHeadPosition,
                          instance->headPosition, instance->wrapped, append);
}

// Sets the map as event_data for the broadcast; deletes it afterwards, also when a script error
// leaves the broadcast.
class BroadcastMap {
public:
    explicit BroadcastMap(int32_t map) : m_map(map) { g_EventDataMap = map; }
    ~BroadcastMap()
    {
        if (m_map >= 0) {
            DsMutexLock lock;
            DestroyDsMap(m_map);
        }
        g_EventDataMap = -1;
    }
    BroadcastMap(const BroadcastMap&) = delete;
    BroadcastMap& operator=(const BroadcastMap&) = delete;

private:
    int32_t m_map;
};

void Broadcast(const char* eventType, int32_t elementId, const char* message)
{
    BroadcastMap map(CreateDsMap(3, "event_type", 0.0, eventType, "element_id", static_cast<double>(elementId), nullptr,
                                 "message", 0.0, message != nullptr ? message : ""));
    SequenceInstance_RunEvent(&g_SequenceManager, Run_CurrentRoom, EVENT_OTHER, kBroadcastMessageEvent);
    // Every instance of the objects that handle Other 76, except those made by a handler of this
    // very message.
    const int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_OTHER, kBroadcastMessageEvent, stamp, [](CInstance* instance) {
        PerformInstanceEvent(instance, instance, EVENT_OTHER, kBroadcastMessageEvent);
    });
}

void DispatchMessages(const std::vector<MessageQueueEntry>& queue, const char* eventType)
{
    // Entries are read by index, so the queue may grow while handlers run.
    for (size_t i = 0; i < queue.size(); ++i) {
        const MessageQueueEntry entry = queue[i];
        if (entry.keyframe == nullptr)
            continue;
        const CMessageEventKey* key = Keyframe_FirstPayload(entry.keyframe);
        if (key == nullptr)
            continue;
        // A handler may change the key's strings: count and array are read anew for each string.
        for (int32_t s = 0; s < key->eventCount && key->events != nullptr; ++s)
            Broadcast(eventType, entry.elementId, key->events[s]);
    }
}
} // namespace

void Sequence_QueueMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId, double fps)
{
    if (instance == nullptr || sequence == nullptr)
        return;
    QueueInstanceKeyframes(instance, sequence, sequence->messageEventKeyframes, fps, [&](MessageKeyframe* keyframe) {
        s_messageQueue.push_back({keyframe, elementId});
    });
}

void Sequence_QueueMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t, double fps)
{
    if (instance == nullptr || sequence == nullptr)
        return;
    QueueInstanceKeyframes(instance, sequence, sequence->momentKeyframes, fps, [&](MomentKeyframe* keyframe) {
        s_momentQueue.push_back({keyframe, instance});
    });
}

void SpriteSequence_QueueMessages(CSequence* spriteSequence, int32_t elementId, double fps, float speedMultiplier,
                                  float direction, float previousPosition, float position)
{
    if (spriteSequence == nullptr || !HasKeyframes(spriteSequence->messageEventKeyframes))
        return;
    if (previousPosition == position)
        return;
    float rate = FramesPerUpdate(spriteSequence, fps);
    if (speedMultiplier != 0.0f)
        rate *= speedMultiplier;
    QueueCrossedKeyframes(spriteSequence->messageEventKeyframes, spriteSequence, rate, direction, previousPosition,
                          position, false, [&](MessageKeyframe* keyframe) {
                              s_spriteMessageQueue.push_back({keyframe, elementId});
                          });
}

void Sequence_DispatchMessageEvents()
{
    DispatchMessages(s_messageQueue, "sequence event");
}

void Sequence_DispatchSpriteEvents()
{
    DispatchMessages(s_spriteMessageQueue, "sprite event");
}

void Sequence_DispatchMomentEvents()
{
    for (size_t i = 0; i < s_momentQueue.size(); ++i) {
        const MomentQueueEntry entry = s_momentQueue[i];
        if (entry.keyframe == nullptr || entry.instance == nullptr)
            continue;
        if (CMomentEventKey* key = Keyframe_FirstPayload(entry.keyframe))
            CallSequenceMember(key, "event", entry.instance);
    }
}

void Sequence_ClearQueuedMessages()
{
    s_spriteMessageQueue.clear();
}

void Sequence_ClearMessageQueue()
{
    s_messageQueue.clear();
}

void Sequence_ClearMomentQueue()
{
    s_momentQueue.clear();
}

void SequenceInstance_RunEvent(SequenceManager* manager, CRoom* room, int32_t type, int32_t subtype)
{
    if (manager == nullptr || room == nullptr)
        return;
    const char* name = EventMemberName(type, subtype, true);
    if (name == nullptr)
        return;
    // A member may start or remove sequence elements: walk the list as it was.
    const std::vector<int32_t> elementIds = room->m_sequenceElements;
    for (int32_t id : elementIds) {
        const CLayerElementBase* element = CLayerManager::GetElementFromID(room, id);
        if (element == nullptr || element->m_type != LAYER_ELEMENT_SEQUENCE)
            continue;
        CSequenceInstance* instance =
            SequenceInstanceTable_Get(manager, static_cast<const CLayerSequenceElement*>(element)->m_instanceIndex);
        if (instance == nullptr || instance->paused || instance->finished)
            continue;
        if (CSequence* sequence = SequenceManager_Get(manager, instance->sequence))
            CallSequenceMember(sequence, name, instance);
    }
}

void SequenceElement_RunEvent(SequenceManager* manager, CSequenceInstance* instance, int32_t type, int32_t subtype)
{
    if (manager == nullptr || instance == nullptr)
        return;
    const char* name = EventMemberName(type, subtype, false);
    if (name == nullptr)
        return;
    if (CSequence* sequence = SequenceManager_Get(manager, instance->sequence))
        CallSequenceMember(sequence, name, instance);
}

void Sequence_RunAsyncEvent(int32_t subtype)
{
    SequenceInstance_RunEvent(&g_SequenceManager, Run_CurrentRoom, EVENT_OTHER, subtype);
}
