#pragma once
// File search by wildcard and file attributes in the original platform's terms: read-only 1,
// hidden 2 (a name starting with '.'), system 4 (never set here), directory 16, archive 32 (any
// entry that is not a directory).

#include <cstdint>

namespace host {
constexpr uint32_t kFileReadOnly = 1;
constexpr uint32_t kFileHidden = 2;
constexpr uint32_t kFileSystem = 4;
constexpr uint32_t kFileDirectory = 16;
constexpr uint32_t kFileArchive = 32;

using FoundFile = void (*)(void* context, const char* name, uint32_t attributes);

// Calls found for each entry of the pattern's directory whose name matches the pattern's last
// element. '\\' and '/' both separate; see MatchFileName for the wildcards.
void FindFiles(const char* pattern, FoundFile found, void* context);
// '*' matches any run, '?' one character, letters match in either case, and "*.*" every name.
bool MatchFileName(const char* pattern, const char* name);
// The attributes of a file or directory; -1 when there is none.
int32_t FileAttributes(const char* path);
} // namespace host
