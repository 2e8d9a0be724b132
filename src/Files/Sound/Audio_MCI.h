#pragma once
// Music files through the media command interface: one alias "MediaFile%d" per file started.

#include <cstdint>

void MCI_PlayFile(const char* name, bool loop);
void MCI_SetVolume(float volume);
void MCI_Pause();
void MCI_Resume();
bool MCI_IsPlaying();
bool MCI_IsPlayingOrPaused();
void MCI_Stop();
void MCI_Shutdown();
// Closes every file the media commands hold open, the music's and those a script opened: at
// shutdown, before the AL layer that their sound plays through goes.
void MCI_CloseAll();

extern int32_t g_MCIAlias;
extern float g_MusicVolume;
extern float g_MusicFadeStep;
extern int32_t g_MusicFadeTicks;
