#pragma once
// The scene both mixers render: 256 looping mono sounds placed around the listener.

#include <cstdint>
#include <ctime>
#include <vector>

// Processor time of the calling thread in seconds: what one core spends, whatever else runs.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct MixerBenchSource {
    const int16_t* samples = nullptr;
    int32_t frames = 0;
    int32_t rate = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
};

// Best seconds of mixing blocks x blockFrames stereo 16-bit frames at frequency with OpenAL Soft's
// loopback device, over repeats runs; negative when the loopback device cannot be made.
double OpenAlSoftRender(const std::vector<MixerBenchSource>& sources, int32_t frequency, int32_t blocks,
                        int32_t blockFrames, int32_t repeats, std::vector<int16_t>* firstBlock);
