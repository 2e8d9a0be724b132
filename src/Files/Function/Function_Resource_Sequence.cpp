// The sequence built-ins: making, finding, reading and changing sequences and reading their tracks.

#include "Files/Function/Function_Resource_Sequence.h"

#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/TimeLine/Sequence_Class.h"
#include "Files/TimeLine/Sequence_Instance.h"
#include "Files/TimeLine/Sequence_InstanceTrack.h"
#include "Files/TimeLine/Sequence_Queries.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_Tables.h"
#include "Files/TimeLine/Sequence_Teardown.h"
#include "Files/TimeLine/Sequence_Track.h"
#include "Platform/MemoryManager.h"

#include <vector>

namespace {
// Script functions that create, find, query, edit and destroy sequences and read their tracks. A
// script argument goes through Sequence_FromValue or Track_FromValue, which give a pointer or
// null. The built-ins store a default result before they check anything, so an early return still
// leaves a defined answer. The simple getters and setters are small callbacks plugged into
// SequenceQuery, SequenceSetter and TrackQuery, which hold the argument check and the lookup in
// one place. InitSequenceFunctions registers the names and then starts the registration of the
// track and new-object built-ins.
#define SEQUENCE_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

// A value can be of object kind and still carry a null pointer. Both tests must pass before
// m_objectKind is read, so callers put this first in their && chains.
bool HasObject(const RValue* value)
{
    return RValue_Kind(*value) == KIND_OBJECT && value->pObj != nullptr;
}

// Raises "<function>() - wrong number of arguments" unless the count matches.
bool CountIs(int32_t argc, int32_t expected, const char* function)
{
    if (argc == expected)
        return true;
    // The templates that call this return on false and keep the default result they stored
    // beforehand.
    KKError("%s() - wrong number of arguments", function);
    return false;
}

// A new array of the numbers.
void SetNumberArray(RValue* result, const int32_t* numbers, int32_t count)
{
    // Replaces the number the query template stored as its default. With a count of 0 the loop
    // does not run, so numbers may be null and script gets an empty array, not -1.
    RValue_SetUndefined(result);
    CreateArrayOfReals(result, 0);
    for (int32_t i = 0; i < count; ++i) {
        RValue item{};
        // Only val is assigned; the number kind comes from the value-initialised RValue.
        item.val = numbers[i];
        RValue_AppendElement(result, &item);
    }
}

void F_SequenceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, -1.0);
    CSequence* sequence = SequenceManager_CreateSequence(&g_SequenceManager);
    if (sequence == nullptr) {
        KKErrorText("sequence_create() - could not create new sequence");
        return;
    }
    // Overwrites the -1 stored above, which therefore reaches script only when creation failed.
    ScriptAccess_SetObject(result, sequence);
}

