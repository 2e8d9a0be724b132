/*
 * Keeps the tag names and each asset's tag list in two hash maps that are created and released
 * together. Callers' texts first go through ResolveTags, which swaps them for the stored pointers;
 * from then on lists are searched by pointer, not by text. Loading a chunk replaces both maps,
 * adding tags creates them when absent, and the other operations find nothing without them. Names
 * loaded from the chunk point straight into the game data, so that data must outlive the maps.
 */
#include "Files/Tags/TagManager.h"

#include "Files/Base/Console.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Platform/ByteReader.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

namespace {
using NameMap = CHashMap<const char*, const char*>;
using AssetMap = CHashMap<int32_t, TagList>;

NameMap* s_names = nullptr;
AssetMap* s_assets = nullptr;

// Names stored at run time: kept for the whole run, each text once (the name map points at them).
std::deque<std::string>& StoredNames()
{
    // A deque does not move its elements when it grows at the end, so the c_str() pointers held by
    // the maps and lists stay valid. A vector would break them.
    static std::deque<std::string> names;
    return names;
}

int32_t Key(int32_t index, int32_t type)
{
    // Type 2 with index 5 gives 0x02000005. Only the low 24 bits of the index take part, and the
    // shift is done unsigned because a type of 0x80 or more reaches the sign bit.
    return static_cast<int32_t>((static_cast<uint32_t>(type & 0xFF) << 24) |
                                (static_cast<uint32_t>(index) & 0xFFFFFFu));
}

// Gives the list inside the map element rather than a copy, so changes made through the pointer
// change the table.
TagList* ListOf(int32_t key)
{
    if (s_assets == nullptr)
        return nullptr;
    AssetMap::Element* e = s_assets->Find(key);
    return e != nullptr ? &e->value : nullptr;
}

// Compares addresses only. The name must come from ResolveTags; the same text at another address
// is not found.
bool Holds(const TagList* list, const char* name)
{
    for (int32_t i = 0; i < list->count; ++i)
        if (list->names[i] == name)
            return true;
    return false;
}

void Install()
{
    CTagManager::Release();
    s_names = new NameMap(128);
    s_assets = new AssetMap(128);
}

// The text at a game-data offset, checked to end inside the data.
const char* TextAt(ByteReader file, uint32_t offset)
{
    // Fits is tested before memchr so that Size() - offset cannot wrap. Offset 0 stands for no
    // text.
    if (offset == 0 || !file.Fits(offset, 1) || std::memchr(file.Data() + offset, 0, file.Size() - offset) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(file.Data() + offset);
}

// Asset indices (or names) of the assets of the type (-1 any) that hold any stored name.
template <typename Add> void ForMatchingAssets(const char** names, int32_t m, int32_t type, Add add)
{
    if (s_assets == nullptr)
        return;
    const AssetMap::Element* elements = s_assets->Elements();
    for (int32_t slot = 0; slot < s_assets->Capacity(); ++slot) {
        const AssetMap::Element& e = elements[slot];
        // A hash of 0 marks an empty slot.
        if (e.hash == 0)
            continue;
        // Made unsigned so that the shift yields a type of 0x80 or more without sign extension.
        const auto key = static_cast<uint32_t>(e.key);
        if (type != -1 && static_cast<int32_t>(key >> 24) != type)
            continue;
        for (int32_t k = 0; k < m; ++k)
            if (Holds(&e.value, names[k])) {
                add(static_cast<int32_t>(key & 0xFFFFFFu), static_cast<int32_t>(key >> 24));
                // One matching name is enough; without the break, an asset holding two of the
                // names would be added twice.
                break;
            }
    }
}

// Ensures room for one more entry, with capacities of 256, 512, 1024 and so on. The array may
// move, so callers must keep the returned pointer.
template <typename T> T* Grow(T* array, int32_t count, int32_t* capacity)
{
    if (count < *capacity)
        return array;
    *capacity = *capacity == 0 ? 256 : *capacity * 2;
    return static_cast<T*>(
        MemoryManager::ReAlloc(array, sizeof(T) * static_cast<size_t>(*capacity), __FILE__, __LINE__));
}
} // namespace

// The body holds the version, a count of names with their text offsets, then a count of assets
// with their record offsets. A record is a key, a count and that many text offsets. The old tables
// are gone before anything is checked, and a failure midway leaves the entries read so far.
bool CTagManager::LoadFromChunk(const FormChunk& chunk)
{
    Install();
    ByteReader r = chunk.Body();
    const uint32_t version = r.U32();
    if (version != 1) {
        OutputConsole.Output("unknown TAGS_VERSION:%d expected:%d\n", static_cast<int32_t>(version), 1);
        return false;
    }
    const ByteReader file = chunk.File();
    const int32_t names = r.I32();
    // Testing the reader on each turn ends the loop early when the count is larger than the data
    // can supply.
    for (int32_t i = 0; i < names && r.Ok(); ++i) {
        const char* name = TextAt(file, r.U32());
        if (!r.Ok() || name == nullptr) {
            Form_LoadError("tag name %d does not lie in the file", i);
            return false;
        }
        s_names->Insert(name, name);
    }
    const int32_t assets = r.I32();
    for (int32_t i = 0; i < assets && r.Ok(); ++i) {
        const uint32_t at = r.U32();
        // A bad offset gives a reader too short for a 4-byte value, so it ends in the same error
        // branch as a damaged record. The 8 bytes are the key and the count.
        ByteReader record = file.Fits(at, 8) && at != 0 ? file.At(at) : ByteReader(nullptr, 1);
        const auto key = static_cast<int32_t>(record.U32());
        const int32_t n = record.I32();
        // Dividing the remaining bytes avoids an overflowing product and bounds the allocation
        // below: 10 bytes left hold 2 offsets, so a count of 3 is refused.
        if (!record.Ok() || n < 0 || static_cast<uint64_t>(n) > record.Remaining() / 4) {
            Form_LoadError("tag record %d at offset %u does not fit the file", i, at);
            return false;
        }
        TagList list{n, n, nullptr};
        if (n > 0)
            list.names = static_cast<const char**>(
                MemoryManager::Alloc(sizeof(const char*) * static_cast<size_t>(n), __FILE__, __LINE__, true));
        for (int32_t k = 0; k < n; ++k) {
            const char* name = TextAt(file, record.U32());
            if (name == nullptr) {
                // The list is not in the map yet, so Release would never reach this array.
                MemoryManager::Free(list.names);
                Form_LoadError("a tag of record %d does not lie in the file", i);
                return false;
            }
            // The record's offsets lead to names of the name list; one that is not there is stored too.
            const NameMap::Element* known = s_names->Find(name);
            list.names[k] = known != nullptr ? known->value : s_names->Insert(name, name)->value;
        }
        // When two records share a key, the names array of the earlier one is freed before the new
        // list takes its place.
        if (AssetMap::Element* old = s_assets->Find(key))
            MemoryManager::Free(old->value.names);
        s_assets->Insert(key, list);
    }
    // Running out of data only ends the loops above; here it is turned into an error.
    if (!r.Ok()) {
        Form_LoadError("the tag table does not fit the chunk of %u bytes", chunk.length);
        return false;
    }
    return true;
}

// Compacts the caller's array in place, which works because w never passes i. With "a" and "b"
// known, {"a", null, "b"} gives 2 and the stored a and b in front; entries from the result onwards
// are leftovers and must not be used. Repeated names stay repeated.
int32_t CTagManager::ResolveTags(const char** names, int32_t n, bool store)
{
    if (s_names == nullptr) {
        if (!store)
            return 0;
        Install();
    }
    int32_t w = 0;
    for (int32_t i = 0; i < n; ++i) {
        const char* text = names[i];
        if (text == nullptr)
            continue;
        if (const NameMap::Element* e = s_names->Find(text)) {
            names[w++] = e->value;
        } else if (store && text[0] != '\0') {
            // Stores a copy, since the caller's text need not live as long as the table.
            const char* stored = StoredNames().emplace_back(text).c_str();
            s_names->Insert(stored, stored);
            names[w++] = stored;
        }
    }
    return w;
}

// The names must already be resolved. Names just appended are seen by Holds too, so a repeat
// within the input goes in once.
bool CTagManager::AppendUniqueTags(TagList* list, const char** names, int32_t m)
{
    const int32_t before = list->count;
    // Makes room for the case where all m names are new, so the loop needs no further check: 3
    // held and 2 offered give a capacity of 5, even if fewer are added.
    if (list->count + m > list->capacity) {
        list->capacity = list->count + m;
        list->names = static_cast<const char**>(MemoryManager::ReAlloc(
            list->names, sizeof(const char*) * static_cast<size_t>(list->capacity), __FILE__, __LINE__));
    }
    for (int32_t k = 0; k < m; ++k)
        if (names[k] != nullptr && !Holds(list, names[k]))
            list->names[list->count++] = names[k];
    return list->count > before;
}

bool CTagManager::AddTags(int32_t index, int32_t type, const char** names, int32_t n)
{
    if (index < 0)
        return false;
    if (s_assets == nullptr)
        Install();
    const int32_t key = Key(index, type);
    // The entry is made before the names are resolved, so an asset gets an empty list even when no
    // usable name follows.
    if (ListOf(key) == nullptr)
        s_assets->Insert(key, TagList{0, 0, nullptr});
    const int32_t m = ResolveTags(names, n, true);
    return AppendUniqueTags(ListOf(key), names, m);
}

bool CTagManager::RemoveTags(int32_t index, int32_t type, const char** names, int32_t n)
{
    TagList* list = index >= 0 ? ListOf(Key(index, type)) : nullptr;
    if (list == nullptr)
        return false;
    const int32_t m = ResolveTags(names, n, false);
    bool removed = false;
    for (int32_t k = 0; k < m; ++k)
        for (int32_t i = 0; i < list->count; ++i)
            if (list->names[i] == names[k]) {
                // The last entry fills the gap, so the order is not kept: removing a from a, b, c
                // leaves c, b.
                --list->count;
                list->names[i] = list->names[list->count];
                removed = true;
                break;
            }
    return removed;
}

bool CTagManager::ClearTags(int32_t index, int32_t type)
{
    TagList* list = index >= 0 ? ListOf(Key(index, type)) : nullptr;
    if (list == nullptr)
        return false;
    // The array and its capacity stay for later additions. The result is true even if the list was
    // already empty.
    list->count = 0;
    return true;
}

// Null means the asset has no entry, which differs from an entry with an empty list. The list
// still belongs to the table.
const TagList* CTagManager::GetTags(int32_t index, int32_t type)
{
    return ListOf(Key(index, type));
}

bool CTagManager::HasTags(int32_t index, int32_t type, const char** names, int32_t n, bool all)
{
    const TagList* list = ListOf(Key(index, type));
    if (list == nullptr)
        return false;
    const int32_t m = ResolveTags(names, n, false);
    // A name that ResolveTags dropped is held by no asset, so a demand for all of them fails.
    if (all && m < n)
        return false;
    // With all set, this is reached only when no names were asked for, and that demand is met.
    if (m == 0)
        return all;
    for (int32_t k = 0; k < m; ++k) {
        const bool held = Holds(list, names[k]);
        if (all && !held)
            return false;
        if (!all && held)
            return true;
    }
    // Reaching the end means every name was held when all were asked for, and none was when any
    // would do.
    return all;
}

// The indices follow the map's slot order and carry no type, so with type -1 the same index can
// appear once for each type that has it.
int32_t* CTagManager::GetAssetIDsByTags(const char** names, int32_t type, int32_t n, int32_t* count)
{
    *count = 0;
    const int32_t m = ResolveTags(names, n, false);
    if (m == 0)
        return nullptr;
    int32_t* ids = nullptr;
    int32_t capacity = 0;
    ForMatchingAssets(names, m, type, [&](int32_t index, int32_t) {
        ids = Grow(ids, *count, &capacity);
        ids[(*count)++] = index;
    });
    return ids;
}

const char** CTagManager::GetAssetsByTags(const char** names, int32_t n, AssetNameFn nameOf, int32_t* count)
{
    *count = 0;
    const int32_t m = ResolveTags(names, n, false);
    if (m == 0)
        return nullptr;
    const char** found = nullptr;
    int32_t capacity = 0;
    ForMatchingAssets(names, m, -1, [&](int32_t index, int32_t type) {
        // Growing only for a named asset keeps the array null when nameOf names none of the
        // matches.
        if (const char* name = nameOf(index, type)) {
            found = Grow(found, *count, &capacity);
            found[(*count)++] = name;
        }
    });
    return found;
}

void CTagManager::JoinTags(const TagList* list, char* buffer)
{
    size_t used = 0;
    buffer[0] = '\0';
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) {
        for (const char* part : {i > 0 ? "," : "", list->names[i]}) {
            // One byte is kept for the terminator, so used stops at 2047 and the subtraction
            // cannot wrap. With 2040 bytes used, 7 more fit; after that each part copies 0 bytes.
            const size_t n = std::min(std::strlen(part), TAG_TEXT_BYTES - 1 - used);
            std::memcpy(buffer + used, part, n);
            used += n;
        }
    }
    buffer[used] = '\0';
}

