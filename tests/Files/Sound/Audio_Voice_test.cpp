// The audio front end's voices and emitters on the null device: priority stealing when every source
// is busy, soft stops finished by the tick, gain fades, the pitch clamp, emitter slots reused with
// their defaults, the falloff model codes, the channel count and suspension.

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/GameFile/GameFile_Options.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Host/Os/Clock.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Sound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {
// The front end started on the null device, with one looping buffer sound of silence to play.
class AudioFrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Options.audioGroupsEnabled = true;
        Audio_Init();
        ASSERT_TRUE(Audio_IsActive());
        m_data = CreateBuffer(4000, BUFFER_FIXED, 1);
        GetIBuffer(m_data)->m_UsedSize = 4000;
        m_sound = Audio_CreateBufferSound(m_data, 4, 8000, 0, 0, 0);
        ASSERT_EQ(m_sound, 100000);
    }
    void TearDown() override
    {
        Audio_Quit();
        DeleteIBuffer(m_data);
        g_Options.audioGroupsEnabled = false;
    }

    int32_t Play(float priority, bool loop = true)
    {
        SoundPlayParams params;
        SoundPlayParams_InitPlain(&params, m_sound, priority, loop);
        return Audio_PlaySound(params);
    }

    int32_t m_data = -1;
    int32_t m_sound = -1;
};

// Whether a thread of this process is asleep (state S in its stat line).
bool ThreadSleeps(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}

// Whether a file descriptor of this process is open on the path.
bool OpenInThisProcess(const std::string& path)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            return true;
    }
    return false;
}

TEST_F(AudioFrontEnd, AFullPoolStealsTheLowestLowerPriorityOnly)
{
    std::vector<int32_t> voices;
    for (int32_t i = 0; i < 128; ++i)
        voices.push_back(Play(5.0f));
    EXPECT_EQ(voices.front(), kVoiceIdBase + 1);
    EXPECT_EQ(voices.back(), kVoiceIdBase + 128);
    EXPECT_EQ(Play(5.0f), -1) << "equal priorities never steal";
    const int32_t stealer = Play(6.0f);
    EXPECT_EQ(stealer, kVoiceIdBase + 129);
    EXPECT_FALSE(Audio_IsPlaying(voices.front())) << "the first of the equal lowest is taken";
    EXPECT_TRUE(Audio_IsPlaying(voices[1]));
    EXPECT_TRUE(Audio_IsPlaying(stealer));
}

TEST_F(AudioFrontEnd, ASoftStopSilencesAtOnceAndFreesTheVoiceOnTheSecondTick)
{
    const int32_t voice = Play(1.0f);
    Audio_StopSound(voice);
    EXPECT_EQ(Audio_GetSoundGain(voice), 0.0f);
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "a stopping voice no longer counts as playing";
    const CNoise* record = Audio_FindVoice(voice);
    ASSERT_NE(record, nullptr);
    Audio_Tick();
    EXPECT_EQ(record->active, 1);
    Audio_Tick();
    EXPECT_EQ(record->active, 0);
}

// A streamed voice's hard stop is carried out by its decoding thread, which may let the voice go
// frames later on a busy machine: from the stop on, the voice does not count as playing.
TEST_F(AudioFrontEnd, AVoiceWhoseStopWasAskedIsNotPlayingWhileItsThreadCatchesUp)
{
    const int32_t voice = Play(1.0f);
    CNoise* record = Audio_FindVoice(voice);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Audio_IsPlaying(voice));
    record->stopped = 1; // as a stop handed to the decoding thread leaves it
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_FALSE(Audio_Exists(voice));
    for (int tick = 0; tick < 5; ++tick) {
        Audio_Tick();
        EXPECT_FALSE(Audio_IsPlaying(voice)) << "tick " << tick;
    }
}

TEST_F(AudioFrontEnd, GainFadesLinearlyToItsTargetAndNegativeTargetsAreZero)
{
    const int64_t before = Timing_Time();
    Audio_SetSoundGain(m_sound, 0.5f, 1000);
    const int64_t after = Timing_Time();
    Audio_SoundFadePass(before + 500000);
    EXPECT_NEAR(Audio_GetSoundGain(m_sound), 0.75f, 0.5f * static_cast<float>(after - before) / 1e6f + 1e-6f);
    Audio_SoundFadePass(after + 1000001);
    EXPECT_EQ(Audio_GetSoundGain(m_sound), 0.5f);
    Audio_SetSoundGain(m_sound, -2.0f, 0);
    EXPECT_EQ(Audio_GetSoundGain(m_sound), 0.0f);
}

