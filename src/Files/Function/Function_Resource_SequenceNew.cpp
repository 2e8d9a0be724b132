// The sequence built-ins that make new tracks, keyframes and key payloads of a kind code.

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_WriteBarrier.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/TimeLine/Sequence_ScriptAccess.h"
#include "Files/TimeLine/Sequence_Track.h"

namespace {
// The kind codes of the message-event and moment-event keys, which have no track.
constexpr int32_t KIND_MESSAGE_EVENT = 15;
constexpr int32_t KIND_MOMENT_EVENT = 16;

// Calls make.template operator()<Key>() with the key class of the code; false for a code without one.
template <typename Make> bool WithKeyClass(int32_t code, Make make)
{
    switch (code) {
    case SEQUENCE_TRACK_GRAPHIC:
        make.template operator()<CGraphicTrackKey>();
        return true;
    case SEQUENCE_TRACK_AUDIO:
        make.template operator()<CAudioTrackKey>();
        return true;
    case SEQUENCE_TRACK_REAL:
        make.template operator()<CRealTrackKey>();
        return true;
    case SEQUENCE_TRACK_COLOUR:
        make.template operator()<CColorTrackKey>();
        return true;
    case SEQUENCE_TRACK_BOOL:
        make.template operator()<CBoolTrackKey>();
        return true;
    case SEQUENCE_TRACK_STRING:
        make.template operator()<CStringTrackKey>();
        return true;
    case SEQUENCE_TRACK_SEQUENCE:
        make.template operator()<CSequenceTrackKey>();
        return true;
    case SEQUENCE_TRACK_SPRITEFRAMES:
        make.template operator()<CSpriteFramesTrackKey>();
        return true;
    case SEQUENCE_TRACK_INSTANCE:
        make.template operator()<CInstanceTrackKey>();
        return true;
    case KIND_MESSAGE_EVENT:
        make.template operator()<CMessageEventKey>();
        return true;
    case KIND_MOMENT_EVENT:
        make.template operator()<CMomentEventKey>();
        return true;
    case SEQUENCE_TRACK_TEXT:
        make.template operator()<CTextTrackKey>();
        return true;
    default:
        return false;
    }
}

bool IsTrackCode(int32_t code)
{
    return code >= 1 && code <= 17 && code != 12 && code != KIND_MESSAGE_EVENT && code != KIND_MOMENT_EVENT;
}

// A new track of the code; the kinds with keyframes get an empty store of their key class.
void F_SequenceTrackNew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("sequencetrack_new() - requires a type parameter");
        return;
    }
    const int32_t code = KKGetInt32(args, 0);
    CSequenceBaseTrack* track = IsTrackCode(code) ? Sequence_CreateTrack(code) : nullptr;
    if (track == nullptr) {
        KKErrorText("Unsupported track type");
        return;
    }
    WithKeyClass(code, [track]<typename Key>() {
        IKeyframeStore** store = track->GetKeyframeStoreRef();
        if (store == nullptr)
            return;
        *store = new CKeyFrameStore<Key*>();
        GCWriteBarrier(track, *store);
    });
    ScriptAccess_SetObject(result, track);
}

// A keyframe of the code's key class: frame 0, length 0, an empty channel map.
void F_SequenceKeyframeNew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("sequencekeyframe_new() - requires a type parameter");
        return;
    }
    KKObjectBase* made = nullptr;
    if (!WithKeyClass(KKGetInt32(args, 0), [&made]<typename Key>() { made = new Keyframe<Key*>(); })) {
        KKErrorText("Unsupported keyframe type");
        return;
    }
    ScriptAccess_SetObject(result, made);
}

// A key payload of the code's class with the class's defaults.
void F_SequenceKeyframeDataNew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    RValue_SetNumber(result, -1.0);
    if (argc != 1) {
        KKErrorText("sequencekeyframedata_new() - requires a type parameter");
        return;
    }
    KKObjectBase* made = nullptr;
    if (!WithKeyClass(KKGetInt32(args, 0), [&made]<typename Key>() { made = new Key(); })) {
        KKErrorText("Unsupported keyframe type");
        return;
    }
    ScriptAccess_SetObject(result, made);
}
} // namespace

void InitSequenceNewFunctions()
{
    if (!Runner_IsNewerGame())
        return;
    Function_Add("sequence_track_new", F_SequenceTrackNew, 1);
    Function_Add("sequence_keyframe_new", F_SequenceKeyframeNew, 1);
    Function_Add("sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1);
}
