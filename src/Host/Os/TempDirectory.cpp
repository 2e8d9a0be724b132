#include "Host/Os/TempDirectory.h"

#include "Host/Os/Files.h"
#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>

namespace {
char* g_tempDirectory = nullptr;

// Random draws before every name in the range has surely been seen many times over.
constexpr int kMaxNameTries = 1000000;
} // namespace

const char* TempDirectory_Init()
{
    const char* found = "/tmp";
    for (const char* name : {"TMPDIR", "temp", "tmp"}) {
        // An empty value names no directory; try the next.
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            found = value;
            break;
        }
    }
    char* copy = KKStrDup(found);
    MemoryManager::Free(g_tempDirectory);
    g_tempDirectory = copy;
    return g_tempDirectory;
}

char* TempDirectory_Get()
{
    if (g_tempDirectory == nullptr)
        TempDirectory_Init();
    return KKStrDup(g_tempDirectory);
}

char* TempFileName(const char* extension)
{
    if (g_tempDirectory == nullptr)
        TempDirectory_Init();
    if (extension == nullptr)
        extension = "";
    size_t length = std::strlen(g_tempDirectory);
    const char* separator = length > 0 && IsPathSeparator(g_tempDirectory[length - 1]) ? "" : "/";
    // Room for the directory, a separator, "a", five digits, the extension and the terminator.
    uint64_t size = length + 1 + 1 + 5 + std::strlen(extension) + 1;
    auto* name = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
    for (int tries = 0; tries < kMaxNameTries; ++tries) {
        std::snprintf(name, size, "%s%sa%u%s", g_tempDirectory, separator, Random_Int(100000), extension);
        struct stat st;
        if (lstat(NativePath(name).c_str(), &st) != 0)
            return name;
    }
    MemoryManager::Free(name);
    return nullptr;
}
