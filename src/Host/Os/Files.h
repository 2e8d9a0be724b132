#pragma once
// File and directory services on POSIX. Paths are UTF-8; '\\' is taken as a separator too, so
// paths written for the original platform keep working.

#include <string>

namespace host
{
// The path with every '\\' turned into '/'.
std::string NativePath(const char* path);
} // namespace host

bool FileExists(const char* path);
bool DirectoryExists(const char* path);
// Creates the directory and its missing parents. A trailing separator is removed from the
// caller's text.
bool DirectoryCreate(char* path);
bool CreateDirectoryUTF8(const char* path);
