#pragma once
// Paths with their symbolic links resolved, and files opened for writing without following a link:
// what keeps the game's file areas from being left through a link placed inside them.

#include <cstdio>
#include <string>

namespace host {
// The absolute path with every symbolic link of its existing part resolved; the part that does not
// exist yet is appended as it stands. Empty when the existing part cannot be resolved.
std::string RealPath(const std::string& path);
// fopen's modes ("rb", "wb", "w+b", "ab"...) on the path, never following a symbolic link in its
// last part.
FILE* OpenWithoutFollowing(const char* path, const char* mode);
// A new file for writing, made exclusively: a file or link already under the name is removed first
// (a link is never followed); anything else there, such as a directory, makes it fail.
FILE* CreateAnew(const char* path);
} // namespace host
