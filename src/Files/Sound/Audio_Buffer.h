#pragma once
// Sounds the game makes at run time and sound it captures: buffer sounds over data-buffer memory,
// play queues fed with buffer sounds, streams of Ogg files named at run time, and recordings whose
// samples arrive in new buffers through asynchronous events. Without the audio front end (a game
// without the new-audio option, or "-noaudio") nothing is made: each answers -1, and no recorders.

#include <cstdint>

struct CNoise;
struct cAudio_Sound;

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
// Frees the buffers a voice's source has played and reports each with an "audio playback" event.
void Audio_DrainQueue(CNoise* voice, int32_t queueId, bool shutdown);
int32_t Audio_CreateStream(const char* fileName);
int32_t Audio_DestroyStream(int32_t id);
// Frees the records of destroyed streams that no voice plays any more.
void Audio_FreeDestroyedStreams();

int32_t Audio_EnumRecorders();
int32_t Audio_RecorderInfo(int32_t device);
int32_t Audio_StartRecording(int32_t device);
int32_t Audio_StopRecording(int32_t recording);
void Audio_StopAllRecordings();

// The record in slot of the kind whose ids start at base (buffer sounds, queues, streams); false
// past the end of that array.
bool Audio_RunTimeSoundSlot(int32_t base, int32_t slot, cAudio_Sound** sound);

// The tick's passes.
void Audio_RecordingPass();
void Audio_QueuePass();
void Audio_FreeRunTimeSounds();
