/*
 * In sanitizer builds, walks the libraries loaded at the time of the call and pins those whose
 * path looks like a Mesa or LLVM driver part. A driver loaded later is not covered, so the call
 * belongs after the driver is in use.
 */
#include "Host/Gpu/DriverResidency.h"

#if defined(ZV_SANITIZE_BUILD)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace host {

#if defined(ZV_SANITIZE_BUILD)
namespace {
bool IsDriverLibrary(const char* path)
{
    return std::strstr(path, "_dri.so") != nullptr || std::strstr(path, "libgallium") != nullptr ||
           std::strstr(path, "libLLVM") != nullptr || std::strstr(path, "libEGL_mesa") != nullptr ||
           std::strstr(path, "libGLX_mesa") != nullptr;
}

int PinLibrary(dl_phdr_info* info, size_t, void*)
{
    // Opening a loaded library again with RTLD_NODELETE keeps it mapped after every dlclose.
    if (info->dlpi_name != nullptr && IsDriverLibrary(info->dlpi_name))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero continues the walk; any other value would end it.
    return 0;
}
} // namespace

void KeepGraphicsDriverLoaded()
{
    dl_iterate_phdr(PinLibrary, nullptr);
}
#else
void KeepGraphicsDriverLoaded() {}
#endif

} // namespace host
