// Output and capture devices: the null device's real-time blocks on a clock the test moves, the
// system output device on a fake endpoint (loss and return) and on SDL2's dummy driver, and the
// capture path fed with known samples.

#include "ALTestContext.h"
#include "Files/Sound/Audio_Render.h"
#include "Files/Sound/KKOpenAL/AL_Capture.h"
#include "Files/Sound/KKOpenAL/AL_DeviceNull.h"
#include "Files/Sound/KKOpenAL/AL_DeviceWasapi.h"
#include "Files/Sound/KKOpenAL/AL_Endpoint.h"
#include "support/ChildProcess.h"
#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;

std::atomic<int64_t> g_fakeNow{0};
int64_t FakeNow()
{
    return g_fakeNow.load();
}

// Waits until the condition holds, for at most a minute (a loaded machine is slow to schedule the
// mixing thread); the wait ends as soon as it holds.
template <typename F> bool Eventually(F condition)
{
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return condition();
}

ALint SampleOffset(ALuint source)
{
    ALint offset = -1;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

ALint State(ALuint source)
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// A context current on a device the test owns.
class CurrentContext {
public:
    explicit CurrentContext(ALCdevice_struct* device) : m_device(device)
    {
        m_context = alcCreateContext(device);
        alcMakeContextCurrent(m_context);
    }
    ~CurrentContext()
    {
        alcMakeContextCurrent(nullptr);
        alcCloseDevice(m_device);
        alcDestroyContext(m_context);
        AL_SetMixClock(nullptr);
        g_LastMixTime.store(0);
    }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

    // A buffer holds its caller's samples, as the mixer's buffers do, so the context keeps them until
    // the device has closed: a test may hand it samples that end with the statement.
    ALuint Play(std::vector<int16_t> samples)
    {
        const std::vector<int16_t>& kept = m_samples.emplace_back(std::move(samples));
        ALuint buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, AL_FORMAT_MONO16, kept.data(), static_cast<ALsizei>(kept.size() * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(source, AL_SOURCE_NO_PAN, 1);
        alSourcePlay(source);
        return source;
    }

private:
    ALCdevice_struct* m_device;
    ALCcontext_struct* m_context;
    std::list<std::vector<int16_t>> m_samples; // a list: what is kept never moves
};

TEST(NullDevice, MixesOneBlockPerBlockOfClockAndCatchesUpAfterAStall)
{
    g_fakeNow.store(1000);
    AL_SetMixClock(FakeNow);
    auto* device = new ALCdevice_null;
    SetupSpeakers(device);
    CurrentContext al(device);
    const std::vector<int16_t> second(48000, 1000);
    const ALuint source = al.Play(second);
    device->Start();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(SampleOffset(source), 0) << "no block is due before 33,333 microseconds of clock";
    g_fakeNow.store(1000 + 33334);
    EXPECT_TRUE(Eventually([&] { return SampleOffset(source) == 1600; })) << SampleOffset(source);
    // A stall of 100 ms: the three blocks due are mixed at once.
    g_fakeNow.store(1000 + 133334);
    EXPECT_TRUE(Eventually([&] { return SampleOffset(source) == 4 * 1600; })) << SampleOffset(source);
    // A whole second later the sound has played out.
    g_fakeNow.store(1000 + 1200000);
    EXPECT_TRUE(Eventually([&] { return State(source) == AL_STOPPED; }));
}

// With a render file the device has no thread: each game step mixes its share of 48,000 frames a
// second into the file (a remainder carried to the next step, a large share in blocks of at most
// 1600), and the mix clock counts the frames rendered.
TEST(NullDevice, RendersEachStepsShareIntoTheFile)
{
    TempDir scratch("zv_null_render");
    const std::filesystem::path file = scratch.Path() / "mix.raw";
    AL_SetNullRenderFile(file.string().c_str());
    {
        auto* device = new ALCdevice_null;
        SetupSpeakers(device);
        CurrentContext al(device);
        // The mixer reads a buffer's samples where the caller keeps them: they outlive the source.
        const std::vector<int16_t> second(48000, 1000);
        const ALuint source = al.Play(second);
        device->Start();
        ASSERT_TRUE(AL_NullRendering());
        EXPECT_FALSE(device->thread.Running());
        const int64_t start = AL_MixClockNow();
        const struct {
            int32_t stepsPerSecond;
            ALint offset; // the source's position after the step
        } steps[] = {{60, 800}, {45, 800 + 1066}, {45, 800 + 2133}, {45, 800 + 3200}, {10, 4000 + 4800}, {0, 8800}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.stepsPerSecond);
            Audio_RenderStep(step.stepsPerSecond);
            EXPECT_EQ(SampleOffset(source), step.offset);
            EXPECT_EQ(AL_MixClockNow() - start, int64_t{step.offset} * 1000000 / 48000);
        }
    }
    EXPECT_FALSE(AL_NullRendering()) << "closed with its device";
    AL_SetNullRenderFile(nullptr);
    EXPECT_EQ(std::filesystem::file_size(file), 8800u * 2 * sizeof(int16_t));
}

TEST(NullDevice, StopsAndStartsAgain)
{
    g_fakeNow.store(0);
    AL_SetMixClock(FakeNow);
    auto* device = new ALCdevice_null;
    SetupSpeakers(device);
    CurrentContext al(device);
    const std::vector<int16_t> sound(48000, 1000);
    const ALuint source = al.Play(sound);
    device->Start();
    g_fakeNow.store(40000);
    ASSERT_TRUE(Eventually([&] { return SampleOffset(source) == 1600; }))
        << SampleOffset(source) << " state " << State(source);
    device->Stop();
    device->thread.Join();
    EXPECT_FALSE(device->thread.Running());
    g_fakeNow.store(400000);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(SampleOffset(source), 1600) << "a stopped device mixes nothing";
    device->Start(); // the clock starts again from now
    g_fakeNow.store(440000);
    EXPECT_TRUE(Eventually([&] { return SampleOffset(source) == 3200; })) << SampleOffset(source);
}

// A playback endpoint in memory: it takes every frame handed to it and plays (drains) what the
// test says; lost makes every call fail, as an unplugged device does.
struct FakeEndpointState {
    std::mutex lock;
    std::vector<float> played;
    uint32_t padding = 0;
    bool lost = false;
    int opens = 0;
    int refusals = 0; // opens still to refuse
};

class FakeEndpoint final : public AudioEndpoint {
public:
    explicit FakeEndpoint(FakeEndpointState& state) : m_state(state), m_buffer(512 * 2) {}
    AudioFormat MixFormat() const override { return {48000, 2, 32, true}; }
    uint32_t BufferFrames() const override { return 512; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    void WaitForRoom(uint32_t) override { std::this_thread::sleep_for(1ms); }
    bool CurrentPadding(uint32_t* frames) override
    {
        std::lock_guard<std::mutex> guard(m_state.lock);
        *frames = m_state.padding;
        return !m_state.lost;
    }
    uint8_t* GetBuffer(uint32_t frames) override
    {
        return frames <= 512 ? reinterpret_cast<uint8_t*>(m_buffer.data()) : nullptr;
    }
    bool ReleaseBuffer(uint32_t frames, bool silent) override
    {
        std::lock_guard<std::mutex> guard(m_state.lock);
        if (m_state.lost)
            return false;
        for (uint32_t i = 0; i < frames * 2; ++i)
            m_state.played.push_back(silent ? 0.0f : m_buffer[i]);
        m_state.padding += frames;
        return true;
    }

private:
    FakeEndpointState& m_state;
    std::vector<float> m_buffer;
};

// A capture endpoint that hands out the packets it was given, in the format it was given.
class FakeCapture final : public AudioCaptureEndpoint {
public:
    // Packets are offered only while `offered` holds, so that a test can hold them back.
    FakeCapture(AudioFormat format, std::vector<std::vector<float>> packets, const std::atomic<bool>& offered)
        : m_format(format), m_packets(std::move(packets)), m_offered(offered)
    {
    }
    AudioFormat Format() const override { return m_format; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool NextPacketSize(uint32_t* frames) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        *frames = m_offered.load() && m_next < m_packets.size() ? static_cast<uint32_t>(m_packets[m_next].size() / m_format.channels) : 0;
        return true;
    }
    bool GetBuffer(const uint8_t** data, uint32_t maxFrames, uint32_t* frames, uint32_t* flags) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const std::vector<float>& packet = m_packets[m_next];
        *data = reinterpret_cast<const uint8_t*>(packet.data());
        *frames = std::min<uint32_t>(maxFrames, static_cast<uint32_t>(packet.size() / m_format.channels));
        *flags = 0;
        return true;
    }
    bool ReleaseBuffer(uint32_t) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_next;
        return true;
    }

private:
    std::mutex m_lock;
    AudioFormat m_format;
    std::vector<std::vector<float>> m_packets;
    const std::atomic<bool>& m_offered;
    size_t m_next = 0;
};

