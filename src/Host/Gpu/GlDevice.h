#pragma once
// The graphics device on OpenGL 4.5 core. Clip space and face winding follow the engine's device
// conventions (upper-left origin, depth 0..1, clockwise front faces), so memory row 0 of every
// target is the top row and nothing is flipped. Frames are drawn into an off-screen back buffer;
// presenting copies it to the window when the context has one.

#include "Host/Gpu/GpuDevice.h"

#include <memory>
#include <string>

namespace host {

class GlContext;

// A device on a current context with a back buffer of the given size, made by the OpenGL module,
// which is loaded on the first call (Host/Gpu/GlModule.h); null with the reason in error.
std::unique_ptr<GpuDevice> CreateGlDevice(std::unique_ptr<GlContext> context, uint32_t width, uint32_t height,
                                          std::string& error);

} // namespace host
