// The OpenGL module's export: the device and the surfaceless context on libepoxy.
#include "Host/Gpu/GlModule.h"

namespace host {
namespace {
constexpr GlModule kModule = {MakeEglSurfacelessContext, MakeGlDevice};
} // namespace
} // namespace host

extern "C" __attribute__((visibility("default"))) const host::GlModule* ZorvaneGlModule()
{
    return &host::kModule;
}
