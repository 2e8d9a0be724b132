// The script properties of tracks (every kind, with the parameter and clip-mask kinds' own), of the
// keyframe store's "keyframes" member and of keyframes.

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_NativeStruct.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/TimeLine/Sequence_ParameterTrack.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_ScriptProperties.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <vector>

namespace {
using Track = CSequenceBaseTrack;

// These bind the bodies below to the base track class, which lets the same rows serve the
// parameter and clip-mask tracks too.
template <auto Get> constexpr PropertyAccessor TrackGetter = ScriptGetter<Track, Get>;
template <auto Set> constexpr PropertyAccessor TrackSetter = ScriptSetter<Track, Set>;

void GetType(Track& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, t.type);
}

void GetName(Track& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        KKSetString(result, t.name != nullptr ? t.name : "");
}

void SetName(Track& t, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The copy is made before the old name is freed, and the track owns the result.
    char* copy = ScriptAccess_TextCopy(value);
    MemoryManager::Free(t.name);
    t.name = copy;
    // This call takes no argument, so the new name must already be in the track when it runs.
    t.SetBuiltinParameterFromName();
    t.MarkChanged();
}

void GetSubType(Track& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, t.subType);
}

void GetTraits(Track& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetInt32(result, t.traits);
}

void SetTraits(Track& t, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    t.traits = RValue_ToInt32(&value);
    t.MarkChanged();
}

void GetTracks(Track& t, RValue* result, const ScriptIndex& index)
{
    std::vector<KKObjectBase*> tracks;
    // The walk goes backwards from the last sub-track and stays on one level; deeper tracks are
    // reached through the "tracks" property of each sub-track.
    for (Track* sub = t.lastSubTrack; sub != nullptr; sub = sub->prevTrack)
        tracks.push_back(sub);
    ScriptAccess_SetObjects(result, tracks.data(), static_cast<int32_t>(tracks.size()), index);
}

void SetTracks(Track& t, const RValue& value, const ScriptIndex& index)
{
    // The track is passed twice, as the owner of the list and as the parent. The parent is what
    // turns on the check against loops and gives the new sub-tracks their parentTrack.
    if (ScriptAccess_AssignTrackList(&t, &t.lastSubTrack, &t.firstSubTrack, &t, value, index))
        t.MarkChanged();
}

// The state is asked through a member function and not read from a field, so one body serves both
// "visible" and "enabled".
template <bool (Track::*Is)() const> void GetTagState(Track& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, (t.*Is)() ? 1.0 : 0.0);
}

template <void (Track::*Make)(bool)> void SetTagState(Track& t, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    (t.*Make)(RValue_ToBool(&value));
    t.MarkChanged();
}

void GetLinked(Track& t, RValue* result, const ScriptIndex& index)
{
    // The answer is derived from the linked track itself, so there is no separate flag that could
    // disagree with "linkedTrack".
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, t.GetLinkedTrack() != nullptr ? 1.0 : 0.0);
}

void GetLinkedTrack(Track& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetObject(result, t.GetLinkedTrack());
}

void GetKeyframes(Track& t, RValue* result, const ScriptIndex& index)
{
    ScriptAccess_GetKeyframes(t.GetEffectiveKeyframeStore(), result, index);
}

void SetKeyframes(Track& t, const RValue& value, const ScriptIndex& index)
{
    if (index.given) {
        KKError("Can't currently set an individual element of the keyframes property");
        return;
    }
    // The write goes to the same store that GetKeyframes reads, which the track chooses and which
    // can be null.
    IKeyframeStore* store = t.GetEffectiveKeyframeStore();
    if (store == nullptr) {
        KKError("Track data is corrupted");
        return;
    }
    ScriptAccess_SetKeyframes(store, value, index, "Track data is corrupted");
}

void GetInterpolation(CSequenceParameterTrack& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, t.interpolation);
}

void SetInterpolation(CSequenceParameterTrack& t, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    const int32_t mode = RValue_ToInt32(&value);
    // Only 0 and 1 are accepted; any other number is reported and the old mode stays.
    if (mode != 0 && mode != 1) {
        DebugConsole.Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                            static_cast<double>(mode));
        return;
    }
    t.interpolation = mode;
    t.MarkChanged();
}

