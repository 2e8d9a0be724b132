#pragma once
// The set-up the drawing benchmarks share: the run-time's graphics on a headless OpenGL device,
// and a wait for the device's work to end.

#include "Host/Gpu/GpuDevice.h"

#include <cstdint>
#include <memory>

namespace zvbench {
// Starts the run-time's graphics on a headless device with a target of the size and an orthographic
// view over it; null, after a message naming the program, when no device could be made. The
// device must outlive GR_D3D_StopDevice.
std::unique_ptr<host::GpuDevice> StartHeadlessDevice(const char* program, uint32_t width, uint32_t height);

// Returns once the device has done all the work given so far (a pixel is read back).
void WaitForDevice();
} // namespace zvbench