TEST_F(AudioFrontEnd, PitchIsClampedToItsRange)
{
    const int32_t voice = Play(1.0f);
    Audio_SetSoundPitch(voice, 1000.0f);
    EXPECT_EQ(Audio_GetSoundPitch(voice), 256.0f);
    Audio_SetSoundPitch(voice, 0.0f);
    EXPECT_FLOAT_EQ(Audio_GetSoundPitch(voice), 0.0039f);
    Audio_SetSoundPitch(m_sound, 2.0f);
    EXPECT_EQ(Audio_GetSoundPitch(m_sound), 2.0f);
}

TEST_F(AudioFrontEnd, EmitterStatsCountTheRecordsAndTheHighestHeldSlot)
{
    int32_t records = -5, highest = -5, size = -5;
    Audio_EmitterStats(&records, &highest, &size);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(highest, -1);
    for (int i = 0; i < 3; ++i)
        Audio_CreateEmitter();
    Audio_EmitterFree(2);
    Audio_EmitterStats(&records, &highest, &size);
    EXPECT_EQ(records, 3) << "a freed emitter keeps its record for the next creation";
    EXPECT_EQ(highest, 2);
    EXPECT_GE(size, 3);
}

TEST_F(AudioFrontEnd, AFreedEmitterSlotIsTakenAgainWithItsDefaults)
{
    EXPECT_EQ(Audio_CreateEmitter(), 0);
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    EXPECT_EQ(Audio_CreateEmitter(), 2);
    Audio_EmitterFalloff(1, 5.0f, 50.0f, 2.0f);
    Audio_EmitterFree(1);
    EXPECT_FALSE(Audio_EmitterExists(1));
    EXPECT_EQ(Audio_CreateEmitter(), 1);
    const CEmitter* e = Audio_GetEmitter(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->falloffReference, 100.0f);
    EXPECT_EQ(e->falloffMaximum, 100000.0f);
    EXPECT_EQ(e->falloffFactor, 1.0f);
    Audio_EmitterPitch(1, -1.0f);
    EXPECT_EQ(Audio_EmitterGetPitch(1), 1.0f);
    Audio_EmitterGain(1, -1.0f);
    EXPECT_EQ(Audio_EmitterGetGain(1), 0.0f);
}

TEST_F(AudioFrontEnd, FalloffModelsMapToTheirCodesAndAnUnknownOneToMinusOne)
{
    EXPECT_EQ(Audio_GetFalloffModelCode(), 0);
    const int32_t codes[] = {0, AL_INVERSE_DISTANCE, AL_INVERSE_DISTANCE_CLAMPED, AL_LINEAR_DISTANCE,
                             AL_LINEAR_DISTANCE_CLAMPED, AL_EXPONENT_DISTANCE, AL_EXPONENT_DISTANCE_CLAMPED,
                             AL_INVERSE_DISTANCE_SCALED, AL_EXPONENT_DISTANCE_SCALED};
    for (int32_t model = 0; model < 9; ++model) {
        SCOPED_TRACE(model);
        Audio_SetFalloffModel(model);
        EXPECT_EQ(Audio_GetFalloffModelCode(), codes[model]);
    }
    Audio_SetFalloffModel(9);
    EXPECT_EQ(Audio_GetFalloffModelCode(), -1);
}

TEST_F(AudioFrontEnd, ChannelCountRebuildsTheSourcesAndForgetsTheVoices)
{
    const int32_t voice = Play(1.0f);
    Audio_SetChannelCount(1);
    EXPECT_EQ(Audio_SourceCount(), 2);
    EXPECT_FALSE(Audio_Exists(voice));
    Audio_SetChannelCount(5);
    EXPECT_EQ(Audio_SourceCount(), 6);
    Audio_SetChannelCount(5);
    EXPECT_EQ(Audio_SourceCount(), 6);
    EXPECT_GT(Play(1.0f), voice) << "voice ids go on counting";
}

