#pragma once
// A table of named assets of one kind (sprites, backgrounds) as the world reads it: the records by
// index, empty slots allowed, their names and the name map that finds an index by its name. The
// kind's loading and run-time code fill and empty it; lookups never change it.

#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Which slot a name shared by several slots finds: the slot registered last (sprites: a name map
// entry is replaced by each registration), or the lowest slot (backgrounds: the first match).
enum class SharedName { NewestRegistered, LowestSlot };

template <typename Record, SharedName kSharedName> struct AssetTable {
    // Records and name copies (tracked allocator) by index; both null for an empty slot.
    std::vector<Record*> records;
    std::vector<char*> names;
    // Names to indices. Keys are the table's name copies; lookups compare the texts, so two names
    // with the same hash never find each other's record. Made on first use.
    CHashMap<const char*, int32_t>* nameMap = nullptr;

    // The table's size, empty slots included, and the number of slots in use.
    int32_t SlotCount() const { return static_cast<int32_t>(records.size()); }
    int32_t CountUsed() const
    {
        int32_t used = 0;
        for (const Record* record : records)
            used += record != nullptr ? 1 : 0;
        return used;
    }
    // The record, or null (index outside the table or empty slot).
    Record* RecordAt(int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= records.size())
            return nullptr;
        return records[static_cast<size_t>(index)];
    }
    // The name, or "<undefined>" for a missing record.
    const char* NameOf(int32_t index) const
    {
        static const char undefinedName[] = "<undefined>";
        if (RecordAt(index) == nullptr)
            return undefinedName;
        const char* name = names[static_cast<size_t>(index)];
        return name != nullptr ? name : undefinedName;
    }
    // The index the name finds (compared byte for byte; see SharedName), or -1.
    int32_t IndexOf(const char* name) const
    {
        if (name == nullptr || nameMap == nullptr)
            return -1;
        const auto* element = nameMap->Find(name);
        return element != nullptr && RecordAt(element->value) != nullptr ? element->value : -1;
    }

    // A tracked copy of a name, for the names column.
    static char* CopyName(const char* name)
    {
        const size_t length = std::strlen(name);
        auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
        std::memcpy(copy, name, length);
        return copy;
    }
    // Puts a record and its name copy (either may be null) in the slot, deleting the record and
    // freeing the name it held; the name then finds the slot.
    void Store(int32_t index, Record* record, char* name)
    {
        const auto at = static_cast<size_t>(index);
        FreeName(index);
        delete records[at];
        records[at] = record;
        names[at] = name;
        Register(index);
    }
    // Takes the last slot away with its record and name: the give-back of a slot made for a load
    // that failed. A name it held that other slots share finds one of them again.
    void RemoveLast()
    {
        if (records.empty())
            return;
        const auto last = static_cast<int32_t>(records.size()) - 1;
        delete records.back();
        records.back() = nullptr;
        FreeName(last);
        records.pop_back();
        names.pop_back();
    }
    // Makes the slot's name find the slot; for LowestSlot, not when a lower slot holding a record
    // has that name.
    void Register(int32_t index)
    {
        const char* name = names[static_cast<size_t>(index)];
        if (name == nullptr)
            return;
        if (nameMap == nullptr)
            nameMap = new CHashMap<const char*, int32_t>(kNameMapCapacity);
        const auto* element = nameMap->Find(name);
        if (kSharedName == SharedName::LowestSlot && element != nullptr && element->value < index &&
            RecordAt(element->value) != nullptr)
            return;
        nameMap->Insert(name, index);
    }
    // Frees the slot's name. When it found this slot, the name goes from the map and another slot
    // of that name with a record takes it over, so a record that is still there stays found: the
    // lowest one for LowestSlot, else the highest (the latest made, when slots are made in turn).
    void FreeName(int32_t index)
    {
        char*& name = names[static_cast<size_t>(index)];
        if (name == nullptr)
            return;
        const auto* element = nameMap != nullptr ? nameMap->Find(name) : nullptr;
        const bool mapped = element != nullptr && element->value == index;
        if (mapped)
            nameMap->Remove(name);
        char* freed = name;
        name = nullptr;
        if (mapped) {
            const int32_t heir = SlotNamed(freed);
            if (heir >= 0)
                Register(heir);
        }
        MemoryManager::Free(freed);
    }
    // Frees every name and empties the names column and the map; the map itself stays made.
    void FreeNames()
    {
        for (char* name : names)
            MemoryManager::Free(name);
        names.clear();
        if (nameMap != nullptr)
            nameMap->Init(nameMap->Capacity());
    }
    // Game end: the names and the map go.
    void FreeNamesAndMap()
    {
        FreeNames();
        delete nameMap;
        nameMap = nullptr;
    }

private:
    static constexpr int32_t kNameMapCapacity = 128;

    // The slot with a record under the name that takes the name over, or -1.
    int32_t SlotNamed(const char* name) const
    {
        const auto count = static_cast<int32_t>(names.size());
        for (int32_t step = 0; step < count; ++step) {
            const int32_t i = kSharedName == SharedName::LowestSlot ? step : count - 1 - step;
            const char* other = names[static_cast<size_t>(i)];
            if (RecordAt(i) != nullptr && other != nullptr && std::strcmp(other, name) == 0)
                return i;
        }
        return -1;
    }
};
