#include "Host/Os/FileLinks.h"

#include <cerrno>
#include <climits>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The open flags of an fopen mode, and whether the mode is one.
bool FlagsOf(const char* mode, int* flags)
{
    if (mode == nullptr)
        return false;
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        *flags = update ? O_RDWR : O_RDONLY;
        return true;
    case 'w':
        *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        return true;
    case 'a':
        *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        return true;
    default:
        return false;
    }
}

FILE* OpenStream(const char* path, int flags, const char* mode)
{
    const int fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    if (file == nullptr)
        close(fd);
    return file;
}

// realpath of a path that exists, in three calls whatever its depth: the kernel resolves the path
// as it opens it and names what it opened, where realpath reads every part of it as a link. Falls
// back to realpath where the process's descriptors cannot be named. errno tells why it failed.
bool ResolveExisting(const char* path, char (&resolved)[PATH_MAX])
{
    const int fd = open(path, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    char link[32] = "/proc/self/fd/";
    const size_t prefix = std::strlen(link);
    *std::to_chars(link + prefix, link + sizeof link - 1, fd).ptr = '\0';
    const ssize_t length = readlink(link, resolved, sizeof resolved - 1);
    close(fd);
    if (length > 0 && length < PATH_MAX - 1 && resolved[0] == '/') {
        resolved[length] = '\0';
        return true;
    }
    return realpath(path, resolved) != nullptr;
}
} // namespace

std::string host::RealPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    // The longest existing head of the path is resolved; the rest is kept as written.
    std::string head = path;
    std::string tail;
    for (;;) {
        char resolved[PATH_MAX];
        if (ResolveExisting(head.c_str(), resolved)) {
            std::string real = resolved;
            if (!tail.empty())
                real += (real.back() == '/' ? "" : "/") + tail;
            return real;
        }
        // A link whose target is missing could still lead anywhere once something is made there.
        struct stat link;
        if ((errno != ENOENT && errno != ENOTDIR) || lstat(head.c_str(), &link) == 0)
            return {};
        while (head.size() > 1 && head.back() == '/')
            head.pop_back();
        const size_t cut = head.find_last_of('/');
        if (cut == std::string::npos || head.size() <= 1)
            return {};
        const std::string part = head.substr(cut + 1);
        tail = tail.empty() ? part : part + "/" + tail;
        head.resize(cut == 0 ? 1 : cut);
    }
}

FILE* host::OpenWithoutFollowing(const char* path, const char* mode)
{
    int flags = 0;
    if (path == nullptr || !FlagsOf(mode, &flags))
        return nullptr;
    return OpenStream(path, flags, mode);
}

FILE* host::CreateAnew(const char* path)
{
    if (path == nullptr)
        return nullptr;
    FILE* file = OpenStream(path, O_WRONLY | O_CREAT | O_EXCL, "wb");
    if (file == nullptr && errno == EEXIST && unlink(path) == 0)
        file = OpenStream(path, O_WRONLY | O_CREAT | O_EXCL, "wb");
    return file;
}
