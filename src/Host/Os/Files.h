#pragma once
// File and directory services on POSIX. Paths are UTF-8; '\\' is taken as a separator too, so
// paths written for the original platform keep working.

#include <string>

bool FileExists(const char* path);
bool DirectoryExists(const char* path);
// Creates the directory and its missing parents. A trailing separator is removed from the
// caller's text.
bool DirectoryCreate(char* path);
bool CreateDirectoryUTF8(const char* path);
// Deletes the directory with everything in it, read-only entries included. Symbolic links are
// removed, never followed.
bool DeleteDirectoryTree(const char* path);
// Gives a file or directory a new name; fails when the new name is taken. 0 on success.
int RenameFileUTF8(const char* oldPath, const char* newPath);

// The byte is '\\' or '/'.
bool IsPathSeparator(char c);
// Removes one trailing '\\' or '/' of a path of at least 2 bytes.
void StripTrailingBackslash(char* path);
// The name is "." or "..".
bool IsDotOrDotDot(const char* name);
// The byte at index (at least 1, inside the text) is a separator.
bool IsBackslashAt(const char* text, int index);

// The process's current directory as the system names it; empty when it cannot be told (it was
// removed, or a part of it may no longer be searched).
std::string CurrentDirectory();

// Shutdown hook of the file services; they hold nothing to release.
void FileSupport_End();
