#pragma once
// A process-wide table of records addressed by small ids: the lowest empty slot is taken first, and
// the table grows by one slot when none is empty. Types and systems both live in one.

#include <cstdint>
#include <memory>
#include <vector>

template <typename T> class ParticleTable {
public:
    // The record of an id, null when the id is outside the table or its slot is empty.
    T* Get(int32_t id) const
    {
        return id >= 0 && static_cast<size_t>(id) < m_slots.size() ? m_slots[static_cast<size_t>(id)].get() : nullptr;
    }
    // A new zero-filled record in the lowest empty slot; its id.
    int32_t TakeSlot()
    {
        size_t id = 0;
        while (id < m_slots.size() && m_slots[id] != nullptr)
            ++id;
        if (id == m_slots.size())
            m_slots.emplace_back();
        m_slots[id] = std::make_unique<T>();
        return static_cast<int32_t>(id);
    }
    void Free(int32_t id)
    {
        if (Get(id) != nullptr)
            m_slots[static_cast<size_t>(id)].reset();
    }
    void FreeAll()
    {
        m_slots.clear();
        m_slots.shrink_to_fit();
    }
    int32_t SlotCount() const { return static_cast<int32_t>(m_slots.size()); }
    int32_t Counts(int32_t* highestId, int32_t* slotCount) const
    {
        int32_t used = 0, highest = -1;
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (m_slots[i] != nullptr) {
                ++used;
                highest = static_cast<int32_t>(i);
            }
        if (highestId != nullptr)
            *highestId = highest;
        if (slotCount != nullptr)
            *slotCount = SlotCount();
        return used;
    }

private:
    std::vector<std::unique_ptr<T>> m_slots;
};
