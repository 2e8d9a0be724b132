#pragma once
// The engine's older sound interface: it brings the AL layer up (output device, context), turns
// RIFF/WAVE images into AL buffers, plays short sounds on a rotation of four AL sources each, and
// plays music files through the media command interface with a one-file alias scheme.

#include <cstdint>

struct SoundHardwareSound {
    uint32_t buffer = 0;
    uint32_t sources[4] = {};
    uint32_t nextSource = 0;
    float volume = 1.0f;
    float fadeStep = 0.0f;
    uint32_t fadeTicks = 0;
};

class SoundHardware {
public:
    SoundHardware() = default;

    void Init();
    void Quit();
    void Tick();

    SoundHardwareSound* Load(const void* data, uint32_t size);
    void Play(SoundHardwareSound* sound, bool loop);
    bool Playing(SoundHardwareSound* sound);
    bool Pause(SoundHardwareSound* sound);
    void Resume(SoundHardwareSound* sound);
    void Stop(SoundHardwareSound* sound);
    void SetMasterVolume(float volume) { masterVolume = volume; }
    // Volume of a sound (or, with the sound 1, of the music) reached over the given milliseconds.
    void SetVolume(SoundHardwareSound* sound, float volume, int32_t milliseconds);

    void PlayMP3(const char* name, bool loop);
    void PlayMIDI(const char* name, bool loop);
    bool PlayingMP3();
    void StopMusic();
    void PauseMusic();
    void ResumeMusic();

    float masterVolume = 1.0f;
};

// The music "sound" of SetVolume.
inline SoundHardwareSound* const kSoundHardwareMusic = reinterpret_cast<SoundHardwareSound*>(1);

extern SoundHardware* g_pSoundHardware;
extern bool g_SoundHardwareInitialised;

// The AL buffer over the PCM samples of a RIFF/WAVE image (which must outlive it), or 0.
uint32_t SoundHardware_CreateBufferFromWAV(const void* data, uint32_t size);

// Opens the output device and makes a context current; false when refused or failed.
bool AL_Startup(const int32_t* count, const char* const* arguments);
// Releases the context and closes the device; false when the AL layer reports an error.
bool AL_Shutdown();

// Where the front end and the legacy interface read the frame time for fades: the game's frames
// per second (the runner installs it; 30 until then).
extern float (*g_SoundHardwareFrameRate)();
