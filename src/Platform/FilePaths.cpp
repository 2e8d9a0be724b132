/*
 * Cuts paths into directory, name, extension and drive by scanning the text alone; the file system
 * is never asked. The directory, name and extension functions share one search for the last
 * separator, so they agree on where the directory ends. Absent parts come back as allocated empty
 * texts, so callers can release every char* result alike.
 */
#include "Platform/FilePaths.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
const char* LastSeparator(const char* path)
{
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            last = p;
    return last;
}

// The file-name part: after the last separator, or the whole path.
const char* NamePart(const char* path)
{
    const char* separator = LastSeparator(path);
    return separator == nullptr ? path : separator + 1;
}

char* CopyPrefix(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

std::string NativePath(const char* path)
{
    std::string native(path == nullptr ? "" : path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

char* ExtractFileDir(const char* path, bool withSeparator)
{
    if (path == nullptr)
        return CopyPrefix("", 0);
    const char* separator = LastSeparator(path);
    // For "a/b" the separator is at 1, giving "a", or "a/" when it is kept; "/b" without it has
    // length 0 and so gives an empty text.
    long length = separator == nullptr ? 0 : (separator - path) + (withSeparator ? 1 : 0);
    if (separator == nullptr || length < 1)
        return CopyPrefix("", 0);
    return CopyPrefix(path, static_cast<size_t>(length));
}

char* ExtractFileName(const char* path)
{
    if (path == nullptr)
        return KKStrDup("");
    return KKStrDup(NamePart(path));
}

char* ExtractFileExt(const char* path)
{
    if (path == nullptr)
        return KKStrDup("");
    // "a.tar.gz" gives ".gz", "name." gives ".", and ".cfg" is all extension.
    const char* dot = std::strrchr(NamePart(path), '.');
    return KKStrDup(dot != nullptr ? dot : "");
}

char* ExtractFileDrive(const char* path)
{
    // The order matters: path[1] is read only once path[0] is a letter, so an empty path is not
    // read past its terminator.
    if (path == nullptr || !IsAsciiLetter(path[0]) || path[1] != ':')
        return KKStrDup("");
    const char drive[3] = {path[0], ':', '\0'};
    return KKStrDup(drive);
}

bool IsHttpAddress(const char* name)
{
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}
