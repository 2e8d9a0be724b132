#pragma once
// Ogg Vorbis sounds: four decoding threads, each feeding a fixed share of the AL sources two
// buffers at a time from the sound's bytes in memory or its own file; the one-shot decoder of
// decode-on-load sounds; and the reading of a stream's header (rate, channels, length).

#include <cstdint>

struct CNoise;
struct cAudio_Sound;

// Lays the channels out over count AL sources (no thread started yet).
void COggAudio_Setup(int32_t sourceCount);
// Ends every decoding thread and frees their channels.
void COggAudio_StopAll();
// Hands the voice's channel a play request; -1 when refused.
int32_t COggAudio_PlaySound(cAudio_Sound* sound, CNoise* voice);
void COggAudio_Stop(CNoise* voice);
void COggAudio_Pause(CNoise* voice);
void COggAudio_Resume(CNoise* voice);
void COggAudio_Seek(CNoise* voice, float seconds);
// Seconds played of the voice's stream (before wrapping at the sound's length).
float COggAudio_VoicePosition(CNoise* voice, const cAudio_Sound* sound);
// True while an active channel plays the sound.
bool COggAudio_SoundInUse(const cAudio_Sound* sound);
// The frame's work: thread logs printed, voices of finished channels freed, destroyed streams freed.
void COggAudio_Update();
// For a host that suspends the application: every decoding thread leaves its channels alone from
// its next update on, and a suspension returns once each started thread has seen it.
void COggAudio_Suspend();
void COggAudio_Resume();
// Rendering in step with the game: every channel's update (commands, refills) before a block.
void COggAudio_RenderPoll();

// Fills the sound's rate, channels, total samples and length from its stream when unknown.
void Audio_ReadOggInfo(cAudio_Sound* sound);
// Decodes the whole sound into a new AL buffer over the returned memory (the caller hands it over
// to the buffer); 0 on failure.
uint32_t DecompressOgg(cAudio_Sound* sound);
// A streamed sound's file found in the game's folder; its resolved path stays null when missing.
void Audio_ResolveStreamPath(cAudio_Sound* sound);
