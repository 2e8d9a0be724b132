#include "Host/Audio/AudioEndpoint_Sdl.h"

#include "Host/Os/SdlLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace host {
namespace {
constexpr int kPlaybackFrequency = 48000;
constexpr Uint16 kDeviceSamples = 512;
// Blocks of the device's size kept queued ahead of the system.
constexpr uint32_t kQueuedBlocks = 4;

bool UsableChannelCount(int channels)
{
    return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8;
}

// ALSA prints its own lines on standard error when a machine has no sound card, before SDL moves on
// to the next driver; the engine already says once that it falls back to the null device. ALSA is
// loaded at run time, as SDL loads it, so it is silenced the same way when it is there at all.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaErrors()
{
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(ErrorHandler);
    static const bool silenced = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (alsa == nullptr)
            return false;
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set != nullptr)
            set(IgnoreAlsaError);
        return set != nullptr;
    }();
    (void)silenced;
}

// SDL's audio subsystem, brought up on first use and left up until the process ends: taking it
// down joins the ALSA hot-plug thread, which sleeps in steps of 100 ms, so every game without a
// sound card (a headless run) would wait that long once at start-up and again at exit.
bool AudioSubsystemUp()
{
    static const bool up = SdlLoad() != nullptr && (SilenceAlsaErrors(), Sdl().InitSubSystem(SDL_INIT_AUDIO) == 0);
    return up;
}

// An open SDL audio device, closed with its owner.
class SdlDevice {
public:
    explicit SdlDevice(SDL_AudioDeviceID id) : m_id(id) {}
    ~SdlDevice() { Sdl().CloseAudioDevice(m_id); }
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    bool Run(bool running)
    {
        Sdl().PauseAudioDevice(m_id, running ? 0 : 1);
        return true;
    }
    bool Lost() const { return Sdl().GetAudioDeviceStatus(m_id) == SDL_AUDIO_STOPPED; }
    SDL_AudioDeviceID Id() const { return m_id; }

private:
    SDL_AudioDeviceID m_id;
};

// Playback through SDL's queue: the queued bytes are the padding, and SDL's own thread drains them.
class SdlPlayback final : public AudioEndpoint {
public:
    SdlPlayback(SDL_AudioDeviceID device, const SDL_AudioSpec& have) : m_device(device)
    {
        m_format = {static_cast<uint32_t>(have.freq), have.channels, 32, true};
        m_frameBytes = have.channels * sizeof(float);
        m_bufferFrames = std::max<uint32_t>(kQueuedBlocks * have.samples, static_cast<uint32_t>(have.freq) / 25);
        m_periodMs = std::max<uint32_t>(1, have.samples * 1000u / static_cast<uint32_t>(have.freq) / 2);
        m_scratch.resize(static_cast<size_t>(m_bufferFrames) * m_frameBytes);
    }
    AudioFormat MixFormat() const override { return m_format; }
    uint32_t BufferFrames() const override { return m_bufferFrames; }
    bool Start() override { return m_device.Run(true); }
    bool Stop() override { return m_device.Run(false); }
    void WaitForRoom(uint32_t timeoutMs) override { Sdl().Delay(std::min(timeoutMs, m_periodMs)); }
    bool CurrentPadding(uint32_t* frames) override
    {
        if (m_device.Lost())
            return false;
        *frames = std::min(Sdl().GetQueuedAudioSize(m_device.Id()) / m_frameBytes, m_bufferFrames);
        return true;
    }
    uint8_t* GetBuffer(uint32_t frames) override { return frames <= m_bufferFrames ? m_scratch.data() : nullptr; }
    bool ReleaseBuffer(uint32_t frames, bool silent) override
    {
        if (frames > m_bufferFrames)
            return false;
        const size_t bytes = static_cast<size_t>(frames) * m_frameBytes;
        if (silent)
            std::fill(m_scratch.begin(), m_scratch.begin() + static_cast<ptrdiff_t>(bytes), 0);
        return Sdl().QueueAudio(m_device.Id(), m_scratch.data(), static_cast<Uint32>(bytes)) == 0;
    }

private:
    SdlDevice m_device;
    AudioFormat m_format;
    uint32_t m_frameBytes = 0;
    uint32_t m_bufferFrames = 0;
    uint32_t m_periodMs = 1;
    std::vector<uint8_t> m_scratch;
};

