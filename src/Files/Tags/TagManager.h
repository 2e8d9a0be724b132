#pragma once
// Asset tags: every tag name stored once, and per asset (key: type code << 24 | index) the list of
// its tags, compared by the identity of the stored names. The TAGS chunk fills the table; scripts
// add, remove, clear, test and search tags.

#include <cstddef>
#include <cstdint>

struct FormChunk;

struct TagList {
    int32_t count;
    int32_t capacity;
    const char** names; // capacity entries; owned array, names not owned
};

class CTagManager {
public:
    // Installs two fresh maps (the earlier ones are released) and fills them from the chunk body; a
    // version other than 1 is reported and leaves them empty. False for a version other than 1 or
    // for a body whose counts or offsets do not fit the game data (reported as a load error).
    static bool LoadFromChunk(const FormChunk& chunk);
    // Rewrites the first m texts with their stored names and returns m; with store, texts not yet
    // known (and not empty) are stored as owned copies, else dropped.
    static int32_t ResolveTags(const char** names, int32_t n, bool store);
    static bool AddTags(int32_t index, int32_t type, const char** names, int32_t n);
    static bool RemoveTags(int32_t index, int32_t type, const char** names, int32_t n);
    static bool ClearTags(int32_t index, int32_t type);
    static const TagList* GetTags(int32_t index, int32_t type);
    static bool HasTags(int32_t index, int32_t type, const char** names, int32_t n, bool all);
    // New arrays of asset indices / asset names carrying any of the names (the caller frees them
    // with MemoryManager::Free); null with count 0 when none. Names come from the caller's
    // nameOf, which knows every asset kind; assets it names null are left out.
    using AssetNameFn = const char* (*)(int32_t index, int32_t kind);
    static int32_t* GetAssetIDsByTags(const char** names, int32_t type, int32_t n, int32_t* count);
    static const char** GetAssetsByTags(const char** names, int32_t n, AssetNameFn nameOf, int32_t* count);
    static bool AppendUniqueTags(TagList* list, const char** names, int32_t m);
    // Diagnostics: every stored name and every asset's tags on the debug console; a list's names
    // joined by "," into a buffer of TAG_TEXT_BYTES (cut to fit, always terminated).
    static constexpr size_t TAG_TEXT_BYTES = 2048;
    static void DumpTags();
    static void JoinTags(const TagList* list, char* buffer);
    static void Release();
};

// The chunk loader of "TAGS": a version other than 1 is only reported; bad offsets fail the load.
bool Tags_LoadChunk(const FormChunk& chunk);
