#pragma once
// The id table each kind of data structure keeps: a structure's id is its slot. A destroyed
// structure empties its slot, and the next one made takes the lowest empty slot; slots are added
// 16 at a time. Locking, where a kind needs it, is the caller's.

#include "Platform/MemoryManager.h"

#include <cstdint>

template <typename T> class DsSlotTable {
public:
    DsSlotTable() = default;
    DsSlotTable(const DsSlotTable&) = delete;
    DsSlotTable& operator=(const DsSlotTable&) = delete;

    // The lowest free slot (or a new one), left empty for the caller to fill; -1 when the table
    // cannot grow.
    int32_t AllocIndex()
    {
        for (int32_t i = 0; i < m_used; ++i)
            if (m_slots[i] == nullptr)
                return i;
        if (m_used == m_allocated) {
            const int32_t length = m_allocated + kGrowth;
            if (MemoryManager::SetLength(reinterpret_cast<void**>(&m_slots), sizeof(T*) * uint64_t(length), __FILE__,
                                         __LINE__) == nullptr)
                return -1;
            m_allocated = length;
        }
        return m_used++;
    }

    // Stores a new structure in the lowest free slot; its id, or -1 (and the structure deleted)
    // when the table cannot grow.
    int32_t Add(T* item)
    {
        const int32_t id = AllocIndex();
        if (id < 0) {
            delete item;
            return -1;
        }
        m_slots[id] = item;
        return id;
    }

    bool Exists(int32_t id) const { return id >= 0 && id < m_used && m_slots[id] != nullptr; }
    T* Get(int32_t id) const { return Exists(id) ? m_slots[id] : nullptr; }

    // Empties the slot and hands its structure to the caller; null when the id names none.
    T* Take(int32_t id)
    {
        if (!Exists(id))
            return nullptr;
        T* item = m_slots[id];
        m_slots[id] = nullptr;
        return item;
    }

    // Deletes every structure and the slot array.
    void FreeAll()
    {
        for (int32_t i = 0; i < m_used; ++i)
            delete m_slots[i];
        MemoryManager::Free(m_slots);
        m_slots = nullptr;
        m_used = m_allocated = 0;
    }

    // The slot array (null slots are free; null when nothing was ever made); *count is the
    // number of slots handed out so far.
    T** Array(int32_t* count) const
    {
        *count = m_used;
        return m_slots;
    }

    // Live structures, the highest id in use (-1 when none) and the slots the table has room for.
    int32_t LiveCount() const
    {
        int32_t live = 0;
        for (int32_t i = 0; i < m_used; ++i)
            live += m_slots[i] != nullptr ? 1 : 0;
        return live;
    }
    int32_t MaxIndex() const
    {
        for (int32_t i = m_used - 1; i >= 0; --i)
            if (m_slots[i] != nullptr)
                return i;
        return -1;
    }
    int32_t Allocated() const { return m_allocated; }

private:
    static constexpr int32_t kGrowth = 16;
    T** m_slots = nullptr;
    int32_t m_used = 0;      // slots handed out so far; never decreases until FreeAll
    int32_t m_allocated = 0; // room in m_slots; the tail past m_used is null
};
