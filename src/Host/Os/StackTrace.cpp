#include "Host/Os/StackTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace host {
__attribute__((noinline)) int CaptureStack(void** frames, int count)
{
    if (frames == nullptr || count < 1)
        return 0;
    // A few more than asked, so that this function's own frame, and any that a wrapper of
    // backtrace() adds beneath it (the address sanitizer's does), can be dropped: the trace starts
    // where this function returns to.
    constexpr int kOwnFrames = 4;
    void* all[256 + kOwnFrames];
    const int wanted = (count < 256 ? count : 256) + kOwnFrames;
    const int captured = backtrace(all, wanted);
    const void* returnPoint = __builtin_return_address(0);
    int first = 1;
    for (int i = 0; i < captured && i < kOwnFrames; ++i)
        if (all[i] == returnPoint) {
            first = i;
            break;
        }
    int kept = 0;
    for (int i = first; i < captured && kept < count; ++i)
        frames[kept++] = all[i];
    return kept;
}

bool FindSymbol(const void* address, char* name, size_t nameBytes, uintptr_t* symbolAddress)
{
    *symbolAddress = reinterpret_cast<uintptr_t>(address);
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_sname == nullptr) {
        // Without a symbol the module still tells where the address lies.
        const char* module = info.dli_fname != nullptr ? std::strrchr(info.dli_fname, '/') : nullptr;
        std::snprintf(name, nameBytes, "%s", module != nullptr ? module + 1 : "?");
        return false;
    }
    if (info.dli_saddr != nullptr)
        *symbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::snprintf(name, nameBytes, "%s", status == 0 && demangled != nullptr ? demangled : info.dli_sname);
    std::free(demangled);
    return true;
}
} // namespace host
