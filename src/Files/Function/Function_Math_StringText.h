#pragma once
// Character stepping shared by the string rows: a character's length comes from its lead byte,
// a character cut short by the terminator ends there, and kept characters are re-encoded.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_UTF8.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The first N arguments of a call, those the call did not pass being undefined (the getters then
// report them with their own position).
template <int N> class StringArgs {
public:
    StringArgs(int32_t argc, RValue* args)
    {
        for (int i = 0; i < N; ++i)
            m_values[i] = i < argc ? args[i] : RValue{{0}, 0, KIND_UNDEFINED};
    }
    RValue* operator*() { return m_values; }
    const RValue& operator[](int i) const { return m_values[i]; }

private:
    RValue m_values[N];
};

// Length of the run of single-byte characters at p, at most limit bytes and never past end (the
// text's terminator, so no zero byte lies before it). Whole words are tested at a time.
inline size_t StringAsciiRun(const char* p, const char* end, size_t limit)
{
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    const char* start = p;
    const char* stop = p + (static_cast<size_t>(end - p) < limit ? static_cast<size_t>(end - p) : limit);
    while (stop - p >= 32) {
        uint64_t words[4];
        std::memcpy(words, p, 32);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0)
            break;
        p += 32;
    }
    while (stop - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & kHighBits) != 0)
            break;
        p += 8;
    }
    while (p < stop && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return static_cast<size_t>(p - start);
}

// Skips up to count characters of the text that ends at end; stops at the end.
inline const char* StringSkipChars(const char* p, const char* end, int64_t count)
{
    while (count > 0 && p < end) {
        const size_t run = StringAsciiRun(p, end, static_cast<uint64_t>(count));
        p += run;
        count -= static_cast<int64_t>(run);
        if (count > 0 && p < end) {
            UTF8_ExtractChar(&p);
            --count;
        }
    }
    return p;
}

// Copies the run of single-byte characters at p (at most limit bytes, none of them past the text's
// terminator) to out and returns its length: the scan and the copy are one pass.
inline size_t StringCopyAsciiRun(char* out, const char* p, size_t limit)
{
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    size_t n = 0;
    while (limit - n >= 32) {
        uint64_t words[4];
        std::memcpy(words, p + n, 32);
        if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0)
            break;
        std::memcpy(out + n, words, 32);
        n += 32;
    }
    while (limit - n >= 8) {
        uint64_t word;
        std::memcpy(&word, p + n, 8);
        if ((word & kHighBits) != 0)
            break;
        std::memcpy(out + n, &word, 8);
        n += 8;
    }
    while (n < limit && static_cast<unsigned char>(p[n]) < 0x80) {
        out[n] = p[n];
        ++n;
    }
    return n;
}

// A string result built in place, in a block of the tracked allocator that becomes the result's
// text. A character that decodes to 0 ends the text: what would follow it is dropped.
class StringOut {
public:
    explicit StringOut(size_t capacity) { Room(capacity); }
    ~StringOut() { MemoryManager::Free(m_text); }
    StringOut(const StringOut&) = delete;
    StringOut& operator=(const StringOut&) = delete;

    void Append(const char* bytes, size_t n)
    {
        if (m_ended || n == 0 || !Room(n))
            return;
        std::memcpy(m_text + m_length, bytes, n);
        m_length += n;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void AppendCode(uint32_t c)
    {
        if (c == 0) {
            m_ended = true;
            return;
        }
        char bytes[4];
        char* written = bytes;
        UTF8_AddChar(&written, c);
        Append(bytes, static_cast<size_t>(written - bytes));
    }
    // Appends up to count characters from *p (the text ends at end), re-encoded, and moves *p past
    // them, also once the text has ended. Single-byte characters are their own encoding and are
    // copied as they stand.
    void AppendChars(const char** p, const char* end, int64_t count)
    {
        if (m_ended) {
            *p = StringSkipChars(*p, end, count);
            return;
        }
        while (count > 0 && *p < end) {
            const size_t rest = static_cast<size_t>(end - *p);
            const size_t limit = static_cast<uint64_t>(count) < rest ? static_cast<size_t>(count) : rest;
            if (m_ended || !Room(limit)) {
                *p = StringSkipChars(*p, end, count);
                return;
            }
            const size_t run = StringCopyAsciiRun(m_text + m_length, *p, limit);
            m_length += run;
            *p += run;
            count -= static_cast<int64_t>(run);
            if (count > 0 && *p < end) {
                AppendCode(UTF8_ExtractChar(p));
                --count;
            }
        }
    }
    // Appends the rest of the text, re-encoded.
    void AppendRest(const char** p, const char* end) { AppendChars(p, end, INT64_MAX); }
    // The result becomes the string built (the empty string when memory ran out).
    void Finish(RValue* result);

private:
    // Room for n more bytes and the terminator, growing by half again.
    bool Room(size_t n)
    {
        const size_t need = m_length + n + 1;
        if (m_text != nullptr && need <= m_capacity)
            return true;
        const size_t grown = m_capacity + m_capacity / 2;
        const size_t capacity = grown > need ? grown : need;
        auto* text = static_cast<char*>(MemoryManager::ReAlloc(m_text, capacity, __FILE__, __LINE__));
        if (text == nullptr) {
            m_ended = true;
            m_failed = true;
            return false;
        }
        m_text = text;
        m_capacity = capacity;
        return true;
    }

    char* m_text = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    bool m_ended = false;
    bool m_failed = false;
};

// The end (terminator) of a text.
inline const char* StringEnd(const char* text)
{
    return text + std::strlen(text);
}

// Argument i as text (through KKGetString) and, in *end, where the text ends: a string argument's
// length is known without counting.
const char* StringArgText(const RValue* args, int index, const char** end);

// The text of a value as string() writes it.
std::string StringValueText(const RValue* value);

// The result becomes a new string of the text, which ends at its first zero byte.
void StringResult(RValue* result, const std::string& text);
