#include "Host/Os/Process.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace host {
bool NativeDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    const std::string key = "TracerPid:";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10) != 0;
    return false;
}

void BreakIntoDebugger()
{
    if (NativeDebuggerAttached())
        std::raise(SIGTRAP);
}
} // namespace host