class FakeSystem final : public AudioSystem {
public:
    explicit FakeSystem(FakeEndpointState* playback) : m_playback(playback) { m_previous = SetAudioSystem(this); }
    ~FakeSystem() override { SetAudioSystem(m_previous); }
    FakeSystem(const FakeSystem&) = delete;
    FakeSystem& operator=(const FakeSystem&) = delete;

    std::unique_ptr<AudioEndpoint> OpenPlayback() override
    {
        if (m_playback == nullptr)
            return nullptr;
        std::lock_guard<std::mutex> guard(m_playback->lock);
        if (m_playback->refusals > 0) {
            --m_playback->refusals;
            return nullptr;
        }
        ++m_playback->opens;
        m_playback->lost = false;
        m_playback->padding = 0;
        return std::make_unique<FakeEndpoint>(*m_playback);
    }
    std::vector<std::string> CaptureEndpointNames() override { return {"Loopback A", "Loopback B"}; }
    std::vector<std::string> PlaybackEndpointNames() override { return playbackNames; }
    std::unique_ptr<AudioEndpoint> OpenPlaybackNamed(const std::string& name) override
    {
        openedPlayback = name;
        return OpenPlayback();
    }
    std::unique_ptr<AudioCaptureEndpoint> OpenCapture(const std::string& name, const AudioFormat&) override
    {
        openedCapture = name;
        return std::make_unique<FakeCapture>(captureFormat, capturePackets, packetsOffered);
    }

