#pragma once
// The audio system as a whole.

// Starts the audio system; with "-noaudio" only switches the audio groups off.
void Audio_Init();
// Sets up every listed sound for audio group 0.
void Audio_PrepareGroupZero();
// Queues the asynchronous "audio_system_status" event.
void Audio_PostSystemStatusEvent();
