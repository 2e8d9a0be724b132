#include "Files/Sound/KKOpenAL/AL_DeviceWasapi.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Device.h"
#include "Files/Sound/KKOpenAL/AL_Endpoint.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kWaitMs = 2000;

// Opens the default endpoint and leaves its buffer full of silence; false when there is none.
bool OpenEndpoint(ALCdevice_wasapi* device)
{
    std::unique_ptr<AudioEndpoint> endpoint = GetAudioSystem().OpenPlayback();
    if (endpoint == nullptr)
        return false;
    const AudioFormat mix = endpoint->MixFormat();
    const uint32_t frames = endpoint->BufferFrames();
    uint32_t padding = 0;
    if (mix.frequency == 0 || frames == 0 || !endpoint->CurrentPadding(&padding))
        return false;
    if (padding < frames) {
        if (endpoint->GetBuffer(frames - padding) == nullptr || !endpoint->ReleaseBuffer(frames - padding, true))
            return false;
    }
    // An endpoint whose frames the device formats cannot describe is refused.
    const ALenum format = AL_FormatOfMixFormat(mix);
    if (FormatChannels(format) != mix.channels)
        return false;
    device->frequency = mix.frequency;
    device->channelCount = mix.channels;
    device->numUpdates = 1;
    device->format = format;
    device->bufferFrames = frames;
    device->endpoint = std::move(endpoint);
    return true;
}

// Mixes on the clock with nowhere to put the blocks, napping until the next block is due. With
// reopen, tries the endpoint again now and then and answers true once it is back (and started);
// false when the device is asked to stop first.
bool MixWithoutOutput(ALCdevice_wasapi* device, bool reopen)
{
    const uint32_t frames = device->updateSize;
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(frames) * 8 * kSpeakerCodes]);
    int64_t start = AL_MixClockNow();
    int64_t lastAttempt = start;
    while (!device->thread.StopRequested()) {
        int64_t due = (AL_MixClockNow() - start) * device->frequency / 1000000;
        while (due >= frames) {
            aluMixData(device, block.get(), frames, true);
            AdvanceSources(device, frames);
            due -= frames;
            start += static_cast<int64_t>(frames) * 1000000 / device->frequency;
        }
        const int64_t now = AL_MixClockNow();
        if (reopen && now - lastAttempt >= static_cast<int64_t>(device->reopenIntervalMs) * 1000) {
            lastAttempt = now;
            const ALenum format = device->format;
            if (OpenEndpoint(device) && device->endpoint->Start()) {
                if (device->format != format)
                    SetupSpeakers(device);
                DebugConsole.Output("Audio output device is back\n");
                return true;
            }
            device->endpoint.reset();
        }
        int64_t waitMs = (frames - due) * 1000 / device->frequency;
        if (reopen)
            waitMs = std::min<int64_t>(waitMs, device->reopenIntervalMs);
        Sleep_ms(static_cast<uint32_t>(std::max<int64_t>(waitMs, 1)));
    }
    return false;
}

// Waits for the first sound (OutputWanted, which opens the endpoint); false when the device is
// asked to stop first.
bool WaitUntilWanted(ALCdevice_wasapi* device)
{
    std::unique_lock<std::mutex> hold(device->wakeLock);
    device->wake.wait(hold, [&] { return device->outputWanted.load() || device->thread.StopRequested(); });
    return !device->thread.StopRequested();
}

int64_t PlaybackProcedure(Thread* thread)
{
    auto* device = static_cast<ALCdevice_wasapi*>(thread->userArg);
    if (!WaitUntilWanted(device))
        return 0;
    if (device->endpoint == nullptr) {
        // No endpoint came: the device goes on as the null device would, into nothing.
        MixWithoutOutput(device, false);
        return 0;
    }
    while (!device->thread.StopRequested()) {
        AudioEndpoint* endpoint = device->endpoint.get();
        endpoint->WaitForRoom(kWaitMs);
        uint32_t padding = 0;
        bool ok = endpoint->CurrentPadding(&padding);
        if (ok && padding < device->bufferFrames) {
            const uint32_t free = device->bufferFrames - padding;
            uint8_t* buffer = endpoint->GetBuffer(free);
            ok = buffer != nullptr;
            if (ok) {
                std::memset(buffer, 0,
                            static_cast<size_t>(free) * FormatBytes(device->format) * FormatChannels(device->format));
                aluMixData(device, buffer, free, true);
                AdvanceSources(device, free);
                ok = endpoint->ReleaseBuffer(free, false);
            }
        }
        if (!ok) {
            device->endpoint.reset();
            DebugConsole.Output("Audio output device lost: mixing without output until it is back\n");
            if (!MixWithoutOutput(device, true))
                break;
        }
    }
    return 0;
}
} // namespace