    AudioFormat captureFormat{48000, 1, 32, true};
    std::vector<std::vector<float>> capturePackets;
    std::atomic<bool> packetsOffered{true};
    std::string openedCapture;
    std::vector<std::string> playbackNames;
    std::string openedPlayback;

private:
    FakeEndpointState* m_playback;
    AudioSystem* m_previous;
};

TEST(OutputDevice, OpensTheEndpointAndStartsMixingWhenTheFirstSoundPlays)
{
    FakeEndpointState endpoint;
    FakeSystem system(&endpoint);
    testing::internal::CaptureStdout();
    ALCdevice_struct* opened = alcOpenDevice();
    const std::string printed = testing::internal::GetCapturedStdout();
    auto* device = dynamic_cast<ALCdevice_wasapi*>(opened);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(printed, "") << "nothing is said about the output before it is needed";
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Until the endpoint opens, the device stands on the format every endpoint is asked for.
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->frequency, 48000u);
    CurrentContext al(device);
    std::this_thread::sleep_for(20ms);
    {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        EXPECT_EQ(endpoint.opens, 0) << "a device that plays nothing leaves the endpoint closed";
    }
    EXPECT_FALSE(device->thread.Running()) << "nor does it run its mixing thread";
    al.Play(std::vector<int16_t>(4800, 1000));
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        return endpoint.opens == 1;
    }));
    EXPECT_TRUE(device->thread.Running());
}

TEST(OutputDevice, FallsBackToMixingIntoNothingWhenTheFirstSoundFindsNoEndpoint)
{
    FakeSystem system(nullptr);
    ALCdevice_struct* device = alcOpenDevice();
    ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(device), nullptr);
    CurrentContext al(device);
    testing::internal::CaptureStdout();
    const ALuint source = al.Play(std::vector<int16_t>(4800, 1000)); // 0.1 s
    // The source still plays to its end on the clock, as the null device would play it.
    EXPECT_TRUE(Eventually([&] { return State(source) == AL_STOPPED; })) << State(source);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Could not initialize audio output device.  Falling back to use dummy output.\n");
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST(OutputDevice, MixesIntoTheEndpointAndComesBackAfterALoss)
{
    FakeEndpointState endpoint;
    FakeSystem system(&endpoint);
    ALCdevice_struct* opened = alcOpenDevice();
    auto* device = dynamic_cast<ALCdevice_wasapi*>(opened);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->frequency, 48000u);
    device->reopenIntervalMs = 5;
    CurrentContext al(device);
    const std::vector<int16_t> sound(96000, 16384);
    const ALuint source = al.Play(sound);
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        return endpoint.opens == 1;
    }));
    {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        ASSERT_EQ(endpoint.played.size(), 512u * 2) << "the endpoint starts with its buffer full of silence";
        endpoint.padding = 0; // it has played them
    }
    auto playedNonZero = [&] {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        for (float s : endpoint.played)
            if (s == 0.5f)
                return true;
        return false;
    };
    EXPECT_TRUE(Eventually(playedNonZero)) << "the source's samples reach the endpoint";

    // The endpoint goes away and refuses ten times (50 ms) to come back: the source still advances
    // meanwhile, on the clock.
    testing::internal::CaptureStdout();
    {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        endpoint.lost = true;
        endpoint.refusals = 10;
        endpoint.played.clear();
    }
    const ALint before = SampleOffset(source);
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        return endpoint.opens == 2 && !endpoint.played.empty();
    }));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Audio output device lost"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Audio output device is back"), std::string::npos) << printed;
    EXPECT_NE(SampleOffset(source), before);
    // Nothing drains the fake after its return: the device stops at a full buffer.
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> guard(endpoint.lock);
        return endpoint.padding == 512;
    }));
}

