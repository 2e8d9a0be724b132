/*
 * Encodes text for URLs, blanks out double quotes and prints formatted text into growing storage.
 * StringBuffer::Printf formats into the free room, has Reserve enlarge the storage when the text
 * did not fit, and tries again. m_Used does not count the terminator, so the free room is the
 * capacity less m_Used less 1.
 */
#include "Files/Run/Run_SaveText.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
} // namespace

char* Run_UrlEncode(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    // Sized for the worst case of three characters per byte plus the terminator: "a b" gets 10
    // bytes, of which "a%20b" needs 6.
    auto* out = static_cast<char*>(MemoryManager::Alloc(length * 3 + 1, __FILE__, __LINE__, false));
    if (out == nullptr)
        return nullptr;
    char* at = out;
    for (const char* c = text; *c != '\0'; ++c) {
        // As a signed char, a byte above 127 would be negative and print as more than two digits.
        const auto byte = static_cast<unsigned char>(*c);
        if (IsUnreserved(byte))
            *at++ = static_cast<char>(byte);
        else
            at += std::snprintf(at, 4, "%%%02X", byte);
    }
    *at = '\0';
    return out;
}

void Run_ReplaceQuotes(char* text)
{
    if (text == nullptr)
        return;
    for (char* c = text; *c != '\0'; ++c)
        if (*c == '"')
            *c = ' ';
}

bool StringBuffer::Reserve(int32_t extra)
{
    if (extra < 0)
        return false;
    // Sizes are worked out in 64 bits so that a large request cannot wrap round.
    const int64_t needed = int64_t{m_Used} + extra;
    int64_t capacity = (m_Capacity != 0 ? int64_t{m_Capacity} : int64_t{extra}) * 3 / 2;
    if (capacity < needed)
        capacity = needed * 3 / 2;
    // Keeps a byte for the terminator: a first request for 1 byte gives 1 * 3 / 2 = 1, which is
    // raised to 2.
    capacity = std::min<int64_t>(std::max<int64_t>(capacity, needed + 1), INT32_MAX);
    if (capacity <= m_Capacity || capacity <= needed)
        return false;
    auto* text =
        static_cast<char*>(MemoryManager::ReAlloc(m_pText, static_cast<uint64_t>(capacity), __FILE__, __LINE__));
    if (text == nullptr)
        return false;
    if (m_pText == nullptr)
        text[0] = '\0';
    m_pText = text;
    m_Capacity = static_cast<int32_t>(capacity);
    return true;
}

bool StringBuffer::Printf(const char* format, ...)
{
    if (format == nullptr)
        return false;
    const int64_t formatLength = static_cast<int64_t>(std::strlen(format));
    const int32_t first = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(16, formatLength), INT32_MAX));
    // Without storage the free room is -1, so the first print always reserves and m_pText is set
    // from here on.
    if (first > m_Capacity - m_Used - 1 && !Reserve(first))
        return false;
    va_list args;
    va_start(args, format);
    bool done = false;
    for (;;) {
        const int32_t room = m_Capacity - m_Used - 1;
        // vsnprintf uses up its argument list, so each attempt needs a fresh copy.
        va_list copy;
        va_copy(copy, args);
        const int written = std::vsnprintf(m_pText + m_Used, static_cast<size_t>(room) + 1, format, copy);
        va_end(copy);
        if (written < 0)
            break;
        if (written <= room) {
            m_Used += written;
            done = true;
            break;
        }
        // Grows by at least the missing length. Printing 100 characters through "%s" starts with
        // capacity 24 and room 23; 77 are missing, more than the 72 worked out here, and
        // Reserve(77) gives 115.
        const int64_t grow = std::max<int64_t>(32, formatLength) * 3 / 2 + m_Capacity;
        if (!Reserve(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(grow, written - room), INT32_MAX))))
            break;
    }
    va_end(args);
    // A failed attempt may have left part of its text past the end.
    m_pText[m_Used] = '\0';
    return done;
}

void StringBuffer::Free()
{
    MemoryManager::Free(m_pText);
    m_pText = nullptr;
    m_Capacity = 0;
    m_Used = 0;
}