template <Track* CSequenceClipMaskTrack::*Slot>
void GetClipTrack(CSequenceClipMaskTrack& t, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetObject(result, t.*Slot);
}

// The mask slot takes a clip-mask mask track, the subject slot a clip-mask subject track.
template <Track* CSequenceClipMaskTrack::*Slot, int32_t Type>
void SetClipTrack(CSequenceClipMaskTrack& t, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    Track* given = nullptr;
    // Two checks are needed: the object kind shows that the cast to a track is valid, and only
    // then can the track's type be compared with the one the slot takes.
    if (RValue_Kind(value) == KIND_OBJECT && value.pObj != nullptr &&
        value.pObj->m_objectKind == OBJECT_KIND_SEQUENCE_TRACK)
        given = static_cast<Track*>(value.pObj);
    // A null or non-track value is refused here as well, so a script can replace the track in a
    // slot but cannot empty it.
    if (given == nullptr || given->type != Type) {
        KKError("Attempting to set %s track to an invalid value",
                Type == SEQUENCE_TRACK_CLIPMASK_MASK ? "mask" : "subject");
        return;
    }
    t.*Slot = given;
    // The slot holds a direct pointer to a collected object, so the barrier must follow the store.
    GCWriteBarrier(&t, given);
    t.MarkChanged();
}

// The common rows are a macro because an array initialiser cannot take in the contents of another
// array. It expands to ten rows without a trailing comma, so further rows can follow it. The four
// null setters make type, subType, linked and linkedTrack read-only.
#define TRACK_PROPERTIES                                                                                               \
    {"type", TrackGetter<GetType>, nullptr}, {"name", TrackGetter<GetName>, TrackSetter<SetName>},                     \
        {"subType", TrackGetter<GetSubType>, nullptr}, {"traits", TrackGetter<GetTraits>, TrackSetter<SetTraits>},     \
        {"tracks", TrackGetter<GetTracks>, TrackSetter<SetTracks>},                                                    \
        {"visible", TrackGetter<GetTagState<&Track::IsVisible>>, TrackSetter<SetTagState<&Track::SetVisible>>},        \
        {"enabled", TrackGetter<GetTagState<&Track::IsEnabled>>, TrackSetter<SetTagState<&Track::SetEnabled>>},        \
        {"linked", TrackGetter<GetLinked>, nullptr}, {"linkedTrack", TrackGetter<GetLinkedTrack>, nullptr},            \
    {                                                                                                                  \
        "keyframes", TrackGetter<GetKeyframes>, TrackSetter<SetKeyframes>                                              \
    }

// The keyframe store's own "keyframes" member, bound to the store.
void GetStoreKeyframes(IKeyframeStore& store, RValue* result, const ScriptIndex& index)
{
    // Here the accessor receives the store itself, so no track has to be asked for it.
    ScriptAccess_GetKeyframes(&store, result, index);
}

void SetStoreKeyframes(IKeyframeStore& store, const RValue& value, const ScriptIndex& index)
{
    ScriptAccess_SetKeyframes(&store, value, index, "Track data is corrupted");
}

using Frame = CKeyframeBase;

template <float Frame::*Field> void GetFrameNumber(Frame& k, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, k.*Field);
}

template <float Frame::*Field> void SetFrameNumber(Frame& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    // The number is narrowed to float and stored without a range check, for "frame" and "length"
    // alike.
    k.*Field = static_cast<float>(RValue_ToReal(&value));
    k.MarkChanged();
}

template <bool Frame::*Field> void GetFrameFlag(Frame& k, RValue* result, const ScriptIndex& index)
{
    if (ScriptAccess_Unindexed(index))
        ScriptAccess_SetReal(result, k.*Field ? 1.0 : 0.0);
}

template <bool Frame::*Field> void SetFrameFlag(Frame& k, const RValue& value, const ScriptIndex& index)
{
    if (!ScriptAccess_Unindexed(index))
        return;
    k.*Field = RValue_ToBool(&value);
    k.MarkChanged();
}

