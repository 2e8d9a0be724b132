#pragma once
// File dialogs and file search with the original platform's attribute bits: read-only 1,
// hidden 2, system 4, directory 16, archive 32.

#include <cstdint>

// Modal dialogs. Every argument may be null; the filter is "description|patterns|..." with
// patterns separated by ';'. The chosen path (UTF-8) in a process-wide buffer, or null when
// cancelled or when no dialog can be shown.
const char* OS_GetOpenFileName(const char* filter, const char* defaultName, const char* directory, const char* title);
// As the open dialog; a name chosen without an extension gets the filter's first one.
const char* OS_GetSaveFileName(const char* filter, const char* defaultName, const char* directory, const char* title);

// Receives each name OS_FileFind keeps.
using OS_FileFindAdd = void (*)(void* list, const char* name);
// Hands the names matching each pattern that pass OS_MatchAttributes to add.
void OS_FileFind(OS_FileFindAdd add, void* list, const char* first, const char* second, double mask);
// True when an entry with these attributes is kept for the mask: directories only with the
// directory bit, other entries always when the mask asks for nothing but directories, else when
// their attributes (masked with 0x37) share a bit with the mask.
bool OS_MatchAttributes(uint32_t attributes, uint32_t mask);
