#pragma once
// Small text tools of the run: URL encoding, quotes blanked out, and a growable text that formatted
// pieces are printed onto.

#include <cstdint>

// A new text (tracked allocator) with every byte but letters, digits, '-', '.', '_' and '~' written
// as '%' and two upper-case hexadecimal digits. Null gives null.
char* Run_UrlEncode(const char* text);
// Every '"' of the text becomes a blank, in place.
void Run_ReplaceQuotes(char* text);

// A NUL-terminated text that grows by half again as it is printed onto.
struct StringBuffer {
    char* text = nullptr; // tracked allocator; null until the first print
    int32_t capacity = 0;
    int32_t used = 0;

    // Appends the formatted text; false, the text as it was, when it cannot grow.
    static bool Printf(StringBuffer* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Room for at least `extra` more bytes beyond the used ones.
    static bool Reserve(StringBuffer* buffer, int32_t extra);
    static void Free(StringBuffer* buffer);
};
