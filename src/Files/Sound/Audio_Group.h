#pragma once
// Audio groups: the AGRP table, the side files "audiogroup%d.dat" whose sounds load on a thread of
// their own, load progress, unloading once no voice plays the group, and the per-group gain.

#include <cstdint>

struct FormChunk;

bool AudioGroup_Load(const FormChunk& chunk);
// Gives every group the list of its sound assets.
void AudioGroup_AssignSounds();
bool AudioGroup_StartLoad(int32_t group);
bool AudioGroup_Unload(int32_t group);
bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_GetProgress(int32_t group);
const char* AudioGroup_GetName(int32_t group);
void Audio_SetGroupGain(int32_t group, float gain, int32_t milliseconds);
void Audio_StopGroup(int32_t group);
// The frame's group work: finished loads become Loaded (with their event), idle unloads Unloaded.
void AudioGroup_Tick();
void AudioGroup_FreeAll();
