#pragma once
// Environment variables and the current directory as new UTF-8 texts of the tracked allocator,
// owned by the caller (release with MemoryManager::Free).

// The variable's value, or null when it is not set.
char* GetEnvironmentVariableUTF8(const char* name);
// The current directory, or null when it cannot be read (e.g. it was removed).
char* GetCurrentDirectoryUTF8();
