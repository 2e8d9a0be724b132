// The audio built-ins of sounds made at run time: buffer sounds, play queues, streams and
// recording; and the sync groups.

#include "Files/Function/Function_Sound_Family.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_SyncGroup.h"

// Each expression here yields a number, including those for operations called just for their
// effect, so with audio enabled a script gets a result from each of these built-ins.
void InitSoundRunTimeFunctions()
{
    AUDIO_NUMBER("audio_create_buffer_sound", 6,
                 Audio_CreateBufferSound(ArgI(args, 0), ArgI(args, 1), ArgI(args, 2), ArgI(args, 3), ArgI(args, 4),
                                         ArgI(args, 5)));
    AUDIO_NUMBER("audio_free_buffer_sound", 1, Audio_FreeBufferSound(ArgI(args, 0)));
    AUDIO_NUMBER("audio_create_play_queue", 3, Audio_CreatePlayQueue(ArgI(args, 0), ArgI(args, 1), ArgI(args, 2)));
    // Called without arguments, it passes on the integer that ArgI makes of the undefined value
    // padded in as argument 0.
    AUDIO_NUMBER_READING("audio_free_play_queue", 0, 1, Audio_FreePlayQueue(ArgI(args, 0)));
    AUDIO_NUMBER("audio_queue_sound", 4, Audio_QueueSound(ArgI(args, 0), ArgI(args, 1), ArgI(args, 2), ArgI(args, 3)));
    // The one argument here that is read as text; the others are integers.
    AUDIO_NUMBER("audio_create_stream", 1, Audio_CreateStream(KKGetString(args, 0)));
    AUDIO_NUMBER("audio_destroy_stream", 1, Audio_DestroyStream(ArgI(args, 0)));
    AUDIO_NUMBER("audio_start_recording", 1, Audio_StartRecording(ArgI(args, 0)));
    // No guard, so a stop request reaches Audio_StopRecording with audio disabled too, unlike
    // audio_start_recording.
    AUDIO_NUMBER_NO_GUARD("audio_stop_recording", 1, Audio_StopRecording(ArgI(args, 0)));
    AUDIO_NUMBER("audio_get_recorder_count", 0, Audio_EnumRecorders());
    AUDIO_NUMBER("audio_get_recorder_info", 1, Audio_RecorderInfo(ArgI(args, 0)));

    // Numbers from 1 up mean true; 0 and negative ones mean false.
    AUDIO_NUMBER("audio_create_sync_group", 1, Audio_CreateSyncGroup(ArgI(args, 0) >= 1));
    // The comma operator runs the operation, drops what it gives and yields 0 as the result. The
    // outer parentheses keep that comma from splitting the macro's arguments. Start, stop, pause
    // and resume below do the same.
    AUDIO_NUMBER("audio_destroy_sync_group", 1, (Audio_DestroySyncGroup(ArgI(args, 0)), 0));
    AUDIO_NUMBER("audio_play_in_sync_group", 4, Audio_PlayInSyncGroup(ArgI(args, 0), ArgI(args, 1)));
    AUDIO_NUMBER("audio_start_sync_group", 1, (Audio_StartSyncGroup(ArgI(args, 0)), 0));
    AUDIO_NUMBER("audio_stop_sync_group", 1, (Audio_StopSyncGroup(ArgI(args, 0)), 0));
    AUDIO_NUMBER("audio_pause_sync_group", 1, (Audio_PauseSyncGroup(ArgI(args, 0)), 0));
    AUDIO_NUMBER("audio_resume_sync_group", 1, (Audio_ResumeSyncGroup(ArgI(args, 0)), 0));
    AUDIO_NUMBER("audio_sync_group_get_track_pos", 1, Audio_SyncGroupGetTrackPos(ArgI(args, 0)));
    AUDIO_NUMBER("audio_sync_group_is_playing", 1, Audio_SyncGroupIsPlaying(ArgI(args, 0)));
    // The overlay word shows only the sync overlay (32), or nothing for -1.
    AUDIO_NUMBER("audio_sync_group_debug", 1,
                 (g_DebugFlags = ArgI(args, 0) != -1 ? 32 : 0, Audio_SetSyncDebugGroup(ArgI(args, 0)), 0));
}
