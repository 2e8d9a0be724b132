/*
 * Finds files in the current directory that may be moved and moves them into subdirectories.
 * Listing and the single-name test share one check, while the move validates its target parts and
 * works relative to open directory descriptors.
 */
#include "Host/Entry/WorkingFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host {
namespace {
bool IsMovable(int directoryFd, const char* name)
{
    if (name[0] == '.')
        return false;
    struct stat st;
    if (fstatat(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // The mode bit is tested, not the process's actual access, so a read-only file is refused even
    // for root.
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

bool IsPlainName(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

// Closes a directory descriptor when it goes out of scope.
struct DirectoryFd {
    int fd = -1;
    ~DirectoryFd()
    {
        if (fd >= 0)
            close(fd);
    }
};
} // namespace

std::vector<std::string> ListMovableFilesWith(char mark)
{
    std::vector<std::string> names;
    DIR* directory = opendir(".");
    if (directory == nullptr)
        return names;
    while (dirent* entry = readdir(directory))
        if (std::strchr(entry->d_name, mark) != nullptr && IsMovable(dirfd(directory), entry->d_name))
            names.emplace_back(entry->d_name);
    closedir(directory);
    return names;
}

bool IsMovableFile(const char* name)
{
    return name != nullptr && IsMovable(AT_FDCWD, name);
}

bool MoveIntoDirectories(const char* name, const std::vector<std::string>& parts)
{
    if (name == nullptr || parts.empty())
        return false;
    // All parts are checked before the first mkdirat, so a bad one leaves no directories behind.
    for (const std::string& part : parts)
        if (!IsPlainName(part))
            return false;

    // Walk down level by level through descriptors opened without following links, so no level
    // can lead out of the current directory.
    DirectoryFd current;
    current.fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current.fd < 0)
        return false;
    // The last part is the file's new name, so {a, b, c.txt} creates only a and a/b.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // EEXIST may also mean a file or link has the name; the openat below then refuses it.
        if (mkdirat(current.fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        DirectoryFd next;
        next.fd = openat(current.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next.fd < 0)
            return false;
        // After the swap next holds the parent level, which its destructor closes at the end of
        // this pass.
        std::swap(current.fd, next.fd);
    }
    const char* leaf = parts.back().c_str();
    if (renameat2(AT_FDCWD, name, current.fd, leaf, RENAME_NOREPLACE) == 0)
        return true;
    // These two errors mean the flag or the call is unsupported; others, such as EEXIST for a
    // taken name, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace form: check, then rename.
    struct stat st;
    if (fstatat(current.fd, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    return renameat(AT_FDCWD, name, current.fd, leaf) == 0;
}
} // namespace host
