/*
 * Registers the sound built-ins under their script names and holds the bodies of those too long
 * for a one-line macro. The three play calls share one path: leave if audio is disabled, check the
 * argument count, let an initialiser fill a SoundPlayParams from the fixed arguments, let
 * ReadOptional overwrite its optional fields, then return the number from Audio_PlaySound. The
 * initialiser must run before ReadOptional, which leaves the fields it skips untouched.
 * InitSoundFunctions adds these built-ins and then calls the registration functions for positional
 * and run-time sounds.
 */
#include "Files/Function/Function_Sound.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_File_Family.h"
#include "Files/Function/Function_Sound_Family.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Host/Audio/MediaCommands.h"

#include <string>

namespace {
// Looks at the kind alone and converts nothing. It does no bounds check, so ReadOptional tests the
// argument count before it asks.
bool Undefined(const RValue* args, int32_t index)
{
    return RValue_Kind(args[index]) == KIND_UNDEFINED;
}

// The optional gain, offset, pitch and listener mask after fixed arguments: taken by the count of
// extra arguments (1 to 4; any other count takes none); the mask is always the last argument.
void ReadOptional(SoundPlayParams& params, int32_t argc, RValue* args, int32_t fixed, bool skipUndefined)
{
    // For audio_play_sound, with 3 fixed arguments, 5 arguments give extra = 2, so gain and offset
    // are read; 8 give extra = 5 and the whole tail is ignored.
    const int32_t extra = argc - fixed;
    if (extra < 1 || extra > 4)
        return;
    params.gain = static_cast<float>(KKGetReal(args, fixed));
    // The count comes first in the test, so a missing argument is not read. Where skipUndefined is
    // set, undefined keeps the initialiser's offset and still lets the script give a pitch after
    // it.
    if (extra >= 2 && !(skipUndefined && Undefined(args, fixed + 1)))
        params.offset = static_cast<float>(KKGetReal(args, fixed + 1));
    if (extra >= 3 && !(skipUndefined && Undefined(args, fixed + 2)))
        params.pitch = static_cast<float>(KKGetReal(args, fixed + 2));
    // The mask is read as a 32-bit integer and not through float like the other three: a float has
    // 24 significant bits and would round 0x01000001.
    if (extra == 4)
        params.listenerMask = KKGetUint32(args, fixed + 3);
}

void F_AudioPlaySound(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Comes before the count check, so with audio disabled even a call with too few arguments
    // raises no error and leaves the result as it was.
    if (g_AudioDisabled)
        return;
    if (argc < 3) {
        KKError("audio_play_sound requires at least 3 arguments");
        return;
    }
    SoundPlayParams params;
    SoundPlayParams_InitPlain(&params, KKGetInt32(args, 0), static_cast<float>(KKGetReal(args, 1)), KKGetBool(args, 2));
    ReadOptional(params, argc, args, 3, true);
    RValue_SetNumber(result, Audio_PlaySound(params));
}

void F_AudioPlaySoundOn(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (g_AudioDisabled)
        return;
    if (argc < 4) {
        KKError("audio_play_sound_on requires at least 4 arguments");
        return;
    }
    SoundPlayParams params;
    // The bool is argument 2 and the number argument 3 here, the reverse of audio_play_sound.
    SoundPlayParams_InitOnEmitter(&params, KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetBool(args, 2),
                                  static_cast<float>(KKGetReal(args, 3)));
    // No skipping here: an undefined offset or pitch goes to KKGetReal like other values.
    ReadOptional(params, argc, args, 4, false);
    RValue_SetNumber(result, Audio_PlaySound(params));
}

void F_AudioPlaySoundAt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (g_AudioDisabled)
        return;
    // Index 8 is the highest one read below, hence nine.
    if (argc < 9) {
        KKError("audio_play_sound_at requires at least 9 arguments");
        return;
    }
    auto real = [&](int32_t i) { return static_cast<float>(KKGetReal(args, i)); };
    SoundPlayParams params;
    // Arguments 7 and 8 go ahead of the six numbers 1 to 6, so the order here is not the script's.
    SoundPlayParams_InitAt(&params, KKGetInt32(args, 0), KKGetBool(args, 7), real(8), real(1), real(2), real(3),
                           real(4), real(5), real(6));
    ReadOptional(params, argc, args, 9, false);
    RValue_SetNumber(result, Audio_PlaySound(params));
}

// A file that a script's "open" names is the game's own: looked for in the save area, then beside
// the game; a name that leads outside both is refused.
bool ResolveMediaFile(const char* name, std::string& path)
{
    char resolved[kFilePathBytes];
    File_ResolveExisting(resolved, sizeof resolved, name, true);
    path = resolved;
    // An empty path is taken as a refused name, and false passes that on to the interpreter.
    return !path.empty();
}

// The script's command goes to the media command interpreter; the reply is its answer, or the
// error's text when the command fails.
void F_MCICommand(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // There is no check of g_AudioDisabled on this path, so commands run with audio disabled too.
    const char* command = KKGetString(args, 0);
    char reply[256];
    const uint32_t error = host::MediaSendString(command, reply, sizeof reply, ResolveMediaFile);
    if (error != 0) {
        // Overwrites the reply buffer, so the console line and the script's result both carry the
        // error text.
        host::MediaGetErrorString(error, reply, sizeof reply);
        DebugConsole.Output("MCI_command \"%s\" - %s\n", command, reply);
    }
    KKSetString(result, reply);
}

// Prints a notice and does nothing else, so a script that still calls a music built-in runs on.
void Deprecated(const char* name)
{
    if (!g_AudioDisabled)
        DebugConsole.Output("%s :: deprecated function\n", name);
}

} // namespace

