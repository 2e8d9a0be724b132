/*
 * Plays short sounds through AL sources and music files through MCI; g_AudioDisabled turns the
 * methods here into no-ops. Init starts the AL layer and has to come before Load, which makes a
 * WAV image into one buffer with four sources for Play to rotate through. Music takes a separate
 * path: g_musicFileName holds the current file's name, and Tick applies the music fade that
 * SetVolume prepares. AL errors are mostly just written to the debug console.
 */
#include "Files/Sound/SoundHardware.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_MCI.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"

#include <algorithm>
#include <cstring>
#include <string>

SoundHardware* g_pSoundHardware = nullptr;
bool g_SoundHardwareInitialised = false;
float (*g_SoundHardwareFrameRate)() = nullptr;

namespace {
std::string g_musicFileName;

struct ALStartupRecord {
    bool initialised = false;
    ALCcontext_struct* context = nullptr;
};
ALStartupRecord g_alStartup;

void ReportALError()
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("AL Error : %08x(%d)\n", static_cast<unsigned>(error), error);
}
} // namespace

bool AL_Startup(const int32_t* count, const char* const* arguments)
{
    // A second startup is refused, and count and arguments must be either both null or both given;
    // their contents are not read.
    if (g_alStartup.initialised || ((count == nullptr) != (arguments == nullptr)))
        return false;
    ALCdevice_struct* device = alcOpenDevice();
    if (device == nullptr)
        return false;
    ALCcontext_struct* context = alcCreateContext(device);
    if (!alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    g_alStartup.context = context;
    g_alStartup.initialised = true;
    return true;
}

// The device goes first: its mixing thread is joined before the context it mixes is freed.
bool AL_Shutdown()
{
    if (!g_alStartup.initialised || !alcMakeContextCurrent(nullptr))
        return false;
    // The device is reached through the context and its error is read while it is still open, so
    // both steps come before the two are released.
    ALCdevice_struct* device = alcGetContextsDevice(g_alStartup.context);
    const bool deviceError = alcGetError(device) != 0;
    const bool closed = alcCloseDevice(device);
    alcDestroyContext(g_alStartup.context);
    g_alStartup.context = nullptr;
    if (deviceError || !closed)
        return false;
    g_alStartup.initialised = false;
    return true;
}

void SoundHardware::Init()
{
    if (g_AudioDisabled)
        return;
    // Set whatever AL_Startup returns, so Quit still shuts the music down when no device could be
    // opened; AL_Shutdown then returns false at once.
    g_SoundHardwareInitialised = true;
    g_musicFileName.clear();
    static const int32_t kNoArguments = 0;
    static const char* const kEmptyList[] = {nullptr};
    AL_Startup(&kNoArguments, kEmptyList);
    ReportALError();
}

void SoundHardware::Quit()
{
    if (g_AudioDisabled || !g_SoundHardwareInitialised)
        return;
    Audio_Shutdown();
    AL_Shutdown();
    MCI_Shutdown();
    g_SoundHardwareInitialised = false;
}

void SoundHardware::Tick()
{
    if (g_AudioDisabled || Audio_IsSuspended())
        return;
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("OpenAL error: %d (%s)\n", error, "SoundHardware::Tick");
    while (g_MusicFadeTicks >= 1) {
        g_MusicVolume += g_MusicFadeStep;
        g_MusicFadeTicks -= 1;
        MCI_SetVolume(g_MusicVolume);
    }
}

SoundHardwareSound* SoundHardware::Load(const void* data, uint32_t size)
{
    if (g_AudioDisabled)
        return nullptr;
    const uint32_t buffer = SoundHardware_CreateBufferFromWAV(data, size);
    if (buffer == 0) {
        DebugConsole.Output("error on loading sfx\n");
        return nullptr;
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        DebugConsole.Output("AL error on load %08x(%d)\n", static_cast<unsigned>(error), error);
        return nullptr;
    }
    auto* sound = new SoundHardwareSound;
    sound->buffer = buffer;
    alGenSources(4, sound->sources);
    ReportALError();
    // The four sources share one buffer, so a sound can overlap itself up to four times without
    // its samples being loaded again.
    for (uint32_t source : sound->sources) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        ReportALError();
    }
    return sound;
}