void CTagManager::DumpTags()
{
    DebugConsole.Output("--- all tag names ----\n");
    if (s_names != nullptr) {
        const NameMap::Element* names = s_names->Elements();
        for (int32_t slot = 0; slot < s_names->Capacity(); ++slot)
            if (names[slot].hash != 0)
                DebugConsole.Output("%x: %s\n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(names[slot].value)),
                                    names[slot].value);
    }
    DebugConsole.Output("--- all asset tags ----\n");
    if (s_assets != nullptr) {
        // Static, so the 2048 bytes stay off the stack; each asset overwrites the text of the one
        // before.
        static char joined[TAG_TEXT_BYTES];
        const AssetMap::Element* assets = s_assets->Elements();
        for (int32_t slot = 0; slot < s_assets->Capacity(); ++slot)
            if (assets[slot].hash != 0) {
                JoinTags(&assets[slot].value, joined);
                DebugConsole.Output("%x:%s\n", static_cast<uint32_t>(assets[slot].key), joined);
            }
    }
}

void CTagManager::Release()
{
    // The arrays are freed while the map can still be walked. The texts are left alone, as the
    // lists do not own them, but any list obtained from GetTags is invalid afterwards.
    if (s_assets != nullptr) {
        const AssetMap::Element* elements = s_assets->Elements();
        for (int32_t slot = 0; slot < s_assets->Capacity(); ++slot)
            if (elements[slot].hash != 0)
                MemoryManager::Free(elements[slot].value.names);
    }
    delete s_assets;
    delete s_names;
    s_assets = nullptr;
    s_names = nullptr;
}

bool Tags_LoadChunk(const FormChunk& chunk)
{
    // The result is ignored because it is also false for an unknown version, which must not stop
    // the load.
    CTagManager::LoadFromChunk(chunk);
    return !Form_LoadFailed();
}