// Takes whatever Sequence_FromValue accepts: a struct, a name or an id. The result is -1 after a
// successful destroy too; only the error message tells a failure apart.
SEQUENCE_BUILTIN(F_SequenceDestroy)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("sequence_destroy() - requires a sequence ID or object");
        return;
    }
    CSequence* sequence = Sequence_FromValue(&args[0]);
    // Sequence_FromValue accepts a struct by its kind alone. The Contains test is what ties the
    // pointer to the manager before it is handed over for destruction.
    if (sequence == nullptr || !SequenceManager_Contains(sequence)) {
        KKErrorText("sequence_destroy() - specified sequence not valid");
        return;
    }
    // Sequences that came with the game's own assets stay; only those made at run time go past
    // this point.
    if (sequence->createdInIDE) {
        KKErrorText("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    SequenceManager_Destroy(&g_SequenceManager, sequence);
}

SEQUENCE_BUILTIN(F_SequenceExists)
{
    RValue_SetNumber(result, 0.0);
    if (argc != 1) {
        KKErrorText("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    // An object value with a null pointer enters neither branch below and stays false. A struct
    // needs both the right kind and membership in the manager, while other values are read as an
    // id.
    bool exists = false;
    if (HasObject(&args[0]))
        exists = args[0].pObj->m_objectKind == OBJECT_KIND_SEQUENCE &&
                 SequenceManager_Contains(static_cast<CSequence*>(args[0].pObj));
    else if (RValue_Kind(args[0]) != KIND_OBJECT)
        exists = SequenceManager_Get(&g_SequenceManager, KKGetInt32(args, 0)) != nullptr;
    RValue_SetNumber(result, exists ? 1.0 : 0.0);
}

// Turns an id or a name into the sequence struct; a sequence struct comes back as it is. Unlike
// the getters built on SequenceQuery, a failed lookup raises an error here.
SEQUENCE_BUILTIN(F_SequenceGet)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("sequence_get() - requires a sequence ID");
        return;
    }
    CSequence* sequence = Sequence_FromValue(&args[0]);
    if (sequence == nullptr) {
        KKErrorText("sequence_get() - specified sequence not valid");
        return;
    }
    ScriptAccess_SetObject(result, sequence);
}

// The queries: one sequence argument; -1 when it is not found.
template <void (*Answer)(RValue* result, const CSequence& sequence)>
void SequenceQuery(RValue* result, int32_t argc, RValue* args, const char* function)
{
    // The -1 survives both a wrong argument count and a failed lookup. Only the wrong count raises
    // an error, so asking about an unknown sequence is quiet.
    RValue_SetNumber(result, -1.0);
    if (!CountIs(argc, 1, function))
        return;
    if (const CSequence* sequence = Sequence_FromValue(&args[0]))
        Answer(result, *sequence);
}

void AnswerName(RValue* result, const CSequence& s)
{
    // A null name becomes an empty string, so a sequence that was found gives a string and one
    // that was not gives the number -1.
    KKSetString(result, s.name != nullptr ? s.name : "");
}
void AnswerLength(RValue* result, const CSequence& s)
{
    RValue_SetNumber(result, s.length);
}
void AnswerFps(RValue* result, const CSequence& s)
{
    RValue_SetNumber(result, s.playbackSpeed);
}
void AnswerLoopmode(RValue* result, const CSequence& s)
{
    RValue_SetNumber(result, s.loopmode);
}
// The ids of the top-level tracks, from the list's head (the track appended last).
void AnswerTracks(RValue* result, const CSequence& s)
{
    // Follows prevTrack, so the order is newest first: tracks appended with ids 4, 7 and 9 come
    // out as 9, 7, 4. Sub-tracks are not visited.
    std::vector<int32_t> ids;
    for (const CSequenceBaseTrack* track = s.lastTrack; track != nullptr; track = track->prevTrack)
        ids.push_back(static_cast<int32_t>(track->trackId));
    SetNumberArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}
void AnswerObjects(RValue* result, const CSequence& s)
{
    int32_t count = 0;
    // The collector takes a non-const sequence, hence the cast. It returns a buffer that this
    // function owns, with the length in count.
    int32_t* objects = Sequence_CollectObjectIndices(const_cast<CSequence*>(&s), &count);
    // The numbers are copied into the script array here, so the buffer can be freed straight
    // after. A null buffer gives an empty array whatever count says.
    SetNumberArray(result, objects, objects != nullptr ? count : 0);
    MemoryManager::Free(objects);
}

// This and the getters after it only bind a callback to a script name. The string is used for the
// wrong-count message, so it should match the name registered in InitSequenceFunctions.
SEQUENCE_BUILTIN(F_SequenceGetName)
{
    SequenceQuery<AnswerName>(result, argc, args, "sequence_get_name");
}
SEQUENCE_BUILTIN(F_SequenceGetLength)
{
    SequenceQuery<AnswerLength>(result, argc, args, "sequence_get_length");
}
SEQUENCE_BUILTIN(F_SequenceGetFps)
{
    SequenceQuery<AnswerFps>(result, argc, args, "sequence_get_fps");
}
SEQUENCE_BUILTIN(F_SequenceGetLoopmode)
{
    SequenceQuery<AnswerLoopmode>(result, argc, args, "sequence_get_loopmode");
}
SEQUENCE_BUILTIN(F_SequenceGetTracks)
{
    SequenceQuery<AnswerTracks>(result, argc, args, "sequence_get_tracks");
}
SEQUENCE_BUILTIN(F_SequenceGetObjects)
{
    SequenceQuery<AnswerObjects>(result, argc, args, "sequence_get_objects");
}

// The setters: a sequence and a value; nothing when the sequence is not found.
template <void (*Store)(CSequence& sequence, RValue* args)>
void SequenceSetter(RValue* result, int32_t argc, RValue* args, const char* function)
{
    // The result is never changed after this, so script sees -1 whether or not the value was
    // stored.
    RValue_SetNumber(result, -1.0);
    if (!CountIs(argc, 2, function))
        return;
    if (CSequence* sequence = Sequence_FromValue(&args[0])) {
        Store(*sequence, args);
        // Called here for all the setters, so a Store callback only writes its field. It runs
        // after the store, when the sequence already holds the new value.
        sequence->MarkChanged();
    }
}

void StoreName(CSequence& s, RValue* args)
{
    const char* text = KKGetString(args, 1);
    // The copy is made before the old name is freed, so the source text is read while the old
    // buffer still exists. The sequence owns the copy, and a null text is stored as an empty
    // string.
    char* copy = KKStrDup(text != nullptr ? text : "");
    MemoryManager::Free(s.name);
    s.name = copy;
}
void StoreLength(CSequence& s, RValue* args)
{
    const int32_t length = KKGetInt32(args, 1);
    // Lengths are whole numbers with a floor of zero: -5 and 0 both store 0.0, and 30 stores 30.0.
    s.length = length < 1 ? 0.0f : static_cast<float>(length);
}
void StoreFps(CSequence& s, RValue* args)
{
    const float speed = static_cast<float>(KKGetReal(args, 1));
    // Written as a test for greater than zero so that a NaN, for which the comparison is false,
    // also ends as 0 along with negative speeds.
    s.playbackSpeed = speed > 0.0f ? speed : 0.0f;
}
void StoreLoopmode(CSequence& s, RValue* args)
{
    s.loopmode = KKGetInt32(args, 1);
}

SEQUENCE_BUILTIN(F_SequenceName)
{
    SequenceSetter<StoreName>(result, argc, args, "sequence_name");
}
SEQUENCE_BUILTIN(F_SequenceLength)
{
    SequenceSetter<StoreLength>(result, argc, args, "sequence_length");
}
SEQUENCE_BUILTIN(F_SequenceFps)
{
    SequenceSetter<StoreFps>(result, argc, args, "sequence_fps");
}
SEQUENCE_BUILTIN(F_SequenceLoopmode)
{
    SequenceSetter<StoreLoopmode>(result, argc, args, "sequence_loopmode");
}

// The track queries: one track argument; the default result when it is not found.
template <void (*Answer)(RValue* result, CSequenceBaseTrack& track)>
void TrackQuery(RValue* result, int32_t argc, RValue* args, const char* function, double fallback)
{
    // The fallback covers a wrong count as well as a missing track. Each built-in picks its own:
    // -1 for the name and type, 0 for the keyframe count and the sub-tracks.
    RValue_SetNumber(result, fallback);
    if (!CountIs(argc, 1, function))
        return;
    if (CSequenceBaseTrack* track = Track_FromValue(&args[0]))
        Answer(result, *track);
}

void AnswerTrackName(RValue* result, CSequenceBaseTrack& t)
{
    KKSetString(result, t.name != nullptr ? t.name : "");
}
void AnswerTrackType(RValue* result, CSequenceBaseTrack& t)
{
    RValue_SetNumber(result, t.type);
}
void AnswerKeyframeCount(RValue* result, CSequenceBaseTrack& t)
{
    RValue_SetNumber(result, t.GetKeyframeCount());
}
// The ids of the sub-tracks, from the list's head as for a sequence.
void AnswerSubTracks(RValue* result, CSequenceBaseTrack& t)
{
    // One level only: the children of a sub-track are left out. Script reaches them by passing a
    // returned id back to the same function.
    std::vector<int32_t> ids;
    for (const CSequenceBaseTrack* track = t.lastSubTrack; track != nullptr; track = track->prevTrack)
        ids.push_back(static_cast<int32_t>(track->trackId));
    SetNumberArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

SEQUENCE_BUILTIN(F_SequenceTrackGetName)
{
    TrackQuery<AnswerTrackName>(result, argc, args, "sequence_track_get_name", -1.0);
}
SEQUENCE_BUILTIN(F_SequenceTrackGetType)
{
    TrackQuery<AnswerTrackType>(result, argc, args, "sequence_track_get_type", -1.0);
}
// With the fallback of 0 a missing track looks the same as a track without keyframes.
SEQUENCE_BUILTIN(F_SequenceTrackGetNumKeyframes)
{
    TrackQuery<AnswerKeyframeCount>(result, argc, args, "sequence_track_get_numkeyframes", 0.0);
}
// A missing track answers the number 0, while a track without sub-tracks answers an empty array.
SEQUENCE_BUILTIN(F_SequenceTrackGetTracks)
{
    TrackQuery<AnswerSubTracks>(result, argc, args, "sequence_track_get_tracks", 0.0);
}
// Works on a playing instance struct, not on a sequence; an id or a name is refused. The result
// stays -1 on success as well.
SEQUENCE_BUILTIN(F_SequenceInstanceOverrideObject)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 3) {
        KKErrorText("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    // The order matters: HasObject rules out a null pointer before the kind is read, and the kind
    // check makes the static_cast below valid.
    if (!HasObject(&args[0]) || args[0].pObj->m_objectKind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        KKErrorText("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    CSequenceInstance_OverrideObject(static_cast<CSequenceInstance*>(args[0].pObj), KKGetInt32(args, 1),
                                     KKGetInt32(args, 2));
}
#undef SEQUENCE_BUILTIN
} // namespace

// The value's kind decides the path, and the paths do not fall through: a struct of another kind
// gives null and is not retried as a number. A struct is not checked against the manager, so
// callers that need that test it themselves, as sequence_destroy does.
CSequence* Sequence_FromValue(const RValue* value)
{
    if (RValue_Kind(*value) == KIND_OBJECT)
        return HasObject(value) && value->pObj->m_objectKind == OBJECT_KIND_SEQUENCE
                   ? static_cast<CSequence*>(value->pObj)
                   : nullptr;
    if (RValue_Kind(*value) == KIND_STRING) {
        // The getter expects an argument list and an index, so the single value is passed as a
        // list of one at index 0.
        const char* name = KKGetString(value, 0);
        return name != nullptr ? SequenceManager_FindByName(&g_SequenceManager, name) : nullptr;
    }
    return SequenceManager_Get(&g_SequenceManager, KKGetInt32(value, 0));
}

// Differs from Sequence_FromValue in having no lookup by name: a value that is not an object is
// read as a track id.
CSequenceBaseTrack* Track_FromValue(const RValue* value)
{
    if (RValue_Kind(*value) == KIND_OBJECT)
        return HasObject(value) && value->pObj->m_objectKind == OBJECT_KIND_SEQUENCE_TRACK
                   ? static_cast<CSequenceBaseTrack*>(value->pObj)
                   : nullptr;
    // Find gives the map's entry or null, so the entry is tested before its value is read.
    const auto* found = SequenceManager_TrackMap(&g_SequenceManager)->Find(KKGetInt32(value, 0));
    return found != nullptr ? found->value : nullptr;
}

// Older games get none of these names. The last number in each call is the argument count and has
// to agree with the check inside the function, for example 3 for
// sequence_instance_override_object.
void InitSequenceFunctions()
{
    if (!Runner_IsNewerGame())
        return;
    Function_Add("sequence_create", F_SequenceCreate, 0);
    Function_Add("sequence_destroy", F_SequenceDestroy, 1);
    Function_Add("sequence_exists", F_SequenceExists, 1);
    Function_Add("sequence_get", F_SequenceGet, 1);
    Function_Add("sequence_get_name", F_SequenceGetName, 1);
    Function_Add("sequence_get_length", F_SequenceGetLength, 1);
    Function_Add("sequence_get_fps", F_SequenceGetFps, 1);
    Function_Add("sequence_get_loopmode", F_SequenceGetLoopmode, 1);
    Function_Add("sequence_name", F_SequenceName, 2);
    Function_Add("sequence_length", F_SequenceLength, 2);
    Function_Add("sequence_fps", F_SequenceFps, 2);
    Function_Add("sequence_loopmode", F_SequenceLoopmode, 2);
    Function_Add("sequence_get_tracks", F_SequenceGetTracks, 1);
    Function_Add("sequence_get_objects", F_SequenceGetObjects, 1);
    Function_Add("sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3);
    Function_Add("sequence_track_get_name", F_SequenceTrackGetName, 1);
    Function_Add("sequence_track_get_type", F_SequenceTrackGetType, 1);
    Function_Add("sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1);
    Function_Add("sequence_track_get_tracks", F_SequenceTrackGetTracks, 1);
    // The other two groups are registered from here, so one call to this function sets up the
    // whole sequence family. Both test the game version again themselves.
    InitSequenceTrackFunctions();
    InitSequenceNewFunctions();
}
