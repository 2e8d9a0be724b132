// The audio built-ins of sounds made at run time: buffer sounds, play queues, streams and
// recording.

#include "Files/Function/Function_Sound_Family.h"
#include "Files/Sound/Audio_Buffer.h"

void InitSoundRunTimeFunctions()
{
    AUDIO_NUMBER("audio_create_buffer_sound", 6,
                 Audio_CreateBufferSound(ArgI(args, 0), ArgI(args, 1), ArgI(args, 2), ArgI(args, 3), ArgI(args, 4),
                                         ArgI(args, 5)));
    AUDIO_NUMBER("audio_free_buffer_sound", 1, Audio_FreeBufferSound(ArgI(args, 0)));
    AUDIO_NUMBER("audio_create_play_queue", 3, Audio_CreatePlayQueue(ArgI(args, 0), ArgI(args, 1), ArgI(args, 2)));
    // Registered with the one argument it reads, so that the call pads a missing queue id.
    AUDIO_NUMBER("audio_free_play_queue", 1, Audio_FreePlayQueue(ArgI(args, 0)));
    AUDIO_NUMBER("audio_queue_sound", 4, Audio_QueueSound(ArgI(args, 0), ArgI(args, 1), ArgI(args, 2), ArgI(args, 3)));
    AUDIO_NUMBER("audio_create_stream", 1, Audio_CreateStream(KKGetString(args, 0)));
    AUDIO_NUMBER("audio_destroy_stream", 1, Audio_DestroyStream(ArgI(args, 0)));
    AUDIO_NUMBER("audio_start_recording", 1, Audio_StartRecording(ArgI(args, 0)));
    AUDIO_NUMBER_NO_GUARD("audio_stop_recording", 1, Audio_StopRecording(ArgI(args, 0)));
    AUDIO_NUMBER("audio_get_recorder_count", 0, Audio_EnumRecorders());
    AUDIO_NUMBER("audio_get_recorder_info", 1, Audio_RecorderInfo(ArgI(args, 0)));
}