ALenum AL_FormatOfMixFormat(const AudioFormat& mix)
{
    const uint32_t channels = mix.channels;
    if (mix.isFloat || mix.bitsPerSample == 32) {
        if (!mix.isFloat)
            return AL_FORMAT_STEREO_FLOAT32;
        switch (channels) {
        case 2:
            return AL_FORMAT_STEREO_FLOAT32;
        case 4:
            return AL_FORMAT_QUAD32;
        case 6:
            return AL_FORMAT_51CHN32;
        case 7:
            return AL_FORMAT_61CHN32;
        case 8:
            return AL_FORMAT_71CHN32;
        default:
            return AL_FORMAT_MONO_FLOAT32;
        }
    }
    if (mix.bitsPerSample == 16) {
        switch (channels) {
        case 2:
            return AL_FORMAT_STEREO16;
        case 4:
            return AL_FORMAT_QUAD16;
        case 6:
            return AL_FORMAT_51CHN16;
        case 7:
            return AL_FORMAT_61CHN16;
        case 8:
            return AL_FORMAT_71CHN16;
        default:
            return AL_FORMAT_MONO16;
        }
    }
    if (mix.bitsPerSample == 8) {
        switch (channels) {
        case 2:
            return AL_FORMAT_STEREO8;
        case 4:
            return AL_FORMAT_QUAD8;
        case 6:
            return AL_FORMAT_51CHN8;
        case 7:
            return AL_FORMAT_61CHN8;
        case 8:
            return AL_FORMAT_71CHN8;
        default:
            return AL_FORMAT_MONO8;
        }
    }
    return AL_FORMAT_STEREO_FLOAT32;
}

ALCdevice_wasapi::ALCdevice_wasapi() = default;

ALCdevice_wasapi::~ALCdevice_wasapi()
{
    StopThread();
    thread.Join();
}

// The endpoint waits for the first sound (OutputWanted): opening the system's sound service costs
// more than the rest of a game's start, and many runs play nothing. Until then the device keeps the
// format asked of every endpoint, which the endpoint's own replaces when it opens.
void ALCdevice_wasapi::Open(const char*)
{
    frequency = kRequestedFrequency;
    channelCount = 2;
    numUpdates = 1;
    format = AL_FORMAT_STEREO_FLOAT32;
}

// The endpoint opens on the thread that plays the first sound (the game's) rather than on the
// mixing thread, so that SDL's sound subsystem comes up beside its other subsystems' calls, not
// across them. The speakers are set up for its format and the mixing thread starts then too: a
// game that plays nothing never does either.
void ALCdevice_wasapi::OutputWanted()
{
    if (outputWanted.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> hold(wakeLock);
    if (outputWanted.load())
        return;
    if (!OpenEndpoint(this) || !endpoint->Start()) {
        endpoint.reset();
        OutputConsole.Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    }
    SetupSpeakers(this);
    outputWanted = true;
    if (mixing)
        thread.Start(PlaybackProcedure, this, 2);
    wake.notify_all();
}

void ALCdevice_wasapi::StopThread()
{
    thread.RequestStop();
    std::lock_guard<std::mutex> hold(wakeLock);
    wake.notify_all();
}

void ALCdevice_wasapi::Close()
{
    StopThread();
    thread.Join();
    if (endpoint != nullptr)
        endpoint->Stop();
}

void ALCdevice_wasapi::Reset()
{
    if (endpoint != nullptr && !endpoint->Start())
        g_ALError = AL_INVALID_VALUE;
}

void ALCdevice_wasapi::Start()
{
    std::lock_guard<std::mutex> hold(wakeLock);
    mixing = true;
    if (outputWanted.load())
        thread.Start(PlaybackProcedure, this, 2);
}

void ALCdevice_wasapi::Stop()
{
    {
        std::lock_guard<std::mutex> hold(wakeLock);
        mixing = false;
    }
    StopThread();
}
