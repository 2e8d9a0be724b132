/*
 * Collects formatted messages in one heap string: each Output call finds the end by strlen, grows
 * the block if needed and appends.
 */
#include "Files/Code/TErrStreamConsole.h"

#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kInitialCapacity = 102400;
constexpr size_t kFormatBytes = 16384;
} // namespace

TErrStreamConsole::TErrStreamConsole() : m_capacity(kInitialCapacity)
{
    m_pText = static_cast<char*>(MemoryManager::Alloc(m_capacity, "VM_Exec", __LINE__, true));
}

TErrStreamConsole::~TErrStreamConsole()
{
    MemoryManager::Free(m_pText);
}

void TErrStreamConsole::Output(const char* format, ...)
{
    if (format == nullptr || m_pText == nullptr)
        return;
    char text[kFormatBytes];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written <= 0)
        return;
    // written can exceed the buffer size when the text was cut, so the stored length is measured
    // instead.
    size_t added = std::strlen(text);
    size_t length = std::strlen(m_pText);
    // At the initial capacity, a length of 102300 with 98 added reaches 102400 and grows the block
    // to 103522.
    if (length + added + 2 >= m_capacity) {
        uint32_t capacity = m_capacity + 1024 + static_cast<uint32_t>(added);
        auto* grown = static_cast<char*>(MemoryManager::ReAlloc(m_pText, capacity, "VM_Exec", __LINE__));
        if (grown == nullptr)
            return;
        m_pText = grown;
        m_capacity = capacity;
    }
    // The extra byte is the terminator that the next strlen relies on.
    std::memcpy(m_pText + length, text, added + 1);
}

const char* TErrStreamConsole::GetText() const
{
    return m_pText != nullptr ? m_pText : "";
}