// The keyframe's keys, sorted by channel.
std::vector<KKObjectBase*> SortedChannels(Frame& k)
{
    std::vector<CTrackKeyBase*> keys;
    // The visitor is a lambda without captures, so it can be passed as a plain function; the
    // vector travels through the context pointer instead.
    k.VisitChannels(
        [](CTrackKeyBase* key, void* context) { static_cast<std::vector<CTrackKeyBase*>*>(context)->push_back(key); },
        &keys);
    // The sort is stable, so keys with the same channel keep the order in which they were visited.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->channel < b->channel; });
    // Building the vector from the iterator range converts each key pointer to the base type; a
    // vector of keys cannot be returned as a vector of objects directly.
    return {keys.begin(), keys.end()};
}

void GetChannels(Frame& k, RValue* result, const ScriptIndex& index)
{
    // Sorting gives the indices a meaning: keys visited with channels 2, 0, 1 are read as 0, 1, 2.
    // The index is a position in that order, not a channel number, so with channels 0 and 5 the
    // key of channel 5 is at index 1.
    const std::vector<KKObjectBase*> keys = SortedChannels(k);
    ScriptAccess_SetObjects(result, keys.data(), static_cast<int32_t>(keys.size()), index);
}

// The keys must be of the keyframe's payload kind, which the evaluation reads them as.
void SetChannels(Frame& k, const RValue& value, const ScriptIndex& index)
{
    RefDynamicArrayOfRValue* array = ScriptAccess_WholeArray(value, index, "channels");
    if (array == nullptr)
        return;
    const int32_t count = array->GetLength();
    std::vector<CTrackKeyBase*> keys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* key = static_cast<CTrackKeyBase*>(ScriptAccess_ObjectOfKind(array, i, OBJECT_KIND_SEQUENCE_KEY));
        // The null test must come first, since TakesKey is given the key. The message is the same
        // for an entry that is no key and for a key of the wrong kind.
        if (key == nullptr || !k.TakesKey(key)) {
            KKError("Entry %d in array passed to channels property is not an keyframe channel", i);
            return;
        }
        keys[size_t(i)] = key;
    }
    // Reached only when every entry has passed, so a refused array leaves the keyframe's old keys
    // in place. An empty array arrives here with a count of 0.
    k.ReplaceChannels(keys.data(), count);
}
} // namespace

// Replaces a whole track list in two phases. The array is first checked in full without touching
// anything, then the old list is taken apart and the new one is linked. It returns true only if
// the list was replaced, which the callers use to decide whether to mark their object as changed.
// A null parent stands for the top level of a sequence.
bool ScriptAccess_AssignTrackList(KKObjectBase* owner, CSequenceBaseTrack** last, CSequenceBaseTrack** first,
                                  CSequenceBaseTrack* parent, const RValue& value, const ScriptIndex& index)
{
    RefDynamicArrayOfRValue* array = ScriptAccess_WholeArray(value, index, "tracks");
    if (array == nullptr)
        return false;
    const int32_t count = array->GetLength();
    // Holds the accepted tracks in array order, and is also what the search for repeats looks
    // through.
    std::vector<Track*> taken;
    for (int32_t i = 0; i < count; ++i) {
        auto* track = static_cast<Track*>(ScriptAccess_ObjectOfKind(array, i, OBJECT_KIND_SEQUENCE_TRACK));
        if (track == nullptr) {
            KKError("Entry %d in array passed to tracks property is not a track", i);
            return false;
        }
        // Linking a track after itself, or below itself, would close the list or the tree into a
        // loop.
        if (std::find(taken.begin(), taken.end(), track) != taken.end()) {
            KKError("Entry %d in array passed to tracks property repeats an earlier track", i);
            return false;
        }
        // The walk starts at the parent itself and climbs to the top. If track B lies under A,
        // then giving B an array with B or A in it is refused, at the first or the second step.
        for (const Track* above = parent; above != nullptr; above = above->parentTrack) {
            if (above == track) {
                KKError("Entry %d in array passed to tracks property holds the track it is given to", i);
                return false;
            }
        }
        taken.push_back(track);
    }
    for (Track* old = *last; old != nullptr;) {
        // The previous track is saved before the links are cleared, otherwise the walk would end
        // after one step. The clearing matters for tracks that are in both the old and the new
        // list, which would otherwise be linked again with their old neighbours still set.
        Track* previous = old->prevTrack;
        old->prevTrack = nullptr;
        old->nextTrack = nullptr;
        old = previous;
    }
    *last = nullptr;
    *first = nullptr;
    for (Track* track : taken) {
        // With both ends set to null above, the first call starts from an empty list and the
        // others follow in array order. An empty array leaves the list empty and still counts as
        // success.
        Sequence_AppendTrack(owner, last, first, track);
        if (parent != nullptr)
            track->parentTrack = parent;
    }
    return true;
}

