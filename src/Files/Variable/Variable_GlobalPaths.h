#pragma once
// The directory values of the global variables: the working directory taken from the game file's
// path, and directory texts given a trailing separator.

struct RValue;

// out becomes a new string of the path, with '/' appended unless it already ends in '/' or '\\'.
// An empty (or null) path gives an empty string.
void Variable_SetPathString(RValue* out, const char* path);
// Once the game file is found: its directory (up to and including its last '/', else its last
// '\\'; empty when it has neither) becomes the working directory, unless one is set already. A
// non-empty one is announced on the error console.
void Variable_InitWorkingDirectory(const char* gameFilePath);
// The working directory; empty until set.
const char* Variable_GetWorkingDirectory();
// Forgets the working directory (shutdown).
void Variable_FreeWorkingDirectory();
