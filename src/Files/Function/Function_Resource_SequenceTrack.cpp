// The track built-ins that read a track's keyframes and curves: one keyframe as a ds_map, and the
// ids of the track's own curves.

#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Function/Function_Resource_Sequence.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/TimeLine/AnimCurve_Class.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Track.h"

namespace {
// Answers script questions about a track's keyframes and curves. F_SequenceTrackGetKeyframe checks
// the index and the track, then TrackKeyframeMap uses the track's type to choose a key class for
// KeyframeMap. That template builds a ds_map with the common entries, and overload resolution on
// the payload picks the AddKindKeys that adds the entries of that kind. A new kind therefore needs
// both an AddKindKeys overload and a case in the switch. F_SequenceTrackGetAnimCurves stands apart
// and lists the curves the track owns.
void AddKindKeys(int32_t map, const CGraphicTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddDouble(map, "sprite_index", key.spriteIndex);
}
void AddKindKeys(int32_t map, const CAudioTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddDouble(map, "sound_index", key.soundIndex);
    DsMapAddDouble(map, "emitter_index", key.emitterIndex);
    DsMapAddDouble(map, "mode", key.playbackMode);
}
// A key's curve lives in one of two places: embedded curves are searched among the track's own,
// the others in the global curve table. This is why the overloads receive the track. With no curve
// found, curve_index is -1 and value is still given.
void AddKindKeys(int32_t map, const CRealTrackKey& key, const CSequenceBaseTrack& track)
{
    const CAnimCurve* curve = key.curveEmbedded ? track.FindOwnedCurve(key.curveIndex)
                                                : AnimCurveManager_Get(&g_AnimCurveManager, key.curveIndex);
    DsMapAddDouble(map, "value", key.value);
    DsMapAddDouble(map, "curve_index", curve != nullptr ? curve->index : -1);
}
void AddKindKeys(int32_t map, const CColorTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddDouble(map, "value", key.value);
}
void AddKindKeys(int32_t map, const CBoolTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddDouble(map, "value", key.value ? 1.0 : 0.0);
}
void AddKindKeys(int32_t map, const CStringTrackKey& key, const CSequenceBaseTrack&)
{
    // A null string is stored as an empty one, so the entry exists for each string key.
    DsMapAddString(map, "value", key.value != nullptr ? key.value : "");
}
void AddKindKeys(int32_t map, const CSequenceTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddDouble(map, "sequence_index", key.sequence);
}
void AddKindKeys(int32_t map, const CInstanceTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddDouble(map, "object_index", key.objectIndex);
}
void AddKindKeys(int32_t map, const CTextTrackKey& key, const CSequenceBaseTrack&)
{
    DsMapAddString(map, "text", key.text != nullptr ? key.text : "");
    DsMapAddDouble(map, "wrap", key.wrap ? 1.0 : 0.0);
    // Both alignments share one number: the low byte is horizontal and the next byte vertical. For
    // 0x0201 this gives alignmentV 2 and alignmentH 1.
    DsMapAddDouble(map, "alignmentV", (key.alignment >> 8) & 0xFFu);
    DsMapAddDouble(map, "alignmentH", key.alignment & 0xFFu);
    DsMapAddDouble(map, "font_index", key.fontIndex);
}

// The keyframe as a new map, its kind's keys read from its first channel (left out when it has
// none); -1 when the store is not of the kind or holds no keyframe there.
template <typename Key> int32_t KeyframeMap(IKeyframeStore* store, int32_t at, const CSequenceBaseTrack& track)
{
    // The cast confirms that the store really holds this key class. Only the upper bound is tested
    // here; the caller has already refused a negative index.
    auto* typed = dynamic_cast<CKeyFrameStore<Key*>*>(store);
    if (typed == nullptr || at >= typed->count || typed->keyframes[at] == nullptr)
        return -1;
    const Keyframe<Key*>* keyframe = typed->keyframes[at];
    // Each of the four entries is a key, a number and a text slot, and the text is null because
    // the values are numbers.
    const int32_t map =
        CreateDsMap(4, "key", static_cast<double>(keyframe->frame), nullptr, "length",
                    static_cast<double>(keyframe->length), nullptr, "stretch", keyframe->stretch ? 1.0 : 0.0, nullptr,
                    "disabled", keyframe->disabled ? 1.0 : 0.0, nullptr);
    if (map < 0)
        return -1;
    // Without a payload the map is still returned, holding just the four common entries.
    if (const Key* payload = Keyframe_FirstPayload(keyframe))
        AddKindKeys(map, *payload, track);
    return map;
}

// The switch turns the run-time type into a compile-time key class. Types without a case, sprite
// frames among them, answer -1 even when the track has keyframes.
int32_t TrackKeyframeMap(CSequenceBaseTrack& track, int32_t at)
{
    IKeyframeStore* store = track.GetEffectiveKeyframeStore();
    if (store == nullptr)
        return -1;
    switch (track.type) {
    case SEQUENCE_TRACK_GRAPHIC:
        return KeyframeMap<CGraphicTrackKey>(store, at, track);
    case SEQUENCE_TRACK_AUDIO:
        return KeyframeMap<CAudioTrackKey>(store, at, track);
    case SEQUENCE_TRACK_REAL:
        return KeyframeMap<CRealTrackKey>(store, at, track);
    case SEQUENCE_TRACK_COLOUR:
        return KeyframeMap<CColorTrackKey>(store, at, track);
    case SEQUENCE_TRACK_BOOL:
        return KeyframeMap<CBoolTrackKey>(store, at, track);
    case SEQUENCE_TRACK_STRING:
        return KeyframeMap<CStringTrackKey>(store, at, track);
    case SEQUENCE_TRACK_SEQUENCE:
        return KeyframeMap<CSequenceTrackKey>(store, at, track);
    case SEQUENCE_TRACK_INSTANCE:
        return KeyframeMap<CInstanceTrackKey>(store, at, track);
    case SEQUENCE_TRACK_TEXT:
        return KeyframeMap<CTextTrackKey>(store, at, track);
    default:
        return -1;
    }
}

// Each successful call makes a new map, which script has to destroy when done with it.
void F_SequenceTrackGetKeyframe(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 2) {
        KKErrorText("sequence_track_get_keyframe() - wrong number of arguments");
        return;
    }
    const int32_t at = KKGetInt32(args, 1);
    CSequenceBaseTrack* track = Track_FromValue(&args[0]);
    // The null test comes before the count is asked for. With 3 keyframes the indices 0 to 2 pass;
    // others leave -1 without an error.
    if (at < 0 || track == nullptr || at >= track->GetKeyframeCount())
        return;
    RValue_SetNumber(result, TrackKeyframeMap(*track, at));
}

void F_SequenceTrackGetAnimCurves(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("sequence_track_get_animcurves() - wrong number of arguments");
        return;
    }
    const CSequenceBaseTrack* track = Track_FromValue(&args[0]);
    if (track == nullptr)
        return;
    // The -1 is replaced only once the track is known, so a missing track gives -1 and a track
    // without curves an empty array.
    RValue_SetUndefined(result);
    CreateArrayOfReals(result, 0);
    for (int32_t i = 0; i < track->ownedCurveCount; ++i) {
        RValue id{};
        // An empty slot is reported as -1 and not skipped, so positions in the array match those
        // in ownedCurves.
        id.val = track->ownedCurves[i] != nullptr ? track->ownedCurves[i]->index : -1;
        RValue_AppendElement(result, &id);
    }
}
} // namespace

// Called from InitSequenceFunctions. The counts 1 and 2 match the checks in the two functions.
void InitSequenceTrackFunctions()
{
    if (!Runner_IsNewerGame())
        return;
    Function_Add("sequence_track_get_animcurves", F_SequenceTrackGetAnimCurves, 1);
    Function_Add("sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2);
}
