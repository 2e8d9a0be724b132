#include "Files/Function/Function_Sound.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Zorvane_CommandLine.h"

namespace {
bool Undefined(const RValue* args, int32_t index)
{
    return RValue_Kind(args[index]) == KIND_UNDEFINED;
}

// audio_play_sound(sound, priority, loop, [gain, offset, pitch, listener mask]): the optional
// arguments are taken by the total count; offset and pitch are skipped when undefined.
void F_AudioPlaySound(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (g_AudioDisabled)
        return;
    if (argc < 3) {
        KKError("audio_play_sound requires at least 3 arguments");
        return;
    }
    SoundPlayParams params;
    SoundPlayParams_InitPlain(&params, KKGetInt32(args, 0), static_cast<float>(KKGetReal(args, 1)),
                              KKGetBool(args, 2));
    const int32_t extra = argc - 3;
    if (extra >= 1 && extra <= 4) {
        params.gain = static_cast<float>(KKGetReal(args, 3));
        if (extra >= 2 && !Undefined(args, 4))
            params.offset = static_cast<float>(KKGetReal(args, 4));
        if (extra >= 3 && !Undefined(args, 5))
            params.pitch = static_cast<float>(KKGetReal(args, 5));
        if (extra == 4)
            params.listenerMask = KKGetUint32(args, 6);
    }
    RValue_SetNumber(result, Audio_PlaySound(params));
}

void F_AudioStopSound(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!g_AudioDisabled)
        Audio_StopSound(KKGetInt32(args, 0));
}

void F_AudioIsPlaying(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (!g_AudioDisabled)
        RValue_SetNumber(result, Audio_IsPlaying(KKGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_AudioSystem(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    if (!g_AudioDisabled)
        RValue_SetNumber(result, Audio_IsActive() ? 1.0 : 0.0);
}
} // namespace

void InitSoundFunctions()
{
    Function_Add("audio_play_sound", F_AudioPlaySound, -1);
    Function_Add("audio_stop_sound", F_AudioStopSound, 1);
    Function_Add("audio_is_playing", F_AudioIsPlaying, 1);
    Function_Add("audio_system", F_AudioSystem, 0);
}
