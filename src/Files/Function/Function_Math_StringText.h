#pragma once
// Character stepping shared by the string rows: a character's length comes from its lead byte,
// a character cut short by the terminator ends there, and kept characters are re-encoded.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_UTF8.h"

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
// text's terminator, so no zero byte lies before it). Eight bytes are tested at a time.
inline size_t StringAsciiRun(const char* p, const char* end, size_t limit)
{
    const char* start = p;
    const char* stop = p + (static_cast<size_t>(end - p) < limit ? static_cast<size_t>(end - p) : limit);
    while (stop - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080ull) != 0)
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

// Appends up to count characters from *p (the text ends at end), re-encoded, and moves *p past
// them. Single-byte characters are their own encoding and are copied as they stand.
inline void StringAppendChars(std::string* out, const char** p, const char* end, int64_t count)
{
    while (count > 0 && *p < end) {
        const size_t run = StringAsciiRun(*p, end, static_cast<uint64_t>(count));
        out->append(*p, run);
        *p += run;
        count -= static_cast<int64_t>(run);
        if (count > 0 && *p < end) {
            char bytes[4];
            char* written = bytes;
            UTF8_AddChar(&written, UTF8_ExtractChar(p));
            out->append(bytes, static_cast<size_t>(written - bytes));
            --count;
        }
    }
}

// Appends the rest of the text, re-encoded.
inline void StringAppendRest(std::string* out, const char** p, const char* end)
{
    StringAppendChars(out, p, end, INT64_MAX);
}

// The end (terminator) of a text.
inline const char* StringEnd(const char* text)
{
    return text + std::strlen(text);
}

// The text of a value as string() writes it.
std::string StringValueText(const RValue* value);

// The result becomes a new string of the text.
void StringResult(RValue* result, const std::string& text);
