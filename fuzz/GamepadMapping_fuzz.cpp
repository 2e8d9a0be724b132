// Arbitrary text as mapping strings, one per line as a mapping file would hold them: each line
// parses or is refused, and what parses writes back as a string that parses again.

#include "Files/IO/Gamepad_Mapping.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        // Parse reads up to the terminator, so a line ends at the first zero byte too.
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        std::unique_ptr<GamepadMapping> mapping(GamepadMapping_Parse(line.c_str()));
        if (mapping == nullptr)
            continue;
        const std::string written = GamepadMapping_ToString(*mapping);
        std::unique_ptr<GamepadMapping> again(GamepadMapping_Parse(written.c_str()));
        if (again == nullptr)
            __builtin_trap();
    }
    return 0;
}
