// The allocator's backtrace: the calling thread's stack as text, one "%i: %s - 0x%0X\r\n" line per
// frame. It sits beside the stack walker it reads, so that the allocator itself needs no back end.
#include "Host/Os/StackTrace.h"
#include "Platform/MemoryManager.h"

#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kMaxFrames = 100;
constexpr size_t kMaxNameBytes = 255;
// A line: the number, the name, the separators and a 64-bit address.
constexpr size_t kLineBytes = kMaxNameBytes + 48;
} // namespace

char* MemoryManager::GetBacktrace()
{
    void* frames[kMaxFrames];
    int count = host::CaptureStack(frames, kMaxFrames);
    size_t capacity = size_t(count) * kLineBytes + 1;
    auto* text = static_cast<char*>(std::malloc(capacity));
    if (text == nullptr)
        return nullptr;
    size_t used = 0;
    text[0] = '\0';
    // Frame 0 is this function; the outermost frame is numbered 0. The address is printed whole:
    // a 64-bit process's addresses do not fit the 32-bit form.
    for (int i = 1; i < count; ++i) {
        char name[kMaxNameBytes + 1];
        uintptr_t address;
        host::FindSymbol(frames[i], name, sizeof name, &address);
        int written =
            std::snprintf(text + used, capacity - used, "%i: %s - 0x%0" PRIXPTR "\r\n", count - i - 1, name, address);
        if (written > 0)
            used += std::min(size_t(written), capacity - used - 1);
    }
    return text;
}
