#pragma once
// Native libraries loaded by their full path (never searched for, never by changing the current
// directory, which other threads rely on): load, look up a symbol, free.

#include <string>

namespace host {
// The library's handle, or null with the loader's reason in *error.
void* LibraryLoad(const char* fullPath, std::string* error);
// The symbol's address, or null.
void* LibrarySymbol(void* library, const char* name);
void LibraryFree(void* library);
} // namespace host
