#pragma once
// A device without a thread in a chosen format, with its speakers set up and a context made
// current, for tests that drive the AL layer and the mixer block by block.

#include "Files/Sound/KKOpenAL/AL_Api.h"
#include "Files/Sound/KKOpenAL/AL_Device.h"
#include "Files/Sound/KKOpenAL/AL_Mixer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// What the code run by f writes on standard output (the consoles' text).
template <typename F> std::string PrintedBy(F f)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// 1/sqrt(2) as a float: the gain of each of two speakers for a source between them.
inline constexpr float kHalfRoot2 = 0.70710677f;

class ALTestContext {
public:
    explicit ALTestContext(ALenum format = AL_FORMAT_STEREO16, uint32_t frequency = 48000)
    {
        device.format = format;
        device.frequency = frequency;
        SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
        alGetError();
        g_LastMixTime.store(0);
        g_AudioTickTime.store(0);
    }
    ~ALTestContext()
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        g_LastMixTime.store(0);
        AL_SetMixClock(nullptr);
    }
    ALTestContext(const ALTestContext&) = delete;
    ALTestContext& operator=(const ALTestContext&) = delete;

    // A source playing a buffer over the given samples (which the caller keeps alive).
    ALuint PlayBuffer(ALenum format, const void* data, ALsizei bytes, ALsizei frequency, bool play = true)
    {
        ALuint buffer = 0;
        ALuint source = 0;
        alGenBuffers(1, &buffer);
        alBufferData(buffer, format, data, bytes, frequency);
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
        if (play)
            alSourcePlay(source);
        return source;
    }

    // Mixes frames frames into 16-bit (or float) samples and moves the sources on, like a device
    // thread's block.
    std::vector<int16_t> Mix16(uint32_t frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames) * device.channelCount);
        aluMixData(&device, out.data(), frames, true);
        AdvanceSources(&device, frames);
        return out;
    }
    std::vector<float> MixFloat(uint32_t frames)
    {
        std::vector<float> out(static_cast<size_t>(frames) * device.channelCount);
        aluMixData(&device, out.data(), frames, true);
        AdvanceSources(&device, frames);
        return out;
    }

    ALCdevice_struct device;
    ALCcontext_struct* context = nullptr;
};