void SoundHardware::Play(SoundHardwareSound* sound, bool loop)
{
    if (g_AudioDisabled || sound == nullptr)
        return;
    // The index runs 0, 1, 2, 3 and back to 0, so a fifth play reuses the first source even if it
    // is still sounding.
    const uint32_t source = sound->sources[sound->nextSource];
    sound->nextSource = sound->nextSource >= 3 ? 0 : sound->nextSource + 1;
    // The master volume is applied when a play starts, so a later change does not reach sources
    // already playing.
    alSourcef(source, AL_GAIN, sound->volume * masterVolume);
    ReportALError();
    alSourcei(source, AL_LOOPING, loop ? 1 : 0);
    ReportALError();
    alSourcePlay(source);
    ReportALError();
}

bool SoundHardware::Playing(SoundHardwareSound* sound)
{
    if (g_AudioDisabled || sound == nullptr)
        return false;
    bool playing = false;
    for (uint32_t source : sound->sources) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        ReportALError();
        playing = playing || state == AL_PLAYING;
    }
    return playing;
}

bool SoundHardware::Pause(SoundHardwareSound* sound)
{
    if (g_AudioDisabled || !Playing(sound))
        return false;
    for (uint32_t source : sound->sources)
        alSourcePause(source);
    return true;
}

void SoundHardware::Resume(SoundHardwareSound* sound)
{
    if (g_AudioDisabled || sound == nullptr)
        return;
    for (uint32_t source : sound->sources)
        alSourcePlay(source);
}

void SoundHardware::Stop(SoundHardwareSound* sound)
{
    if (g_AudioDisabled || sound == nullptr)
        return;
    for (uint32_t source : sound->sources)
        alSourceStop(source);
}

// Turns the duration into frame ticks and spreads the change evenly over them: at 60 frames per
// second a frame counts as 16 ms, so 500 ms makes 31 ticks, each carrying 1/31 of the difference.
void SoundHardware::SetVolume(SoundHardwareSound* sound, float volume, int32_t milliseconds)
{
    if (g_AudioDisabled || sound == nullptr)
        return;
    const float rate = g_SoundHardwareFrameRate != nullptr ? g_SoundHardwareFrameRate() : 0.0f;
    // Without a usable rate a frame counts as 33 ms. The two lower limits of 1 keep the later
    // divisions away from zero, at rates above 1000 and for durations shorter than a frame.
    int32_t frameTime = rate > 0.0f ? static_cast<int32_t>(1000.0f / rate) : 33;
    frameTime = std::max(frameTime, 1);
    const int32_t ticks = std::max(1, milliseconds / frameTime);
    // The music marker is the address 1, not a real object, so it has to be sorted out before
    // sound is dereferenced.
    if (sound == kSoundHardwareMusic) {
        g_MusicFadeStep = (volume - g_MusicVolume) / static_cast<float>(ticks);
        g_MusicFadeTicks = ticks;
        return;
    }
    sound->fadeStep = (volume - sound->volume) / static_cast<float>(ticks);
    sound->fadeTicks = static_cast<uint32_t>(ticks);
}

void SoundHardware::PlayMP3(const char* name, bool loop)
{
    if (g_AudioDisabled || name == nullptr)
        return;
    // StopMusic clears g_musicFileName, so it has to run before the new name is stored.
    if (!g_musicFileName.empty())
        StopMusic();
    g_musicFileName = name;
    MCI_PlayFile(g_musicFileName.c_str(), loop);
}

void SoundHardware::PlayMIDI(const char* name, bool loop)
{
    if (g_AudioDisabled || name == nullptr)
        return;
    if (!g_musicFileName.empty())
        StopMusic();
    g_musicFileName = name;
    // The last three characters give way to mp3, so theme.mid plays theme.mp3; shorter names stay
    // as they are, which also keeps the subtraction from wrapping.
    if (g_musicFileName.size() >= 3)
        g_musicFileName.replace(g_musicFileName.size() - 3, 3, "mp3");
    MCI_PlayFile(g_musicFileName.c_str(), loop);
}

bool SoundHardware::PlayingMP3()
{
    return !g_AudioDisabled && MCI_IsPlaying();
}

void SoundHardware::StopMusic()
{
    if (g_AudioDisabled)
        return;
    g_musicFileName.clear();
    MCI_Stop();
}

void SoundHardware::PauseMusic()
{
    if (!g_AudioDisabled)
        MCI_Pause();
}

void SoundHardware::ResumeMusic()
{
    if (!g_AudioDisabled)
        MCI_Resume();
}
