#pragma once
// Voices: one playing instance of a sound on one AL source. The voice at pool position i always
// plays on AL source i; voice ids start at 400001 and are never reused.

#include <cstdint>

constexpr int32_t kVoiceIdBase = 400000;

struct CNoise {
    uint8_t active = 0;
    uint8_t stopped = 0;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = -1;
    float priority = 0.0f;
    uint8_t loop = 0;
    float gain = 1.0f;
    float startOffset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

// A play request of a plain (unpositioned) sound.
struct SoundPlayParams {
    int32_t soundId = -1;
    float priority = 0.0f;
    uint8_t loop = 0;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

void SoundPlayParams_InitPlain(SoundPlayParams* params, int32_t soundId, float priority, bool loop);
// The voice id of the new voice, or -1 (no such sound, no AL buffer, or every source busy).
int32_t Audio_PlaySound(const SoundPlayParams& params);
// A sound id stops every voice of the sound; a voice id that voice.
void Audio_StopSound(int32_t id);
bool Audio_IsPlaying(int32_t id);

void Audio_SetVoiceLimit(int32_t limit);
// The tick's voice work: a voice whose source has stopped becomes free.
void Audio_VoicePass();
void Audio_StopAllVoices();
void Audio_FreeVoices();
