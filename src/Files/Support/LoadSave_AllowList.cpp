/*
 * Keeps lists of paths as linked entries behind an atomic head, and tests full paths against them
 * by one shared walk that can leave out the exact entries.
 */
#include "Files/Support/LoadSave_AllowList.h"

#include "Platform/MemoryManager.h"

AllowList LoadSave_ReadAllowList{nullptr};
AllowList LoadSave_WriteAllowList{nullptr};

namespace {
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool SameCharacter(char a, char b)
{
    return a == b || (IsSeparator(a) && IsSeparator(b));
}

// A prefix entry stops at a path boundary, so "/data/game" allows "/data/game/x" but not
// "/data/gamex". An empty entry allows nothing.
bool EntryMatches(const AllowListEntry& entry, const char* path)
{
    size_t i = 0;
    for (; entry.path[i] != '\0'; ++i)
        if (path[i] == '\0' || !SameCharacter(entry.path[i], path[i]))
            return false;
    if (i == 0)
        return false;
    if (entry.prefix == 0)
        return path[i] == '\0';
    // The whole entry has matched here, so i is its length. The last test serves entries that end
    // in a separator: for "/data/" and "/data/x", path[6] is 'x', and the boundary is the entry's
    // own last character.
    return path[i] == '\0' || IsSeparator(path[i]) || IsSeparator(entry.path[i - 1]);
}

bool Walk(const AllowList& list, const char* path, bool prefixOnly)
{
    if (path == nullptr)
        return false;
    // The acquire load pairs with the release in AllowList_Add, so an entry reached here has its
    // fields filled in.
    for (const AllowListEntry* entry = list.load(std::memory_order_acquire); entry != nullptr; entry = entry->next)
        if ((!prefixOnly || entry->prefix != 0) && EntryMatches(*entry, path))
            return true;
    return false;
}
} // namespace

const char* AllowList_Add(AllowList& list, const char* path, bool prefix)
{
    if (path == nullptr)
        return nullptr;
    auto* entry = static_cast<AllowListEntry*>(MemoryManager::Alloc(sizeof(AllowListEntry), __FILE__, __LINE__, true));
    entry->path = KKStrDup(path);
    entry->prefix = prefix ? 1 : 0;
    entry->next = list.load(std::memory_order_relaxed);
    // A failed exchange stores the current head in entry->next, so the empty loop retries with the
    // right link.
    while (!list.compare_exchange_weak(entry->next, entry, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return entry->path;
}

bool AllowList_Match(const AllowList& list, const char* path)
{
    return Walk(list, path, false);
}

bool AllowList_MatchPrefix(const AllowList& list, const char* path)
{
    return Walk(list, path, true);
}
