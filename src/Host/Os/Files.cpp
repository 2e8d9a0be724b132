#include "Host/Os/Files.h"

#include "Files/Support/Support_Paths.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <sys/stat.h>

std::string host::NativePath(const char* path)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

bool FileExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(host::NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(host::NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryUTF8(const char* path)
{
    return mkdir(host::NativePath(path).c_str(), 0777) == 0;
}

bool DirectoryCreate(char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    size_t length = std::strlen(path);
    if (path[length - 1] == '\\' || path[length - 1] == '/')
        path[--length] = '\0';
    if (length < 3 || DirectoryExists(path))
        return true;
    // An empty parent is the root for an absolute path; a relative single name has none.
    char* parent = ExtractFileDir(path, false);
    bool parentReady = parent[0] == '\0' ? (path[0] == '/' || path[0] == '\\') : DirectoryCreate(parent);
    bool ok = std::strcmp(parent, path) == 0 || (parentReady && CreateDirectoryUTF8(path));
    MemoryManager::Free(parent);
    return ok;
}
