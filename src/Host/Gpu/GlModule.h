#pragma once
// The OpenGL device, the headless context and libepoxy under them are a module, zorvane_gl.so,
// loaded when the first context or device is made (Host/Os/OptionalModule.h): a headless game that
// never draws loads neither libepoxy nor the GL driver. Its one export returns this table.

#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {
struct GlModule {
    std::unique_ptr<GlContext> (*createHeadlessContext)(std::string& error);
    std::unique_ptr<GpuDevice> (*createDevice)(std::unique_ptr<GlContext> context, uint32_t width, uint32_t height,
                                               std::string& error);
};

// The module's own makers, which its table holds (CreateHeadlessGlContext and CreateGlDevice reach
// them through the table).
std::unique_ptr<GlContext> MakeEglSurfacelessContext(std::string& error);
std::unique_ptr<GpuDevice> MakeGlDevice(std::unique_ptr<GlContext> context, uint32_t width, uint32_t height,
                                        std::string& error);
} // namespace host

// The OpenGL module's one export.
extern "C" const host::GlModule* ZorvaneGlModule();
