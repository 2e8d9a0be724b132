/*
 * Makes contexts and devices by calling through the function table of a module loaded on demand.
 * Both calls fetch that table themselves, so neither depends on the other having run first.
 */
#include "Host/Gpu/GlModule.h"

#include "Host/Os/OptionalModule.h"

namespace host {
namespace {
const GlModule* LoadGlModule(std::string& error)
{
    return OptionalModuleTable<GlModule>("zorvane_gl.so", "ZorvaneGlModule", &error);
}
} // namespace

std::unique_ptr<GlContext> CreateHeadlessGlContext(std::string& error)
{
    const GlModule* module = LoadGlModule(error);
    return module != nullptr ? module->createHeadlessContext(error) : nullptr;
}

std::unique_ptr<GpuDevice> CreateGlDevice(std::unique_ptr<GlContext> context, uint32_t width, uint32_t height,
                                          std::string& error)
{
    const GlModule* module = LoadGlModule(error);
    // Without the module the context is not moved on; this function still owns it and destroys it
    // as null is returned.
    return module != nullptr ? module->createDevice(std::move(context), width, height, error) : nullptr;
}
} // namespace host
