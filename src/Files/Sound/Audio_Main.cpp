#include "Files/Sound/Audio_Main.h"

#include "Files/Base/Console.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Files/Sound/SoundHardware.h"
#include "Host/Os/Clock.h"
#include "Zorvane_CommandLine.h"

#include <vector>

namespace {
constexpr int32_t kStartSources = 128;

bool g_initialised = false;
bool g_suspended = false;
std::vector<uint32_t> g_sources;

void ReportALError(const char* where)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("OpenAL error: %d (%s)\n", error, where);
}

void DeleteSources()
{
    for (uint32_t source : g_sources)
        alSourcei(source, AL_BUFFER, 0);
    if (!g_sources.empty())
        alDeleteSources(static_cast<ALsizei>(g_sources.size()), g_sources.data());
    g_sources.clear();
}
} // namespace

void Audio_CreateSources(int32_t count)
{
    g_sources.assign(static_cast<size_t>(count), 0);
    alGenSources(count, g_sources.data());
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("Error creating audio sources %d\n", error);
    Audio_SetVoiceLimit(count);
}

void Audio_Init()
{
    if (g_AudioDisabled)
        g_Options.audioGroupsEnabled = false;
    if (g_pSoundHardware == nullptr)
        g_pSoundHardware = new SoundHardware;
    g_pSoundHardware->Init();
    g_initialised = false;
    if (g_AudioDisabled || !g_Options.audioGroupsEnabled)
        return;
    g_initialised = true;
    g_suspended = false;
    Audio_CreateSources(kStartSources);
    alDistanceModel(AL_INVERSE_DISTANCE);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportALError("Audio_Init");
}

void Audio_PrepareGroupZero()
{
    if (g_initialised)
        Audio_PrepareSounds();
}

// stand-in: the asynchronous system events arrive with the rest of the audio front end.
void Audio_PostSystemStatusEvent() {}

bool Audio_IsActive()
{
    return g_initialised && !g_suspended;
}

const uint32_t* Audio_Sources()
{
    return g_sources.data();
}

int32_t Audio_SourceCount()
{
    return static_cast<int32_t>(g_sources.size());
}

void Audio_Tick()
{
    if (g_pSoundHardware != nullptr)
        g_pSoundHardware->Tick();
    if (!Audio_IsActive())
        return;
    const int64_t now = Timing_Time();
    int64_t unset = 0;
    g_LastMixTime.compare_exchange_strong(unset, now);
    g_AudioTickTime.store(now);
    ReportALError("Audio_Tick Start");
    Audio_VoicePass();
    ReportALError("Audio_Tick End");
}

void Audio_Shutdown()
{
    if (!g_initialised)
        return;
    Audio_StopAllVoices();
    DeleteSources();
    Audio_FreeVoices();
    Audio_FreeSounds();
    g_initialised = false;
}

void Audio_Quit()
{
    if (g_pSoundHardware == nullptr)
        return;
    g_pSoundHardware->Quit();
    delete g_pSoundHardware;
    g_pSoundHardware = nullptr;
}
