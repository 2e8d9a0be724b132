#pragma once
// The audio system as a whole: start-up with the game's preparation, the per-frame tick, and the
// shutdown; the AL source table that voices play on.

#include <cstdint>

// Starts the audio system: the legacy interface brings the AL layer up, and with the game's
// new-audio option (and without "-noaudio") the front end makes its sources and listener.
void Audio_Init();
// Sets up every sound for audio group 0 (the game's own AUDO chunk).
void Audio_PrepareGroupZero();
// Queues the asynchronous "audio_system_status" event (when the front end runs).
void Audio_PostSystemStatusEvent();
// Once per frame under the buffer lock: the front end's voices, then the legacy interface's music.
void Audio_Tick();
// Stops every voice, frees the sources and the sounds (the legacy interface's quit calls it).
void Audio_Shutdown();
// Shuts the whole audio system down and closes the output device; the runner's shutdown.
void Audio_Quit();

// (Re)makes the AL source table with count sources.
void Audio_CreateSources(int32_t count);
// audio_channel_num: rebuilds sources, voices and Ogg channels with at least 2 sources.
void Audio_SetChannelCount(int32_t count);

// For a host that suspends the application: the front end and the decoding threads stop their
// work until resumed (the desktop run-time never suspends).
void Audio_Suspend();
void Audio_Resume();
// Between the two; the legacy interface's tick waits too.
bool Audio_IsSuspended();

// True while the front end is initialised and not suspended.
bool Audio_IsActive();
bool Audio_IsInitialised();
// The AL source names of the voices, and their count.
const uint32_t* Audio_Sources();
int32_t Audio_SourceCount();
