#include "Host/Os/TempDirectory.h"

#include "Host/Os/Files.h"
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
