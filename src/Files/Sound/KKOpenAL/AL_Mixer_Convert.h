#pragma once
// The converters of the mixer: a source's buffer data, resampled to the device rate with 14-bit
// fixed-point linear interpolation, into floats. They read the source's position and do not move it.

#include "Files/Sound/KKOpenAL/AL_Records.h"

#include <cstdint>

// The longest step a source may take per output frame: 1024 frames of its buffer.
constexpr uint32_t kMaxMixStep = 1024u << 14;

// The 14-bit fixed-point step of a source through its current buffer on the device.
uint32_t AL_SourceStep(const ALsource_struct* source, const ALCdevice_struct* device);

using ALConverter = uint32_t (*)(float* destination, uint32_t frames, const ALsource_struct* source, uint32_t step);

// The converter of a format's channels and bytes per sample, or null when there is none.
ALConverter AL_FindConverter(uint32_t channels, uint32_t bytesPerSample);
