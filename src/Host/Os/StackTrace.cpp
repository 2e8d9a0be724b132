#include "Host/Os/StackTrace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace host {
int CaptureStack(void** frames, int count)
{
    if (frames == nullptr || count < 1)
        return 0;
    // One more than asked, so that this function's own frame can be dropped.
    void* all[257];
    int wanted = count < 256 ? count + 1 : 257;
    int captured = backtrace(all, wanted);
    int kept = 0;
    for (int i = 1; i < captured; ++i)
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
