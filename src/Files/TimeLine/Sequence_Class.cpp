/*
 * Builds a sequence asset and keeps what it owns reachable for the collector. The constructor
 * makes both event stores and the script members, Mark pushes the stores and top-level tracks, and
 * AddTrack and AddEventFunction fill in the rest. The name is a plain allocation, freed in the
 * destructor, while stores and tracks are left to the collector.
 */
#include "Files/TimeLine/Sequence_Class.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/Sequence_Prototypes.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr int32_t kEventFunctionBuckets = 128;
constexpr uint32_t kScriptMemberFlags = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
// Script members that scripts replace with functions.
constexpr const char* kEventMembers[] = {
    "event_create",     "event_destroy",  "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
};
} // namespace

CSequence::CSequence()
    : messageEventKeyframes(new CKeyFrameStore<CMessageEventKey*>()),
      momentKeyframes(new CKeyFrameStore<CMomentEventKey*>()), eventFunctionMap(kEventFunctionBuckets)
{
    m_objectKind = OBJECT_KIND_SEQUENCE;
    SequencePrototype_Setup(this, SequencePrototype::Sequence);
    GCWriteBarrier(this, messageEventKeyframes);
    GCWriteBarrier(this, momentKeyframes);
    for (const char* member : kEventMembers)
        AddReal(member, -1.0, kScriptMemberFlags);
}

CSequence::~CSequence()
{
    MemoryManager::Free(name);
}

bool CSequence::Mark(uint32_t* liveBitmap, int32_t bitmapBits)
{
    // When the base class returns false, nothing below this object is pushed.
    if (!KKObjectBase::Mark(liveBitmap, bitmapBits))
        return false;
    Sequence_MarkChild(messageEventKeyframes);
    Sequence_MarkChild(momentKeyframes);
    // The list is linked through prevTrack, so the walk has to start at lastTrack to reach the
    // whole of it.
    for (CSequenceBaseTrack* track = lastTrack; track != nullptr; track = track->prevTrack)
        Sequence_MarkChild(track);
    return true;
}

void CSequence::AddTrack(CSequenceBaseTrack* track)
{
    if (track != nullptr)
        Sequence_AppendTrack(this, &lastTrack, &firstTrack, track);
}

void CSequence::AddEventFunction(int32_t key, const char* functionName)
{
    int32_t id = -1;
    // Key -1 stands for no key, and a name that matches no function is dropped without an error.
    if (key == -1 || functionName == nullptr || !Function_Find(functionName, &id))
        return;
    eventFunctionMap.Insert(key, id);
}
