#pragma once
// Character stepping shared by the string rows: a character's length comes from its lead byte,
// a character cut short by the terminator ends there, and kept characters are re-encoded.

#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_UTF8.h"

#include <cstdint>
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

// Bytes of the character at p (0 at the terminator).
inline int StringCharSpan(const char* p)
{
    const char* next = p;
    UTF8_ExtractChar(&next);
    return static_cast<int>(next - p);
}

// Skips up to count characters; stops at the terminator.
inline const char* StringSkipChars(const char* p, int64_t count)
{
    while (count > 0 && *p != '\0') {
        if (static_cast<unsigned char>(*p) < 0x80)
            ++p;
        else
            UTF8_ExtractChar(&p);
        --count;
    }
    return p;
}

// Appends the character at *p re-encoded and moves *p past it.
inline void StringAppendChar(std::string* out, const char** p)
{
    const auto b = static_cast<unsigned char>(**p);
    if (b < 0x80) {
        out->push_back(static_cast<char>(b));
        ++*p;
        return;
    }
    char bytes[4];
    char* end = bytes;
    UTF8_AddChar(&end, UTF8_ExtractChar(p));
    out->append(bytes, static_cast<size_t>(end - bytes));
}

// Appends up to count characters from *p, re-encoded.
inline void StringAppendChars(std::string* out, const char** p, int64_t count)
{
    while (count > 0 && **p != '\0') {
        StringAppendChar(out, p);
        --count;
    }
}

// The text of a value as string() writes it.
std::string StringValueText(const RValue* value);

// The result becomes a new string of the text.
void StringResult(RValue* result, const std::string& text);
