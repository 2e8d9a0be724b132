#pragma once
// Paths outside the bundle and the save area that the game may still use: files the user chose
// in a file dialog, and locations the game or an extension asked for. Entries are pushed at the
// front and never removed, so a walk needs no lock.

#include <atomic>
#include <cstdint>

struct AllowListEntry {
    AllowListEntry* next;
    char* path;
    uint8_t prefix; // 1: every path under this one; 0: this path only
};

using AllowList = std::atomic<AllowListEntry*>;

extern AllowList LoadSave_ReadAllowList;
extern AllowList LoadSave_WriteAllowList;

// Pushes an entry holding a copy of the path; returns the copy.
const char* AllowList_Add(AllowList& list, const char* path, bool prefix);
// True when an entry allows the full path: an exact entry equal to it, or a prefix entry that is
// the path itself or one of its parent directories. '\\' and '/' compare equal.
bool AllowList_Match(const AllowList& list, const char* path);
// As AllowList_Match, with prefix entries only.
bool AllowList_MatchPrefix(const AllowList& list, const char* path);
