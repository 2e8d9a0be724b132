/*
 * Brings the sound hardware layer and the voice front end up, runs them each frame and takes them
 * down again. Audio_Init sets up the hardware layer in any case, but the sources and listener only
 * when audio is enabled, and g_initialised records which case holds. The source table, voice limit
 * and Ogg channels share one count, so Audio_SetChannelCount rebuilds them together.
 * Audio_Shutdown ends the front end, while Audio_Quit closes the media files and the hardware
 * layer.
 */
#include "Files/Sound/Audio_Main.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_MCI.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"
#include "Files/Sound/SoundHardware.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"

#include <algorithm>
#include <vector>

namespace {
constexpr int32_t kStartSources = 128;
constexpr int32_t kEventSystem = 75;

bool g_initialised = false;
bool g_suspended = false;
std::vector<uint32_t> g_sources;

// Reading the error also clears it, so a report covers the AL calls made since the previous read.
void ReportALError(const char* where)
{
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("OpenAL error: %d (%s)\n", error, where);
}

void DeleteSources()
{
    // Buffers are detached first, because AL refuses to delete a buffer that is still attached to
    // a source.
    for (uint32_t source : g_sources)
        alSourcei(source, AL_BUFFER, 0);
    if (!g_sources.empty())
        alDeleteSources(static_cast<ALsizei>(g_sources.size()), g_sources.data());
    g_sources.clear();
}

// Every voice stopped at once and the Ogg threads ended, so that nothing plays on the sources.
void StopEveryVoice()
{
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i)
        Audio_StopNoise(Audio_VoiceAt(i), true);
    COggAudio_StopAll();
    // A second pass, since the voice records may be reset only after the Ogg side has stopped as
    // well.
    for (int32_t i = 0; i < Audio_VoiceCount(); ++i)
        Audio_ResetNoise(Audio_VoiceAt(i));
}
} // namespace

void Audio_CreateSources(int32_t count)
{
    g_sources.assign(static_cast<size_t>(count), 0);
    alGenSources(count, g_sources.data());
    // Read here so that a failure to make sources is logged separately from errors of the setup
    // calls below.
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        DebugConsole.Output("Error creating audio sources %d\n", error);
    COggAudio_Setup(count);
    Audio_SetVoiceLimit(count);
    ReportALError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t count)
{
    if (!g_initialised)
        return;
    // At least two sources, an even count: 1 and 2 give 2, 5 and 6 give 6.
    const int32_t atLeastTwo = std::max(count, 2);
    const int32_t sources = atLeastTwo + atLeastTwo % 2;
    // An unchanged count returns before anything is stopped: asking for 127 or 128 with 128
    // sources leaves the sounds playing.
    if (sources == Audio_SourceCount())
        return;
    DebugConsole.Output("Audio setting channel count to %d\n", sources);
    // Voices stop before their sources are deleted, and the old voice records go before
    // Audio_CreateSources sets the new limit.
    StopEveryVoice();
    DeleteSources();
    Audio_FreeVoices();
    Audio_CreateSources(sources);
}

void Audio_Init()
{
    // Disabled audio also switches the option off, so other code that reads the option sees the
    // same answer.
    if (g_AudioDisabled)
        g_Options.audioGroupsEnabled = false;
    if (g_pSoundHardware == nullptr)
        g_pSoundHardware = new SoundHardware;
    g_pSoundHardware->Init();
    g_initialised = false;
    g_suspended = false;
    if (g_AudioDisabled || !g_Options.audioGroupsEnabled)
        return;
    g_initialised = true;
    Audio_ResetListener();
    Audio_CreateSources(kStartSources);
    alDistanceModel(AL_INVERSE_DISTANCE);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    // Three numbers for the facing direction, then three for up: facing +z with +y up, the same as
    // the defaults of CAudioListener.
    const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    ReportALError("Audio_Init");
}

void Audio_PrepareGroupZero()
{
    if (g_initialised)
        Audio_PrepareSounds();
}

void Audio_PostSystemStatusEvent()
{
    if (!g_initialised)
        return;
    const int32_t map = CreateDsMap(2, "event_type", 0.0, "audio_system_status", "status", 0.0, "available");
    Async_QueueMapEvent(map, kEventSystem);
}

void Audio_Suspend()
{
    DebugConsole.Output("Suspending Audio...\n");
    g_suspended = true;
    COggAudio_Suspend();
    DebugConsole.Output("Audio Suspended\n");
}

void Audio_Resume()
{
    // Without a suspend before it this does nothing, so the Ogg side is not resumed twice.
    if (!g_suspended)
        return;
    g_suspended = false;
    COggAudio_Resume();
}

bool Audio_IsSuspended()
{
    return g_suspended;
}

bool Audio_IsActive()
{
    return g_initialised && !g_suspended;
}

bool Audio_IsInitialised()
{
    return g_initialised;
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
    // Runs before the active test, so the hardware layer gets its tick even when the front end is
    // off or suspended.
    if (g_pSoundHardware != nullptr)
        g_pSoundHardware->Tick();
    if (!Audio_IsActive())
        return;
    // The mix clock: the engine clock, or game time while the output renders in step.
    const int64_t now = AL_MixClockNow();
    // Only a mix time still at 0 is replaced, which gives the first tick a starting point and
    // leaves a later value alone.
    int64_t unset = 0;
    g_LastMixTime.compare_exchange_strong(unset, now);
    g_AudioTickTime.store(now);
    // Group work comes first, so a load that has finished counts as loaded for the passes below.
    // The fade and voice passes share one value of now and so agree on the time.
    AudioGroup_Tick();
    Audio_ListenerPass();
    ReportALError("Audio_Tick Start");
    COggAudio_Update();
    Audio_SoundFadePass(now);
    Audio_VoicePass(now);
    Audio_EmitterPass();
    Audio_RecordingPass();
    Audio_QueuePass();
    ReportALError("Audio_Tick End");
}

void Audio_Shutdown()
{
    if (!g_initialised)
        return;
    Audio_StopAllRecordings();
    StopEveryVoice();
    // Comes before the sounds are freed, because a group's loading thread works on them until it
    // is joined here.
    AudioGroup_FreeAll();
    Audio_FreeEmitters();
    DeleteSources();
    Audio_FreeVoices();
    Audio_FreeRunTimeSounds();
    Audio_FreeSounds();
    // Cleared last; a second call then returns at the top.
    g_initialised = false;
}

void Audio_Quit()
{
    if (g_pSoundHardware == nullptr)
        return;
    // Has to precede the hardware layer's Quit, as the open media files play through the AL layer.
    MCI_CloseAll();
    g_pSoundHardware->Quit();
    delete g_pSoundHardware;
    g_pSoundHardware = nullptr;
}
