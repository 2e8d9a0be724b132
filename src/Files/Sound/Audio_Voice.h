#pragma once
// Voices: one playing instance of a sound on one AL source. The voice at pool position i always
// plays on AL source i; voice ids start at 400001 and are never reused. Stops are soft by default
// (the gain drops at once, the tick frees the voice two frames later); gains fade over time.

#include <cstdint>

constexpr int32_t kVoiceIdBase = 400000;

struct CEmitter;
struct cAudio_Sound;

struct CNoise {
    uint8_t active = 0;
    uint32_t stopping = 0; // passes since a soft stop (1 to 3; 3 while a streamed stop is pending), 0 when not stopping
    uint8_t onOggChannel = 0;
    uint8_t stopped = 0;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = -1;
    float priority = 1.0f;
    uint8_t loop = 0;
    float gain = 1.0f;
    float startOffset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    int64_t fadeStartTime = 0;
    int64_t fadeEndTime = 0;
    CEmitter* emitter = nullptr;
};

// A play request: plain (kind 0), at a position with its own falloff (1), or on an emitter (2).
struct SoundPlayParams {
    uint32_t kind = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f, falloffMaximum = 0.0f, falloffFactor = 0.0f;
    cAudio_Sound* sound = nullptr;
    int32_t soundId = -1;
    CEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    uint8_t loop = 0;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

// Sets sound, emitter, priority and loop with the defaults of gain, offset, pitch and listener mask.
void SoundPlayParams_SetCommon(SoundPlayParams* params, int32_t soundId, int32_t emitterIndex, float priority,
                               bool loop);
void SoundPlayParams_InitPlain(SoundPlayParams* params, int32_t soundId, float priority, bool loop);
void SoundPlayParams_InitAt(SoundPlayParams* params, int32_t soundId, bool loop, float priority, float x, float y,
                            float z, float reference, float maximum, float factor);
void SoundPlayParams_InitOnEmitter(SoundPlayParams* params, int32_t emitterIndex, int32_t soundId, bool loop,
                                   float priority);

// The voice id of the new voice (also when it could not start), or -1 when refused.
int32_t Audio_PlaySound(const SoundPlayParams& params);
// A sound played on an emitter with the default gain, offset, pitch and mask (sequence audio tracks).
int32_t Audio_PlayOnEmitter(int32_t emitter, int32_t soundId, bool loop, float priority);
// A sound id soft-stops every voice of the sound; a voice id that voice.
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool hard);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
void Audio_SetSoundGain(int32_t id, float gain, int32_t milliseconds);
float Audio_GetSoundGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundPitch(int32_t id);
void Audio_SetTrackPosition(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
float Audio_GetSoundLength(int32_t id);
// 1 streamed, 0 another sound, -1 no sound (voice ids included).
int32_t Audio_GetSoundType(int32_t id);
// The asset name of a sound asset or of the asset a voice plays; "<undefined>" otherwise.
const char* Audio_GetName(int32_t id);
uint32_t Audio_GetVoiceListenerMask(int32_t id);
void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask);
// Soft-stops every active voice whose sound belongs to the audio group; true when none plays one.
void Audio_StopGroupVoices(int32_t group);
bool Audio_GroupIsIdle(int32_t group);

// The voice steps that the emitters, queues, Ogg channels and the tick share.
CNoise* Audio_FindVoice(int32_t voiceId);
CNoise* Audio_AllocNoise(int32_t soundId, float priority);
void Audio_StopNoise(CNoise* voice, bool hard);
void Audio_ResetNoise(CNoise* voice);
int32_t Audio_NextVoiceId();
// The AL source name of a voice, 0 without one.
uint32_t Audio_VoiceSource(const CNoise* voice);
float CNoise_GetGain(const CNoise* voice);
float CNoise_GetPitch(const CNoise* voice);
// Every voice in pool order; the count and the voice at an index.
int32_t Audio_VoiceCount();
CNoise* Audio_VoiceAt(int32_t index);

void Audio_SetVoiceLimit(int32_t limit);
// The tick's sound fades (assets, buffer sounds, play queues) and voice pass.
void Audio_SoundFadePass(int64_t now);
void Audio_VoicePass(int64_t now);
void Audio_FreeVoices();