class SdlCapture final : public AudioCaptureEndpoint {
public:
    SdlCapture(SDL_AudioDeviceID device, const SDL_AudioSpec& have) : m_device(device)
    {
        m_format = {static_cast<uint32_t>(have.freq), have.channels, 32, true};
        m_frameBytes = have.channels * sizeof(float);
    }
    AudioFormat Format() const override { return m_format; }
    bool Start() override { return m_device.Run(true); }
    bool Stop() override { return m_device.Run(false); }
    bool NextPacketSize(uint32_t* frames) override
    {
        if (m_device.Lost())
            return false;
        *frames = Sdl().GetQueuedAudioSize(m_device.Id()) / m_frameBytes;
        return true;
    }
    bool GetBuffer(const uint8_t** data, uint32_t maxFrames, uint32_t* frames, uint32_t* flags) override
    {
        m_packet.resize(static_cast<size_t>(maxFrames) * m_frameBytes);
        const Uint32 got = Sdl().DequeueAudio(m_device.Id(), m_packet.data(), static_cast<Uint32>(m_packet.size()));
        *data = m_packet.data();
        *frames = got / m_frameBytes;
        *flags = 0;
        return true;
    }
    bool ReleaseBuffer(uint32_t) override { return true; }

private:
    SdlDevice m_device;
    AudioFormat m_format;
    uint32_t m_frameBytes = 0;
    std::vector<uint8_t> m_packet;
};

SDL_AudioDeviceID OpenPlaybackDevice(SDL_AudioSpec* have, bool allowChannelChange, const char* name = nullptr)
{
    SDL_AudioSpec want{};
    want.freq = kPlaybackFrequency;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kDeviceSamples;
    const int changes = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | (allowChannelChange ? SDL_AUDIO_ALLOW_CHANNELS_CHANGE : 0);
    return Sdl().OpenAudioDevice(name, 0, &want, have, changes);
}

std::vector<std::string> EndpointNames(int capture)
{
    std::vector<std::string> names;
    if (!AudioSubsystemUp())
        return names;
    const int count = Sdl().GetNumAudioDevices(capture);
    for (int i = 0; i < count; ++i) {
        const char* name = Sdl().GetAudioDeviceName(i, capture);
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

class SdlSystem final : public AudioSystem {
public:
    std::unique_ptr<AudioEndpoint> OpenPlayback() override { return OpenPlaybackNamed(std::string()); }

    std::vector<std::string> PlaybackEndpointNames() override { return EndpointNames(0); }

    std::unique_ptr<AudioEndpoint> OpenPlaybackNamed(const std::string& name) override
    {
        if (!AudioSubsystemUp())
            return nullptr;
        const char* wanted = name.empty() ? nullptr : name.c_str();
        SDL_AudioSpec have{};
        SDL_AudioDeviceID device = OpenPlaybackDevice(&have, true, wanted);
        // A layout the mixer has no speaker set-up for is asked for in stereo instead.
        if (device != 0 && !UsableChannelCount(have.channels)) {
            Sdl().CloseAudioDevice(device);
            device = OpenPlaybackDevice(&have, false, wanted);
        }
        if (device == 0)
            return nullptr;
        return std::make_unique<SdlPlayback>(device, have);
    }

    std::vector<std::string> CaptureEndpointNames() override { return EndpointNames(1); }

    std::unique_ptr<AudioCaptureEndpoint> OpenCapture(const std::string& name, const AudioFormat& requested) override
    {
        if (!AudioSubsystemUp())
            return nullptr;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(requested.frequency);
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(requested.channels);
        want.samples = kDeviceSamples;
        SDL_AudioSpec have{};
        SDL_AudioDeviceID device = Sdl().OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
        if (device == 0)
            device = Sdl().OpenAudioDevice(nullptr, 1, &want, &have, 0);
        if (device == 0)
            return nullptr;
        return std::make_unique<SdlCapture>(device, have);
    }
};

} // namespace

AudioSystem& SdlAudioSystem()
{
    static SdlSystem system;
    return system;
}

} // namespace host