void InitSoundFunctions()
{
    // -1 stands where other registrations give a fixed count: these three accept a variable list
    // and check its minimum themselves.
    Function_Add("audio_play_sound", F_AudioPlaySound, -1);
    Function_Add("audio_play_sound_on", F_AudioPlaySoundOn, -1);
    Function_Add("audio_play_sound_at", F_AudioPlaySoundAt, -1);
    AUDIO_ACTION("audio_stop_sound", 1, Audio_StopSound(ArgI(args, 0)));
    AUDIO_ACTION("audio_pause_sound", 1, Audio_PauseSound(ArgI(args, 0)));
    AUDIO_ACTION("audio_resume_sound", 1, Audio_ResumeSound(ArgI(args, 0)));
    AUDIO_ACTION("audio_pause_all", 0, Audio_PauseAll());
    AUDIO_ACTION("audio_resume_all", 0, Audio_ResumeAll());
    AUDIO_ACTION("audio_stop_all", 0, Audio_StopAll(false));
    AUDIO_NUMBER("audio_is_playing", 1, Audio_IsPlaying(ArgI(args, 0)));
    AUDIO_NUMBER("audio_is_paused", 1, Audio_IsPaused(ArgI(args, 0)));
    AUDIO_NUMBER("audio_exists", 1, Audio_Exists(ArgI(args, 0)));
    // Same test as audio_exists, but without the guard, so it writes a result with audio disabled
    // as well.
    AUDIO_NUMBER_NO_GUARD("audio_sound_is_playable", 1, Audio_Exists(ArgI(args, 0)));
    AUDIO_NUMBER("audio_get_type", 1, Audio_GetSoundType(ArgI(args, 0)));
    AUDIO_STRING("audio_get_name", 1, Audio_GetName(ArgI(args, 0)));
    AUDIO_ACTION("audio_sound_gain", 3, Audio_SetSoundGain(ArgI(args, 0), ArgF(args, 1), ArgI(args, 2)));
    AUDIO_NUMBER("audio_sound_get_gain", 1, Audio_GetSoundGain(ArgI(args, 0)));
    AUDIO_ACTION("audio_sound_pitch", 2, Audio_SetSoundPitch(ArgI(args, 0), ArgF(args, 1)));
    AUDIO_NUMBER("audio_sound_get_pitch", 1, Audio_GetSoundPitch(ArgI(args, 0)));
    AUDIO_NUMBER("audio_sound_length", 1, Audio_GetSoundLength(ArgI(args, 0)));
    AUDIO_ACTION("audio_sound_set_track_position", 2, Audio_SetTrackPosition(ArgI(args, 0), ArgF(args, 1)));
    AUDIO_NUMBER("audio_sound_get_track_position", 1, Audio_GetTrackPos(ArgI(args, 0)));
    AUDIO_NUMBER("audio_sound_get_listener_mask", 1, Audio_GetVoiceListenerMask(ArgI(args, 0)));
    // The cast keeps the bits of the signed value: -1 becomes 0xFFFFFFFF, with all 32 bits set.
    AUDIO_ACTION("audio_sound_set_listener_mask", 2,
                 Audio_SetVoiceListenerMask(ArgI(args, 0), static_cast<uint32_t>(ArgI(args, 1))));
    AUDIO_ACTION("audio_channel_num", 1, Audio_SetChannelCount(ArgI(args, 0)));

    AUDIO_NUMBER("audio_group_load", 1, AudioGroup_StartLoad(ArgI(args, 0)));
    AUDIO_NUMBER("audio_group_unload", 1, AudioGroup_Unload(ArgI(args, 0)));
    AUDIO_NUMBER("audio_group_is_loaded", 1, AudioGroup_IsLoaded(ArgI(args, 0)));
    AUDIO_NUMBER("audio_group_load_progress", 1, AudioGroup_GetProgress(ArgI(args, 0)));
    AUDIO_STRING("audio_group_name", 1, AudioGroup_GetName(ArgI(args, 0)));
    AUDIO_ACTION("audio_group_stop_all", 1, Audio_StopGroup(ArgI(args, 0)));
    AUDIO_ACTION("audio_group_set_gain", 3, Audio_SetGroupGain(ArgI(args, 0), ArgF(args, 1), ArgI(args, 2)));

    AUDIO_NUMBER("audio_system", 0, Audio_IsInitialised());
    Function_Add(
        "audio_system_is_available",
        [](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
            // Answers with audio disabled too. The number is stored first and its kind then
            // changed to bool, so that the script receives true and not 1.
            RValue_SetNumber(result, 1.0);
            result->kind = KIND_BOOL;
        },
        0);
    // Replaces the whole word rather than one bit, so it also clears the 32 that
    // audio_sync_group_debug sets.
    AUDIO_ACTION("audio_debug", 1, g_DebugFlags = ArgI(args, 0) >= 1 ? 16 : 0);
    Function_Add(
        "audio_play_music", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { Deprecated("audio_play_music"); },
        2);
    Function_Add(
        "audio_stop_music", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { Deprecated("audio_stop_music"); },
        0);
    Function_Add(
        "audio_pause_music", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { Deprecated("audio_pause_music"); },
        0);
    Function_Add(
        "audio_resume_music",
        [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { Deprecated("audio_resume_music"); }, 0);
    Function_Add(
        "audio_music_is_playing",
        [](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
            // Needed besides the check in Deprecated, which would hold back the message but not
            // the 0 below.
            if (g_AudioDisabled)
                return;
            Deprecated("audio_music_is_playing");
            RValue_SetNumber(result, 0.0);
        },
        0);
    Function_Add(
        "audio_music_gain", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { Deprecated("audio_music_gain"); },
        2);
    Function_Add("MCI_command", F_MCICommand, 1);
    InitSoundPositionalFunctions();
    InitSoundRunTimeFunctions();
}
