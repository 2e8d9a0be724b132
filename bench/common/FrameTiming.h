#pragma once
// What the drawing benchmarks share: a headless OpenGL device started for the engine, the wait for
// the device to finish, and the cost of a frame in wall-clock and processor time.

#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "Host/Gpu/GpuDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace zvbench {

// A width x height headless OpenGL device, started for the engine with a view over all of it; null
// (after saying so on stderr under the benchmark's name) when there is none.
inline std::unique_ptr<host::GpuDevice> StartHeadlessDevice(const char* bench, uint32_t width, uint32_t height)
{
    std::string error;
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
    std::unique_ptr<host::GpuDevice> device;
    if (context != nullptr)
        device = host::CreateGlDevice(std::move(context), width, height, error);
    if (device == nullptr) {
        std::fprintf(stderr, "%s: no graphics device: %s\n", bench, error.c_str());
        return nullptr;
    }
    GR_D3D_StartOnDevice(device.get());
    GR_SetOrthoView(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
    return device;
}

// Waits until the device has drawn what it was given, by reading one pixel back.
inline void SyncDevice()
{
    delete[] GR_D3D_ReadScreenPixels(0, 0, 1, 1);
}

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
    SyncDevice();
    const double cpuStart = ProcessCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++)
        frame();
    SyncDevice();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return {spent.count() / frames, (ProcessCpuMilliseconds() - cpuStart) / frames};
}

} // namespace zvbench
