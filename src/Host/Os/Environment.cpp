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