TEST(OutputDevice, PlaysOnSdlDummyDriverUntilTheSoundEnds)
{
    EnvOverride env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    ALCdevice_struct* opened = alcOpenDevice();
    ASSERT_NE(dynamic_cast<ALCdevice_wasapi*>(opened), nullptr) << "SDL's dummy driver is an endpoint";
    CurrentContext al(opened);
    const std::vector<int16_t> tenth(4800, 1000); // 0.1 s
    const ALuint source = al.Play(tenth);
    EXPECT_TRUE(Eventually([&] { return State(source) == AL_STOPPED; }));
}

TEST(OutputDevice, FormatOfTheEndpointMixFormat)
{
    struct Case {
        AudioFormat mix;
        ALenum format;
    };
    const Case cases[] = {
        {{48000, 2, 32, true}, AL_FORMAT_STEREO_FLOAT32}, {{48000, 6, 32, true}, AL_FORMAT_51CHN32},
        {{48000, 8, 32, true}, AL_FORMAT_71CHN32},        {{48000, 1, 32, true}, AL_FORMAT_MONO_FLOAT32},
        {{44100, 2, 16, false}, AL_FORMAT_STEREO16},      {{44100, 4, 16, false}, AL_FORMAT_QUAD16},
        {{44100, 7, 8, false}, AL_FORMAT_61CHN8},         {{44100, 2, 24, false}, AL_FORMAT_STEREO_FLOAT32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mix.channels << " channels, " << c.mix.bitsPerSample << " bits");
        EXPECT_EQ(AL_FormatOfMixFormat(c.mix), c.format);
    }
}

TEST(Capture, StepsAndScalesKnownSamplesIntoTheRing)
{
    FakeSystem system(nullptr);
    std::vector<float> packet(48);
    for (size_t i = 0; i < packet.size(); ++i)
        packet[i] = static_cast<float>(i) / 64.0f;
    system.capturePackets = {packet};
    // Held back until recording starts: before that the device records what arrives as silence.
    system.packetsOffered = false;
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_STREQ(list, "Loopback A");
    EXPECT_STREQ(list + std::strlen(list) + 1, "Loopback B");
    ALCdevice_struct* device = alcCaptureOpenDevice("Loopback B", 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(system.openedCapture, "Loopback B");
    alcCaptureStart(device);
    system.packetsOffered = true;
    ALint available = 0;
    EXPECT_TRUE(Eventually([&] {
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        return available == 16;
    })) << available;
    int16_t samples[16] = {};
    alcCaptureSamples(device, samples, 16);
    // 48 kHz to 16 kHz: every third input frame (step 49152), scaled by 32767.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(samples[k], static_cast<int16_t>(packet[3 * k] * 32767.0f)) << "sample " << k;
    alcCaptureCloseDevice(device);
}

TEST(Capture, ConvertsEachPacketLayout)
{
    const float stereo[8] = {0.5f, -0.5f, 1.0f, 0.0f, 0.25f, 0.25f, -1.0f, -1.0f};
    int16_t out[2048] = {};
    EXPECT_EQ(AL_ConvertCapturePacket(stereo, 4, 2, 32, 16000, out), 4u);
    EXPECT_EQ(out[0], 0) << "a stereo frame is averaged";
    EXPECT_EQ(out[1], static_cast<int16_t>(32767.0f * 0.5f));
    EXPECT_EQ(out[3], -32767);
    const int16_t mono16[3] = {7, -8, 9};
    EXPECT_EQ(AL_ConvertCapturePacket(mono16, 3, 1, 16, 16000, out), 3u);
    EXPECT_EQ(out[1], -8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AL_ConvertCapturePacket(stereo, 4, 3, 32, 16000, out), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unhandled input format : 3 channels, 32 bits per sample\n");
    const std::vector<float> loud(3000, 2.0f);
    EXPECT_EQ(AL_ConvertCapturePacket(loud.data(), 3000, 1, 32, 16000, out), 2048u) << "bounded by the scratch";
    EXPECT_EQ(out[0], 32767) << "out-of-range samples are clamped";
}

TEST(Capture, UnknownNameOpensNothing)
{
    FakeSystem system(nullptr);
    alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    testing::internal::CaptureStdout();
    EXPECT_EQ(alcCaptureOpenDevice("Loopback C", 16000, AL_FORMAT_MONO16, 32000), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not find device Loopback C\n");
}

TEST(Capture, RecordsFromSdlDummyDriver)
{
    EnvOverride env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    if (list[0] == '\0')
        GTEST_SKIP() << "SDL's dummy driver lists no capture device";
    ALCdevice_struct* device = alcCaptureOpenDevice(list, 16000, AL_FORMAT_MONO16, 32000);
    ASSERT_NE(device, nullptr);
    alcCaptureStart(device);
    ALint available = 0;
    EXPECT_TRUE(Eventually([&] {
        alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
        return available > 0;
    }));
    alcCaptureCloseDevice(device);
}

} // namespace
