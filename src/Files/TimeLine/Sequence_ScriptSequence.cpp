// The script properties of a sequence asset: its settings, its two event stores and its tracks.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
CSequence* SequenceOf(KKObjectBase* self)
{
    // The kind is tested before the cast because the accessors receive a base pointer. Null and
    // objects of other kinds both give null, which the callers treat as nothing to do.
    return self != nullptr && self->m_objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(self) : nullptr;
}

// Getter and setter bodies see the sequence, the value (setters) and the index.
using SequenceGetter = void (*)(CSequence& sequence, RValue* result, const ScriptIndex& index);
using SequenceSetter = void (*)(CSequence& sequence, const RValue& value, const ScriptIndex& index);

template <SequenceGetter Get>
void Getter(KKObjectBase* self, KKObjectBase*, RValue* result, int32_t argc, RValue** args)
{
    // With another kind of object the getter body is not run and the result stays as the caller
    // left it.
    if (CSequence* sequence = SequenceOf(self))
        Get(*sequence, result, ScriptAccess_GetterIndex(argc, args));
}

template <SequenceSetter Set> void Setter(KKObjectBase* self, KKObjectBase*, RValue*, int32_t argc, RValue** args)
{
    CSequence* sequence = SequenceOf(self);
    const RValue* value = ScriptAccess_SetterValue(argc, args);
    // The body runs only with both a sequence and a value, so the setters below can take
    // references and skip null tests.
    if (sequence != nullptr && value != nullptr)
        Set(*sequence, *value, ScriptAccess_SetterIndex(argc, args));
}

// A plain number field read as a real; an index is refused.
template <auto Field> void GetNumber(CSequence& s, RValue* result, const ScriptIndex& index)
{
    // The cast to double lets one template serve the integer and the float fields alike.
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, static_cast<double>(s.*Field));
}

void GetName(CSequence& s, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        KKSetString(result, s.name != nullptr ? s.name : "");
}

void SetName(CSequence& s, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    const char* text = KKGetString(&value, 0);
    // A null text is stored as an empty string. The copy is made before the old name is freed, so
    // the new text may even come from the old one.
    char* copy = KKStrDup(text != nullptr ? text : "");
    MemoryManager::Free(s.name);
    s.name = copy;
    s.MarkChanged();
}

// An int field with a range of 0 .. last; other values are reported and leave it.
template <int32_t CSequence::*Field, int32_t Last>
void SetBounded(CSequence& s, const RValue& value, const ScriptIndex& index, const char* property)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    const int32_t mode = RValue_ToInt32(&value);
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and is above any
    // small Last. With Last at 2, the values 0, 1 and 2 pass.
    if (static_cast<uint32_t>(mode) > static_cast<uint32_t>(Last)) {
        // The format asks for %f, so the integer must be passed as a double.
        DebugConsole.Output("Trying to set %s property of sequence to out-of-bounds value %f\n", property,
                            static_cast<double>(mode));
        return;
    }
    s.*Field = mode;
    s.MarkChanged();
}

void SetLoopmode(CSequence& s, const RValue& value, const ScriptIndex& index)
{
    // Three modes, 0 to 2, are accepted; the name is passed along for the message.
    SetBounded<&CSequence::loopmode, 2>(s, value, index, "loopmode");
}

void SetPlaybackSpeedType(CSequence& s, const RValue& value, const ScriptIndex& index)
{
    SetBounded<&CSequence::playbackSpeedType, 1>(s, value, index, "playbackSpeedType");
}

// A float field; NonNegative turns negative values into 0.
template <float CSequence::*Field, bool NonNegative>
void SetFloat(CSequence& s, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The value is narrowed to float before the sign test. With NonNegative set, -0.5 is stored as
    // 0 without a message, unlike the out-of-range modes above, which are refused.
    float number = static_cast<float>(RValue_ToReal(&value));
    if (NonNegative && number < 0.0f)
        number = 0.0f;
    s.*Field = number;
    s.MarkChanged();
}

// The keyframes of one of the two event stores.
template <auto Store> void GetKeyframes(CSequence& s, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_GetKeyframes(s.*Store, result, index);
}

// The member pointer chooses the store, so message events and moments share this code.
template <auto Store> void SetKeyframes(CSequence& s, const RValue& value, const ScriptIndex& index)
{
    ScriptAccess_SetKeyframes(s.*Store, value, index, "Sequence data is corrupted");
    s.MarkChanged();
}

// The top-level tracks from the last appended to the first.
void GetTracks(CSequence& s, RValue* result, const ScriptIndex& index)
{
    // The vector only borrows the track pointers for the call. Tracks appended as A, B, C come out
    // as C, B, A, and a sequence without tracks passes a count of 0.
    std::vector<KKObjectBase*> tracks;
    for (CSequenceBaseTrack* track = s.lastTrack; track != nullptr; track = track->prevTrack)
        tracks.push_back(track);
    ScriptAccess_SetObjects(result, tracks.data(), static_cast<int32_t>(tracks.size()), index);
}

void SetTracks(CSequence& s, const RValue& value, const ScriptIndex& index)
{
    // The parent is null because these tracks sit at the top level. The sequence is marked as
    // changed only if the whole array was accepted.
    if (ScriptAccess_AssignTrackList(&s, &s.lastTrack, &s.firstTrack, nullptr, value, index))
        s.MarkChanged();
}
} // namespace

// length and volume raise negative numbers to 0, while playbackSpeed and the two origins keep
// them. The getters need no such distinction and share GetNumber.
const NativePropertyEntry g_SequenceProperties[SEQUENCE_PROPERTY_COUNT] = {
    {"name", Getter<GetName>, Setter<SetName>},
    {"loopmode", Getter<GetNumber<&CSequence::loopmode>>, Setter<SetLoopmode>},
    {"playbackSpeed", Getter<GetNumber<&CSequence::playbackSpeed>>, Setter<SetFloat<&CSequence::playbackSpeed, false>>},
    {"playbackSpeedType", Getter<GetNumber<&CSequence::playbackSpeedType>>, Setter<SetPlaybackSpeedType>},
    {"length", Getter<GetNumber<&CSequence::length>>, Setter<SetFloat<&CSequence::length, true>>},
    {"xorigin", Getter<GetNumber<&CSequence::xorigin>>, Setter<SetFloat<&CSequence::xorigin, false>>},
    {"yorigin", Getter<GetNumber<&CSequence::yorigin>>, Setter<SetFloat<&CSequence::yorigin, false>>},
    {"volume", Getter<GetNumber<&CSequence::volume>>, Setter<SetFloat<&CSequence::volume, true>>},
    {"messageEventKeyframes", Getter<GetKeyframes<&CSequence::messageEventKeyframes>>,
     Setter<SetKeyframes<&CSequence::messageEventKeyframes>>},
    {"momentKeyframes", Getter<GetKeyframes<&CSequence::momentKeyframes>>,
     Setter<SetKeyframes<&CSequence::momentKeyframes>>},
    {"tracks", Getter<GetTracks>, Setter<SetTracks>},
};
