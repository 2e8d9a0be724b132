#pragma once
// The cost of a drawing benchmark's frame in wall-clock and processor time, the device's work included.

#include "common/HeadlessDevice.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace zvbench {

inline double ProcessCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct FrameCost {
    double wall = 1e300; // milliseconds per frame
    double cpu = 1e300;  // processor milliseconds per frame, every thread of the process
    void KeepBest(const FrameCost& other)
    {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
    }
};

// Runs warmUpFrames frames, then times frames more, drawing on the device included.
template <typename Frame> FrameCost CostPerFrame(Frame frame, int warmUpFrames, int frames)
{
    for (int i = 0; i < warmUpFrames; i++)
        frame();
    WaitForDevice();
    const double cpuStart = ProcessCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        frame();
    WaitForDevice();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return {spent.count() / frames, (ProcessCpuMilliseconds() - cpuStart) / frames};
}

} // namespace zvbench
