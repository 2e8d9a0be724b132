#pragma once
// The device the graphics side draws through, and its start and stop: starting on a device sets up
// the state objects, the vertex builder, the matrices and the render states; stopping releases
// everything made on it.

#include <cstdint>

namespace host {
class GpuDevice;
}

// The interpolate option of the game's window options (linear texture filtering by default).
extern bool g_DisplayInterpolate;

// The current device; null before start-up and after shutdown.
host::GpuDevice* GR_D3D_GetDevice();
// Makes the device current and builds everything the engine keeps on it.
void GR_D3D_StartOnDevice(host::GpuDevice* device);
// Releases everything the engine made on the current device and forgets it.
void GR_D3D_StopDevice();

// The multisample mask of a device: bit n for each of 2, 4, 8 and 16 samples that both colour
// and depth-stencil targets support.
int32_t GR_Display_ProbeMultisample(const host::GpuDevice& device);

// Reports a failed device call on the debug console with the call's text and where it was made.
void GR_D3D_ReportFailure(const char* call, int32_t line, const char* file);
