#pragma once
// The mixer: renders the current context's playing sources into one block of the device's format,
// then moves them on by the frames mixed. Both run on a device's mixing thread under the context
// mutex.

#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <atomic>
#include <cstdint>

// Engine clock of the end of the last mixed block (microseconds); 0 turns the sample-accurate
// start off until the first block or audio tick.
extern std::atomic<int64_t> g_LastMixTime;
// The audio tick's time of the current frame; a source that starts playing is stamped with it.
extern std::atomic<int64_t> g_AudioTickTime;

// The clock the mixer stamps its blocks with (the engine clock unless a test puts another in).
using ALClock = int64_t (*)();
void AL_SetMixClock(ALClock clock);
int64_t AL_MixClockNow();

void aluMixData(ALCdevice_struct* device, void* out, uint32_t frames, bool panAndRamp);
void AdvanceSources(ALCdevice_struct* device, uint32_t frames);

// Nine channel gains and the pitch factor of a source for the current listener and device.
void CalcSourceParams(ALsource_struct* source, ALCcontext_struct* context, ALCdevice_struct* device, float gain,
                      float* outGains, bool panAndRamp);
float ChannelMix(uint32_t sourceChannels, uint32_t deviceChannels, uint32_t sourceChannel, uint32_t deviceChannel);
uint32_t PanPosition(float re, float im);
void MixChannels(uint32_t sourceChannels, const float* sourceSamples, uint32_t deviceChannels, float* mixBuffer,
                 float* currentGains, const float* targetGains, uint32_t rampFrames, uint32_t firstFrame,
                 uint32_t frames);
