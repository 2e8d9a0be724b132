#include "Host/Os/Environment.h"

#include "Platform/MemoryManager.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

char* GetEnvironmentVariableUTF8(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return KKStrDup(std::getenv(name));
}

char* GetCurrentDirectoryUTF8()
{
    // Grow the buffer until the whole name fits; deep or long names are returned in full.
    for (uint64_t size = 1024;; size *= 2) {
        auto* text = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
        if (getcwd(text, size) != nullptr)
            return text;
        MemoryManager::Free(text);
        if (errno != ERANGE)
            return nullptr;
    }
}
