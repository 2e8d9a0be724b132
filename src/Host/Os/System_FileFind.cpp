/*
 * Finds files by wildcard and describes them with attribute bits built from stat results.
 * FindFiles splits the pattern into a folder and a mask, filters the folder's entries through
 * MatchFileName and reports each match to the callback; FileAttributes does the same description
 * for one path. Both convert the path with NativePath first and share AttributesOf, so they agree
 * on what the bits mean.
 */
#include "Host/Os/System_FileFind.h"

#include "Host/Os/Files.h"
#include "Platform/FilePaths.h"

#include <cctype>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

namespace {
bool SameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Steps past one UTF-8 character.
const char* NextCharacter(const char* p)
{
    ++p;
    // Continuation bytes have the form 10xxxxxx. The terminator does not, so the loop stops there,
    // but p must not start on it.
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80)
        ++p;
    return p;
}

uint32_t AttributesOf(const struct stat& st, const char* name)
{
    uint32_t attributes = S_ISDIR(st.st_mode) ? host::kFileDirectory : host::kFileArchive;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= host::kFileReadOnly;
    // Hidden means a leading dot, except for the folder entries "." and "..".
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        attributes |= host::kFileHidden;
    return attributes;
}

const char* BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}
} // namespace

bool host::MatchFileName(const char* pattern, const char* name)
{
    if (pattern == nullptr || name == nullptr)
        return false;
    // "*.*" also has to match names without a dot.
    if (std::strcmp(pattern, "*.*") == 0)
        pattern = "*";
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?') {
            ++pattern;
            name = NextCharacter(name);
        } else if (*pattern != '\0' && SameLetter(*pattern, *name)) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            // On a mismatch the last star takes one more character and matching resumes behind it.
            // For "*ab" on "aab", "a" fits, "b" fails against the second "a", then the star takes
            // the first "a" and "ab" fits.
            pattern = starPattern;
            name = starName = NextCharacter(starName);
        } else
            return false;
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

void host::FindFiles(const char* pattern, FoundFile found, void* context)
{
    if (pattern == nullptr || found == nullptr)
        return;
    std::string native = NativePath(pattern);
    size_t slash = native.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? native : native.substr(slash + 1);
    if (mask.empty())
        return;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr)
        return;
    while (struct dirent* entry = readdir(listing)) {
        if (!MatchFileName(mask.c_str(), entry->d_name))
            continue;
        struct stat st;
        std::string full = dir + (dir.back() == '/' ? "" : "/") + entry->d_name;
        // stat follows links, so a dangling link is left out, as is a file removed since it was
        // listed.
        if (stat(full.c_str(), &st) != 0)
            continue;
        // The name belongs to the directory listing, so a callback that keeps it must copy it.
        found(context, entry->d_name, AttributesOf(st, entry->d_name));
    }
    closedir(listing);
}

int32_t host::FileAttributes(const char* path)
{
    if (path == nullptr)
        return -1;
    std::string native = NativePath(path);
    // With a trailing slash BaseName would be empty and "saves/.cache/" would lose its hidden bit;
    // a lone "/" is kept.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    struct stat st;
    if (stat(native.c_str(), &st) != 0)
        return -1;
    return static_cast<int32_t>(AttributesOf(st, BaseName(native)));
}
