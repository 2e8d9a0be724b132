/*
 * Carries out file checks, creation, deletion and renaming with POSIX calls, on paths first put
 * through NativePath. Tree deletion goes down through open directory descriptors, so each entry is
 * looked up in the directory being emptied and not by its full path. Creation climbs to an
 * existing parent and makes the missing directories on the way back.
 */
#include "Host/Os/Files.h"

#include "Platform/FilePaths.h"
#include "Platform/MemoryManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

namespace {
// Opens a directory for deletion of its entries, without following a symbolic link, making it
// writable first when it is not (the counterpart of clearing a read-only attribute).
DIR* OpenForDeletion(int parentFd, const char* name)
{
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The directory's own mode may be what denies reading, so its owner gets full access and the
    // open is tried once more.
    if (fd < 0 && errno == EACCES && fchmodat(parentFd, name, S_IRWXU, 0) == 0)
        fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Removing entries needs write and search permission, which a successful open for reading does
    // not prove: mode 0555 opens, and becomes 0755 here.
    if (fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        fchmod(fd, st.st_mode | S_IRWXU);
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr)
        close(fd);
    return dir;
}

// Deletes every entry of the directory; the directory itself stays.
bool DeleteEntries(DIR* dir)
{
    int fd = dirfd(dir);
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr)
            return errno == 0;
        if (IsDotOrDotDot(entry->d_name))
            continue;
        struct stat st;
        // Without following, a link to a directory is seen as a link and unlinked, and its target
        // is never entered.
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            DIR* child = OpenForDeletion(fd, entry->d_name);
            if (child == nullptr)
                return false;
            // A directory can only be removed once empty, so children go first. The first failure
            // stops everything; what was deleted before it stays deleted. Each level of depth
            // holds one descriptor open.
            bool emptied = DeleteEntries(child);
            closedir(child);
            if (!emptied || unlinkat(fd, entry->d_name, AT_REMOVEDIR) != 0)
                return false;
        } else {
            if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
                fchmodat(fd, entry->d_name, st.st_mode | S_IWUSR, 0);
            if (unlinkat(fd, entry->d_name, 0) != 0)
                return false;
        }
    }
}
} // namespace

bool FileExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const char* path)
{
    struct stat st;
    return path != nullptr && stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryUTF8(const char* path)
{
    return path != nullptr && mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool DirectoryCreate(char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    size_t length = std::strlen(path);
    if (IsPathSeparator(path[length - 1]))
        path[--length] = '\0';
    if (length < 3 || DirectoryExists(path))
        return true;
    // An empty parent is the root for an absolute path; a relative single name has none.
    char* parent = ExtractFileDir(path, false);
    // With only "/data" present, "/data/save/slot" recurses to "/data/save" and then "/data",
    // which exists; "save" and then "slot" are made as the calls return.
    bool parentReady = parent[0] == '\0' ? IsPathSeparator(path[0]) : DirectoryCreate(parent);
    bool ok = std::strcmp(parent, path) == 0 || (parentReady && CreateDirectoryUTF8(path));
    MemoryManager::Free(parent);
    return ok;
}

bool DeleteDirectoryTree(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    std::string native = NativePath(path);
    DIR* dir = OpenForDeletion(AT_FDCWD, native.c_str());
    if (dir == nullptr)
        return false;
    bool emptied = DeleteEntries(dir);
    closedir(dir);
    return emptied && rmdir(native.c_str()) == 0;
}

int RenameFileUTF8(const char* oldPath, const char* newPath)
{
    if (oldPath == nullptr || newPath == nullptr)
        return -1;
    std::string from = NativePath(oldPath);
    std::string to = NativePath(newPath);
    // Check and rename are one step in the kernel, so a file that appears under the new name in
    // the meantime is not overwritten.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean the flag is not supported; any other, such as the name being taken, is
    // final.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the no-replace form: check, then rename.
    struct stat st;
    // lstat also finds a link whose target is missing, so that name counts as taken too.
    if (lstat(to.c_str(), &st) == 0)
        return -1;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

void StripTrailingBackslash(char* path)
{
    if (path == nullptr)
        return;
    size_t length = std::strlen(path);
    // A lone "/" is kept, as removing it would turn the root into an empty path.
    if (length >= 2 && IsPathSeparator(path[length - 1]))
        path[length - 1] = '\0';
}

bool IsDotOrDotDot(const char* name)
{
    return name != nullptr && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0);
}

bool IsBackslashAt(const char* text, int index)
{
    return text != nullptr && index >= 1 && static_cast<size_t>(index) < std::strlen(text) &&
           IsPathSeparator(text[index]);
}

std::string CurrentDirectory()
{
    // The system sizes the text, so deep or long names come back whole.
    char* directory = getcwd(nullptr, 0);
    if (directory == nullptr)
        return std::string();
    std::string name = directory;
    // getcwd allocated this with malloc, so it goes back through free and not the tracked
    // allocator.
    std::free(directory);
    return name;
}

void FileSupport_End() {}
