#pragma once
// What sequences ask of the audio system to play their audio tracks: an emitter per key
// occurrence and a voice on it. The audio system sits above the world, so the runner installs
// these at start-up; until then (and in tools without audio) audio tracks stay silent.

#include <cstdint>

struct SequenceAudioHooks {
    int32_t (*createEmitter)() = nullptr;
    void (*freeEmitter)(int32_t emitter) = nullptr;
    // The voice id of the sound played on the emitter, -1 when refused.
    int32_t (*playOnEmitter)(int32_t emitter, int32_t sound, bool loop, float priority) = nullptr;
    void (*stopSound)(int32_t voice) = nullptr;
    bool (*isPaused)(int32_t voice) = nullptr;
    void (*pauseSound)(int32_t voice) = nullptr;
    void (*resumeSound)(int32_t voice) = nullptr;
    void (*setTrackPosition)(int32_t voice, float seconds) = nullptr;
    void (*emitterGain)(int32_t emitter, float gain) = nullptr;
    void (*emitterPitch)(int32_t emitter, float pitch) = nullptr;
    void (*emitterPosition)(int32_t emitter, float x, float y, float z) = nullptr;
};
extern SequenceAudioHooks g_SequenceAudioHooks;

// True when every hook is set.
bool SequenceAudioHooks_Installed();
