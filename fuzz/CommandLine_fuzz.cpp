// Feeds arbitrary text to the command-line parser as the whole line, then reads every argument it
// kept back: quotes may be left open, values missing, arguments too long or too many, and nothing
// may be read or kept past the limits.

#include "Zorvane_CommandLine.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParseCommandLine(text.c_str());
    const int32_t count = ParameterCount();
    if (count < 0 || count > kCommandLineMaxArguments)
        __builtin_trap();
    for (int32_t i = -1; i <= count; ++i)
        if (std::strlen(ParameterString(i)) >= static_cast<size_t>(kCommandLineArgumentBytes))
            __builtin_trap();
    CommandLine_Reset();
    return 0;
}