void ScriptAccess_AddStoreMember(IKeyframeStore* store)
{
    // The value starts out zeroed and undefined, so CreatePropertyObject does not find leftover
    // contents in it.
    RValue member{};
    member.kind = KIND_UNDEFINED;
    // The property object is bound to this store, so reading or writing the member "keyframes"
    // runs the two store accessors above.
    CreatePropertyObject(&member, store, ScriptGetter<IKeyframeStore, GetStoreKeyframes>,
                         ScriptSetter<IKeyframeStore, SetStoreKeyframes>);
    store->Add("keyframes", &member, 0);
    // The local value is released last, because Add reads it through the pointer.
    RValue_Free(&member);
}

const NativePropertyEntry g_TrackProperties[TRACK_PROPERTY_COUNT] = {TRACK_PROPERTIES};

const NativePropertyEntry g_ParameterTrackProperties[PARAMETER_TRACK_PROPERTY_COUNT] = {
    TRACK_PROPERTIES,
    {"interpolation", ScriptGetter<CSequenceParameterTrack, GetInterpolation>,
     ScriptSetter<CSequenceParameterTrack, SetInterpolation>},
};

// Each slot is paired with the track type it accepts, and the pairing exists only in these
// template arguments. The getter needs just the slot, since it reads back whatever the setter let
// in.
const NativePropertyEntry g_ClipMaskTrackProperties[CLIPMASK_TRACK_PROPERTY_COUNT] = {
    TRACK_PROPERTIES,
    {"mask", ScriptGetter<CSequenceClipMaskTrack, GetClipTrack<&CSequenceClipMaskTrack::mask>>,
     ScriptSetter<CSequenceClipMaskTrack, SetClipTrack<&CSequenceClipMaskTrack::mask, SEQUENCE_TRACK_CLIPMASK_MASK>>},
    {"subject", ScriptGetter<CSequenceClipMaskTrack, GetClipTrack<&CSequenceClipMaskTrack::subject>>,
     ScriptSetter<CSequenceClipMaskTrack,
                  SetClipTrack<&CSequenceClipMaskTrack::subject, SEQUENCE_TRACK_CLIPMASK_SUBJECT>>},
};

// These rows describe the keyframe itself, its timing and flags; the values it carries are in the
// keys behind "channels".
const NativePropertyEntry g_KeyframeProperties[KEYFRAME_PROPERTY_COUNT] = {
    {"frame", ScriptGetter<Frame, GetFrameNumber<&Frame::frame>>, ScriptSetter<Frame, SetFrameNumber<&Frame::frame>>},
    {"length", ScriptGetter<Frame, GetFrameNumber<&Frame::length>>,
     ScriptSetter<Frame, SetFrameNumber<&Frame::length>>},
    {"stretch", ScriptGetter<Frame, GetFrameFlag<&Frame::stretch>>, ScriptSetter<Frame, SetFrameFlag<&Frame::stretch>>},
    {"disabled", ScriptGetter<Frame, GetFrameFlag<&Frame::disabled>>,
     ScriptSetter<Frame, SetFrameFlag<&Frame::disabled>>},
    {"channels", ScriptGetter<Frame, GetChannels>, ScriptSetter<Frame, SetChannels>},
};
