// The calling thread's stack as text, one "%i: %s - 0x%0X\r\n" line per frame.
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace {
constexpr int kMaxFrames = 100;
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kLineBytes = kMaxNameBytes + 48;

// The symbol's name from a backtrace_symbols line "module(name+offset) [address]", demangled when
// it is a C++ name; the whole line when it names no symbol.
void SymbolName(const char* line, char* out, size_t outBytes)
{
    const char* open = std::strchr(line, '(');
    const char* end = open != nullptr ? std::strpbrk(open + 1, "+)") : nullptr;
    if (open == nullptr || end == nullptr || end == open + 1) {
        std::snprintf(out, outBytes, "%s", line);
        return;
    }
    std::snprintf(out, outBytes, "%.*s", static_cast<int>(end - open - 1), open + 1);
    int status = 0;
    char* demangled = abi::__cxa_demangle(out, nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr)
        std::snprintf(out, outBytes, "%s", demangled);
    std::free(demangled);
}
} // namespace

char* MemoryManager::GetBacktrace()
{
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    char** symbols = backtrace_symbols(frames, count);
    size_t capacity = size_t(count) * kLineBytes + 1;
    auto* text = static_cast<char*>(std::malloc(capacity));
    if (text == nullptr) {
        std::free(symbols);
        return nullptr;
    }
    size_t used = 0;
    text[0] = '\0';
    // Frame 0 is this function; the outermost frame is numbered 0.
    for (int i = 1; i < count; ++i) {
        char name[kMaxNameBytes + 1];
        SymbolName(symbols != nullptr ? symbols[i] : "?", name, sizeof name);
        Dl_info info{};
        const void* address = dladdr(frames[i], &info) != 0 && info.dli_saddr != nullptr ? info.dli_saddr : frames[i];
        int written = std::snprintf(text + used, capacity - used, "%i: %s - 0x%0X\r\n", count - i - 1, name,
                                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)));
        if (written > 0)
            used += std::min(size_t(written), capacity - used - 1);
    }
    std::free(symbols);
    return text;
}
