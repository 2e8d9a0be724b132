#pragma once
// The output device set-up: the speaker layouts behind the mixer's panning, and the layer's
// configuration lookup (which has no store: every query answers with its default).

#include "Files/Sound/KKOpenAL/AL_Records.h"

// Fills channelCount, channelSpeaker and panningTable from the device's format.
void SetupSpeakers(ALCdevice_struct* device);
// Moves the speakers' angles (radians) by the "layout" text of the key, then sorts both lists
// together by angle.
void ParseSpeakerLayout(const char* key, float* angles, int32_t* speakers, uint32_t count);

const char* GetConfigValue(const char* block, const char* key, const char* defaultText);
int32_t GetConfigValueInt(const char* block, const char* key, int32_t defaultValue);
float GetConfigValueFloat(const char* block, const char* key, float defaultValue);
bool GetConfigValueBool(const char* block, const char* key, bool defaultValue);

// The panning pass of SetupSpeakers, given the speakers in angle order and their angles.
void AL_FillPanningTable(ALCdevice_struct* device, const float* angles, const int32_t* speakers, uint32_t count);
// ParseSpeakerLayout on a given layout text ("fl=-20, front-right = 30"); the key names the
// setting in its messages.
void ParseSpeakerLayoutText(const char* key, const char* text, float* angles, int32_t* speakers, uint32_t count);
