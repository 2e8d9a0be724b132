#include "Files/Sound/KKOpenAL/AL_DeviceWasapi.h"

#include "Files/Base/Console.h"
#include "Files/Sound/KKOpenAL/AL_Device.h"
#include "Files/Sound/KKOpenAL/AL_Endpoint.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"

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

// Mixes on the clock with nowhere to put the blocks, trying the endpoint again now and then.
// True once it is back (and started), false when the device is asked to stop first.
bool RideOutLoss(ALCdevice_wasapi* device)
{
    DebugConsole.Output("Audio output device lost: mixing without output until it is back\n");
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
        if (now - lastAttempt >= static_cast<int64_t>(device->reopenIntervalMs) * 1000) {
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
        Sleep_ms(1);
    }
    return false;
}

int64_t PlaybackProcedure(Thread* thread)
{
    auto* device = static_cast<ALCdevice_wasapi*>(thread->userArg);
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
                std::memset(buffer, 0, static_cast<size_t>(free) * FormatBytes(device->format) * FormatChannels(device->format));
                aluMixData(device, buffer, free, true);
                AdvanceSources(device, free);
                ok = endpoint->ReleaseBuffer(free, false);
            }
        }
        if (!ok) {
            device->endpoint.reset();
            if (!RideOutLoss(device))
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
    thread.RequestStop();
    thread.Join();
}

void ALCdevice_wasapi::Open(const char*)
{
    if (!OpenEndpoint(this))
        g_ALError = AL_INVALID_VALUE;
}

void ALCdevice_wasapi::Close()
{
    thread.RequestStop();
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
    if (endpoint != nullptr)
        thread.Start(PlaybackProcedure, this, 2);
}

void ALCdevice_wasapi::Stop()
{
    thread.RequestStop();
}
