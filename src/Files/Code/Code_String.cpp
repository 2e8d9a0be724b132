/*
 * Makes and destroys counted text records, with the text in a separate allocation from the record.
 */
#include "Files/Code/Code_String.h"

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>

RefString::RefString(const char* text) : m_pText(nullptr), m_refCount(1), m_length(0)
{
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    MemoryManager::PushTag("string copy");
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
    MemoryManager::PopTag();
    // The record stays usable with a null text and length 0, so readers have to test m_pText.
    if (copy == nullptr)
        return;
    std::memcpy(copy, text, length + 1);
    m_pText = copy;
    m_length = static_cast<uint32_t>(length);
}

void* RefString::operator new(size_t size)
{
    void* p = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void RefString::operator delete(void* p)
{
    MemoryManager::Free(p);
}

void RefString::Release()
{
    MemoryManager_Lock();
    // A count already at 0 is left alone instead of wrapping round.
    if (m_refCount > 0 && --m_refCount == 0) {
        MemoryManager::Free(const_cast<char*>(m_pText));
        m_pText = nullptr;
        m_length = 0;
        // There is no destructor to free the text, so it goes first; after this no member may be
        // touched.
        delete this;
    }
    MemoryManager_Unlock();
}
