/*
 * Cuts the directory part off a path by finding its last separator and copying the text before it
 * into a new allocation.
 */
#include "Files/Support/Support_Paths.h"

#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
const char* LastSeparator(const char* path)
{
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            last = p;
    return last;
}

char* CopyPrefix(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}
} // namespace

char* ExtractFileDir(const char* path, bool withSeparator)
{
    const char* separator = LastSeparator(path);
    // "a/b.txt" gives "a", or "a/" with the separator; "/x" gives length 0 without it and so an
    // empty text.
    long length = separator == nullptr ? 0 : (separator - path) + (withSeparator ? 1 : 0);
    if (separator == nullptr || length < 1)
        return CopyPrefix("", 0);
    return CopyPrefix(path, static_cast<size_t>(length));
}
