#pragma once
// A growing text of the tracked allocator: starts at 4 bytes and grows to 1.5 times its capacity,
// or to 1.5 times the needed length when that is more. A failed growth drops the appended piece.

#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstring>

class TextBuilder {
public:
    TextBuilder() { Reserve(4); }
    ~TextBuilder() { MemoryManager::Free(m_text); }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    void Append(const char* text)
    {
        const size_t n = std::strlen(text);
        const size_t need = m_length + n + 1;
        if (m_text == nullptr || need > m_capacity) {
            const size_t grown = m_capacity + m_capacity / 2;
            if (!Reserve(grown < need ? need + need / 2 : grown))
                return;
        }
        std::memcpy(m_text + m_length, text, n + 1);
        m_length += n;
    }
    const char* Text() const { return m_text != nullptr ? m_text : ""; }

private:
    bool Reserve(size_t capacity)
    {
        auto* text = static_cast<char*>(MemoryManager::ReAlloc(m_text, capacity, __FILE__, __LINE__));
        if (text == nullptr)
            return false;
        m_text = text;
        m_capacity = capacity;
        return true;
    }

    char* m_text = nullptr;
    size_t m_capacity = 0;
    size_t m_length = 0;
};