TEST_F(AudioFrontEnd, ABufferSoundKeepsItsDataBufferReferenced)
{
    IBuffer* data = GetIBuffer(m_data);
    EXPECT_EQ(data->m_AudioRefCount, 1);
    const int32_t second = Audio_CreateBufferSound(m_data, 4, 8000, 0, 0, 0);
    EXPECT_EQ(data->m_AudioRefCount, 2);
    EXPECT_TRUE(Audio_FreeBufferSound(second));
    EXPECT_TRUE(Audio_FreeBufferSound(m_sound));
    EXPECT_EQ(data->m_AudioRefCount, 0);
    EXPECT_FALSE(Audio_FreeBufferSound(m_sound));
}
} // namespace

// Suspension (for a host that suspends the application): the tick leaves the voices alone and
// every decoding thread that has started acknowledges before the suspension returns.
TEST_F(AudioFrontEnd, SuspendingHoldsTheTickAndTheDecodingThreadsUntilResumed)
{
    std::vector<int16_t> samples(8000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((i % 40) * 800 - 16000);
    const std::vector<uint8_t> ogg = OggVorbisImage(samples, 1, 8000);
    cAudio_Sound sound;
    sound.compressed = 1;
    sound.compressedBytes = ogg.data();
    sound.compressedLength = static_cast<uint32_t>(ogg.size());
    sound.sampleRate = 8000;
    CNoise streamed;
    streamed.sourceIndex = Audio_SourceCount() - 1;
    ASSERT_GE(COggAudio_PlaySound(&sound, &streamed), 0);

    const int32_t voice = Play(1.0f);
    Audio_StopSound(voice);
    const CNoise* record = Audio_FindVoice(voice);
    ASSERT_NE(record, nullptr);

    const std::vector<std::string> lines = ConsoleOf([] { Audio_Suspend(); });
    const std::string thread = "Ogg thread " + std::to_string(streamed.sourceIndex % 4) + " suspended";
    EXPECT_EQ(lines, (std::vector<std::string>{"Suspending Audio...", thread, "Audio Suspended"}));
    EXPECT_TRUE(Audio_IsSuspended());
    EXPECT_FALSE(Audio_IsActive());
    for (int tick = 0; tick < 3; ++tick)
        Audio_Tick();
    EXPECT_EQ(record->active, 1) << "a suspended tick frees no voice";

    Audio_Resume();
    EXPECT_FALSE(Audio_IsSuspended());
    EXPECT_TRUE(Audio_IsActive());
    Audio_Resume(); // not suspended: nothing
    EXPECT_TRUE(Audio_IsActive());
    Audio_Tick();
    Audio_Tick();
    EXPECT_EQ(record->active, 0);
    COggAudio_Stop(&streamed);
    COggAudio_StopAll();
}

// Stopping every stream closes the one a decoding thread opens in the very pass it is in as the stop
// comes: the thread ends only after a pass that began with the stop asked. The stream reads from a
// named pipe, which holds the thread in that pass until the stop is waiting for it to end.
TEST_F(AudioFrontEnd, StoppingEveryStreamClosesOneOpenedAsTheStopCame)
{
    const std::vector<uint8_t> ogg = OggVorbisImage(std::vector<int16_t>(8000), 1, 8000);
    const std::string pipe = testing::TempDir() + "zv_stream_pipe_" + std::to_string(getpid());
    ::unlink(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    cAudio_Sound sound;
    sound.streamed = 1;
    sound.resolvedPath = KKStrDup(pipe.c_str());
    CNoise streamed;
    streamed.sourceIndex = Audio_SourceCount() - 1;
    ASSERT_GE(COggAudio_PlaySound(&sound, &streamed), 0);
    // The pipe opens for writing once the decoding thread has opened it, in the pass that took the play.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);

    std::atomic<pid_t> stopping{0};
    std::thread stopper([&] {
        stopping = gettid();
        COggAudio_StopAll();
    });
    // The stop has been asked once its thread sleeps: it waits for the decoding thread to end.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((stopping == 0 || !ThreadSleeps(stopping)) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(::write(writer, ogg.data(), ogg.size()), static_cast<ssize_t>(ogg.size()));
    ::close(writer);
    stopper.join();

    EXPECT_FALSE(OpenInThisProcess(pipe)) << "the stream is closed with the others";
    ::unlink(pipe.c_str());
}
