#pragma once
// The null output device: it keeps the mixer running in real time on its own thread and throws
// the mixed blocks away, so that sources play, advance and finish as if there were sound.
//
// With a render file set (test tooling) it has no thread: the frame loop asks it for the samples
// of each game step, which it mixes and appends to the file, so the file follows game time and
// holds the same samples however fast or slow the machine runs.

#include "Files/Sound/KKOpenAL/AL_DeviceThread.h"
#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <cstdio>

struct ALCdevice_null : ALCdevice_struct {
    ALCdevice_null() = default;
    ~ALCdevice_null() override;
    void Start() override;
    void Stop() override;

    ALDeviceThread thread;
    uint8_t* blockBuffer = nullptr;
    int64_t startTime = 0;           // mix clock at Start
    std::FILE* renderFile = nullptr; // test tooling: where the blocks go instead of nowhere
};

// The rate the render file is mixed at, in sample frames a second.
constexpr int64_t kNullRenderRate = 48000;

// Test tooling: with a path set, the output goes to the null device, which appends every block it
// mixes to that file (raw samples in the device format: 16-bit stereo at kNullRenderRate). Null
// clears it.
void AL_SetNullRenderFile(const char* path);
const char* AL_GetNullRenderFile();

// True while a device renders into the render file in step with the game.
bool AL_NullRendering();
// The most frames one AL_NullRenderMix call takes (the device's block).
uint32_t AL_NullRenderBlockFrames();
// Mixes frames (at most a block) into the render file and moves the sources and the mix clock on
// by them; nothing without a rendering device.
void AL_NullRenderMix(uint32_t frames);
