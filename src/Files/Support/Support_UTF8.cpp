/*
 * Decodes, encodes, compares and searches UTF-8 text one character at a time. Decode reports how
 * many bytes a character spans, and the walks advance by that span until they meet the terminator.
 * The public comparisons share a single walk and differ only in its limit and folding function;
 * the substring search repeats the limited comparison at each character start. Nothing is kept
 * between calls.
 */
#include "Files/Support/Support_UTF8.h"

#include <cstring>

namespace {
using Byte = unsigned char;

int LeadLength(Byte b0)
{
    if (b0 < 0x80)
        return 1;
    // This test comes before the next one because 0xF0 to 0xF7 also have bit 0x20 set and would be
    // taken for 3-byte leads.
    if ((b0 & 0xF8) == 0xF0)
        return 4;
    if ((b0 & 0x20) != 0)
        return 3;
    return 2;
}

// Decodes the character at p and stores how many bytes it spans, stopping at the terminator:
// missing continuation bytes count as 0, and the terminator itself spans nothing.
uint32_t Decode(const Byte* p, int* span)
{
    uint32_t b0 = p[0];
    if (b0 < 0x80) {
        *span = b0 != 0 ? 1 : 0;
        return b0;
    }
    int length = LeadLength(static_cast<Byte>(b0));
    uint32_t tail[3] = {0, 0, 0};
    int n = 1;
    // Stopping at the terminator makes the span the number of bytes really present: 0xC3 right
    // before the end spans 1 and decodes to 0xC0.
    for (; n < length && p[n] != 0; ++n)
        tail[n - 1] = p[n] & 0x3Fu;
    *span = n;
    switch (length) {
    case 2:
        return ((b0 & 0x1Fu) << 6) | tail[0];
    case 3:
        // For E2 82 AC this joins 2 << 12, 2 << 6 and 0x2C into 0x20AC.
        return ((b0 & 0x0Fu) << 12) | (tail[0] << 6) | tail[1];
    default:
        return ((b0 & 0x07u) << 18) | (tail[0] << 12) | (tail[1] << 6) | tail[2];
    }
}

const Byte* Bytes(const char* text)
{
    return reinterpret_cast<const Byte*>(text != nullptr ? text : "");
}

// The run-time library's lower-casing in the default locale: only A to Z change.
uint32_t AsciiLower(uint32_t c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int32_t Difference(uint32_t a, uint32_t b)
{
    // Decoded values stay below 0x200000, so the wrapped unsigned difference converts to the right
    // negative number.
    return static_cast<int32_t>(a - b);
}

// The comparison walk shared by the three comparisons: at most limit characters (negative: no
// limit), pairs compared through fold.
template <typename Fold> int32_t Compare(const char* textA, const char* textB, int limit, Fold fold)
{
    const Byte* a = Bytes(textA);
    const Byte* b = Bytes(textB);
    for (int count = 0; limit < 0 || count < limit; ++count) {
        int spanA = 0;
        int spanB = 0;
        uint32_t ca = Decode(a, &spanA);
        uint32_t cb = Decode(b, &spanB);
        // Checking for 0 first keeps the walk from stepping past an ended text. The fold decides
        // equality only; the result uses the unfolded values, so "a" against "B" gives 97 - 66 =
        // 31.
        if (ca == 0 || cb == 0 || fold(ca) != fold(cb))
            return Difference(ca, cb);
        a += spanA;
        b += spanB;
    }
    return 0;
}
} // namespace

uint32_t UTF8_ExtractChar(const char** text)
{
    int span = 0;
    uint32_t c = Decode(reinterpret_cast<const Byte*>(*text), &span);
    *text += span;
    return c;
}

uint32_t UTF8_PeekChar(const char* text)
{
    int span = 0;
    return Decode(reinterpret_cast<const Byte*>(text), &span);
}

void UTF8_AddChar(char** out, uint32_t c)
{
    // The caller provides the room, up to 4 bytes. 0x20AC becomes E2 82 AC.
    auto* p = reinterpret_cast<Byte*>(*out);
    if (c < 0x80) {
        *p++ = static_cast<Byte>(c);
    } else if (c < 0x800) {
        *p++ = static_cast<Byte>(0xC0 | ((c >> 6) & 0x1F));
        *p++ = static_cast<Byte>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *p++ = static_cast<Byte>(0xE0 | ((c >> 12) & 0x0F));
        *p++ = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<Byte>(0x80 | (c & 0x3F));
    } else {
        *p++ = static_cast<Byte>(0xF0 | ((c >> 18) & 0x07));
        *p++ = static_cast<Byte>(0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<Byte>(0x80 | (c & 0x3F));
    }
    *out = reinterpret_cast<char*>(p);
}

int UTF8_CharLength(uint32_t c)
{
    // These limits must stay the same as those in UTF8_AddChar, or sizes computed here no longer
    // match what it writes.
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

int UTF8_Strlen(const char* text)
{
    const Byte* p = Bytes(text);
    int count = 0;
    while (*p != 0) {
        if (*p < 0x80) {
            ++p;
        } else {
            int span = 0;
            Decode(p, &span);
            p += span;
        }
        ++count;
    }
    return count;
}

int32_t UTF8_Strcmp(const char* a, const char* b)
{
    return Compare(a, b, -1, [](uint32_t c) { return c; });
}

int32_t UTF8_Stricmp(const char* a, const char* b)
{
    return Compare(a, b, -1, AsciiLower);
}

int32_t UTF8_Strncmp(const char* a, const char* b, int n)
{
    // A negative limit means "no limit" to Compare, so it must not get that far.
    if (n <= 0)
        return 0;
    return Compare(a, b, n, [](uint32_t c) { return c; });
}

const char* UTF8_Strstr(const char* text, const char* pattern)
{
    if (text == nullptr || *text == '\0')
        return nullptr;
    // The length is in characters, not bytes, because UTF8_Strncmp counts characters.
    int patternLength = UTF8_Strlen(pattern);
    const char* start = text;
    while (*start != '\0') {
        if (UTF8_Strncmp(start, pattern, patternLength) == 0)
            return start;
        UTF8_ExtractChar(&start);
    }
    return nullptr;
}

const char* UTF8_FindLastOf2(const char* text, uint32_t c1, uint32_t c2)
{
    if (text == nullptr)
        return nullptr;
    const Byte* begin = reinterpret_cast<const Byte*>(text);
    const Byte* p = begin + std::strlen(text);
    while (p > begin) {
        --p;
        // Steps back over continuation bytes (10xxxxxx) to the character's first byte, and no
        // further than the start of the text.
        while (p > begin && (*p & 0xC0) == 0x80)
            --p;
        uint32_t c = UTF8_PeekChar(reinterpret_cast<const char*>(p));
        if (c == c1 || c == c2)
            return reinterpret_cast<const char*>(p);
    }
    return nullptr;
}

// Turns "a\#b#c" into a, #, b, line break, c and returns 5.
int Text_HashToNewline(char* text, bool newerGame)
{
    if (text == nullptr)
        return 0;
    if (newerGame)
        return UTF8_Strlen(text);
    // The output never outgrows the input, so the rewrite runs in place.
    const Byte* in = reinterpret_cast<const Byte*>(text);
    Byte* out = reinterpret_cast<Byte*>(text);
    bool afterBackslash = false;
    int count = 0;
    while (*in != 0) {
        if (*in == '#') {
            if (afterBackslash) {
                // The backslash was already copied and counted, so it is overwritten and the count
                // stays.
                out[-1] = '#';
            } else {
                *out++ = '\n';
                ++count;
            }
            afterBackslash = false;
            ++in;
            continue;
        }
        afterBackslash = *in == '\\';
        int span = 0;
        Decode(in, &span);
        // Once an escape has been shortened, out lags behind in and the two ranges can overlap,
        // which memmove allows.
        std::memmove(out, in, static_cast<size_t>(span));
        out += span;
        in += span;
        ++count;
    }
    *out = 0;
    return count;
}
