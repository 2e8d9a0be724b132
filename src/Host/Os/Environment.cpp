/*
 * Copies what the system reports into the tracked allocator, so the caller's text outlasts later
 * changes to the environment or directory.
 */
#include "Host/Os/Environment.h"

#include "Host/Os/Files.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <string>

char* GetEnvironmentVariableUTF8(const char* name)
{
    if (name == nullptr)
        return nullptr;
    return KKStrDup(std::getenv(name));
}

char* GetCurrentDirectoryUTF8()
{
    std::string directory = CurrentDirectory();
    return directory.empty() ? nullptr : KKStrDup(directory.c_str());
}
