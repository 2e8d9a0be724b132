/*
 * Asks the kernel for the executable's path through /proc.
 */
#include "Host/Entry/ModulePath.h"

#include <climits>
#include <unistd.h>

namespace host {
std::string GetModulePath()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts silently, so a full buffer counts as failure.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
        return std::string();
    return std::string(path, static_cast<size_t>(length));
}
} // namespace host
