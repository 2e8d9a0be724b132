// The audio built-ins of positional sound: emitters, the listener, the master gain and the
// falloff model.

#include "Files/Function/Function_Sound_Family.h"
#include "Files/Sound/Audio_Emitter.h"

// Works by macro alone: each registration ties a script name and an argument count to one
// expression that runs when the script calls it. The AUDIO_ACTION ones leave the result untouched;
// the number ones convert their value to double. With audio disabled none of the expressions runs.
void InitSoundPositionalFunctions()
{
    AUDIO_ACTION("audio_falloff_set_model", 1, Audio_SetFalloffModel(ArgI(args, 0)));
    AUDIO_NUMBER("audio_emitter_create", 0, Audio_CreateEmitter());
    AUDIO_ACTION("audio_emitter_free", 1, Audio_EmitterFree(ArgI(args, 0)));
    AUDIO_NUMBER("audio_emitter_exists", 1, Audio_EmitterExists(ArgI(args, 0)));
    AUDIO_ACTION("audio_emitter_position", 4,
                 Audio_EmitterPosition(ArgI(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3)));
    AUDIO_ACTION("audio_emitter_velocity", 4,
                 Audio_EmitterVelocity(ArgI(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3)));
    AUDIO_ACTION("audio_emitter_gain", 2, Audio_EmitterGain(ArgI(args, 0), ArgF(args, 1)));
    AUDIO_ACTION("audio_emitter_pitch", 2, Audio_EmitterPitch(ArgI(args, 0), ArgF(args, 1)));
    AUDIO_ACTION("audio_emitter_falloff", 4,
                 Audio_EmitterFalloff(ArgI(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3)));
    AUDIO_NUMBER("audio_emitter_get_gain", 1, Audio_EmitterGetGain(ArgI(args, 0)));
    AUDIO_NUMBER("audio_emitter_get_pitch", 1, Audio_EmitterGetPitch(ArgI(args, 0)));
    // The six getters share one function and choose by index: 0, 1, 2 for x, y, z and 3, 4, 5 for
    // vx, vy, vz. A change of that numbering in Audio_EmitterGetComponent must be matched here.
    AUDIO_NUMBER("audio_emitter_get_x", 1, Audio_EmitterGetComponent(ArgI(args, 0), 0));
    AUDIO_NUMBER("audio_emitter_get_y", 1, Audio_EmitterGetComponent(ArgI(args, 0), 1));
    AUDIO_NUMBER("audio_emitter_get_z", 1, Audio_EmitterGetComponent(ArgI(args, 0), 2));
    AUDIO_NUMBER("audio_emitter_get_vx", 1, Audio_EmitterGetComponent(ArgI(args, 0), 3));
    AUDIO_NUMBER("audio_emitter_get_vy", 1, Audio_EmitterGetComponent(ArgI(args, 0), 4));
    AUDIO_NUMBER("audio_emitter_get_vz", 1, Audio_EmitterGetComponent(ArgI(args, 0), 5));
    AUDIO_NUMBER("audio_emitter_get_listener_mask", 1, Audio_EmitterGetListenerMask(ArgI(args, 0)));
    // A mask of -1 from the script arrives as 0xFFFFFFFF after the cast, so the signed read still
    // reaches bit 31.
    AUDIO_ACTION("audio_emitter_set_listener_mask", 2,
                 Audio_EmitterListenerMask(ArgI(args, 0), static_cast<uint32_t>(ArgI(args, 1))));

    // These three forms have no listener argument: they fix listener 0, so the coordinates start
    // at argument 0. In the set_ forms below, the script's argument 0 picks the listener and the
    // coordinates start at argument 1.
    AUDIO_ACTION("audio_listener_position", 3, Audio_ListenerPosition(0, ArgF(args, 0), ArgF(args, 1), ArgF(args, 2)));
    AUDIO_ACTION("audio_listener_velocity", 3, Audio_ListenerVelocity(0, ArgF(args, 0), ArgF(args, 1), ArgF(args, 2)));
    AUDIO_ACTION("audio_listener_orientation", 6,
                 Audio_ListenerOrientation(0, ArgF(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4),
                                           ArgF(args, 5)));
    AUDIO_ACTION("audio_listener_set_position", 4,
                 Audio_ListenerPosition(ArgI(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3)));
    AUDIO_ACTION("audio_listener_set_velocity", 4,
                 Audio_ListenerVelocity(ArgI(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3)));
    AUDIO_ACTION("audio_listener_set_orientation", 7,
                 Audio_ListenerOrientation(ArgI(args, 0), ArgF(args, 1), ArgF(args, 2), ArgF(args, 3), ArgF(args, 4),
                                           ArgF(args, 5), ArgF(args, 6)));
    AUDIO_NUMBER("audio_listener_get_data", 1, Audio_ListenerData(ArgI(args, 0)));
    // Registered with 0 but reads argument 0, so a call with an empty list sees undefined there,
    // where a plain AUDIO_NUMBER would read past the list.
    AUDIO_NUMBER_READING("audio_get_listener_info", 0, 1, Audio_ListenerInfo(ArgI(args, 0)));
    // A constant: the answer is 1 whatever listener indexes the calls above are given.
    AUDIO_NUMBER("audio_get_listener_count", 0, 1);
    AUDIO_NUMBER("audio_get_listener_mask", 0, Audio_GetDefaultListenerMask());
    AUDIO_ACTION("audio_set_listener_mask", 1, Audio_SetDefaultListenerMask(static_cast<uint32_t>(ArgI(args, 0))));
    // The short form fixes index 0, so it does the same as audio_set_master_gain with 0 as its
    // first argument.
    AUDIO_ACTION("audio_master_gain", 1, Audio_SetMasterGain(0, ArgF(args, 0)));
    AUDIO_ACTION("audio_set_master_gain", 2, Audio_SetMasterGain(ArgI(args, 0), ArgF(args, 1)));
    AUDIO_NUMBER("audio_get_master_gain", 1, Audio_GetMasterGain(ArgI(args, 0)));
}
