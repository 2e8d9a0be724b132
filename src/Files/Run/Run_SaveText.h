#pragma once
// Text helpers of the run loop: URL encoding, quote replacement and the growable text buffer that
// texts are printed into.

#include <cstdint>

// A new string (tracked allocator, the caller frees it) in which every byte other than a letter,
// a digit, "-", ".", "_" and "~" is "%" and two upper-case hexadecimal digits. Null gives null.
char* Run_UrlEncode(const char* text);
// Replaces every double quote of the text by a space, in place.
void Run_ReplaceQuotes(char* text);

// A growable NUL-terminated text on the tracked allocator; empty (no storage) until the first
// print. Capacity counts the terminator's byte.
struct StringBuffer {
    StringBuffer() = default;
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;
    ~StringBuffer() { Free(); }

    // Appends the formatted text, growing the storage as needed. False, with the text unchanged,
    // when the format cannot be formatted or the text would pass 2 GiB.
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Grows the storage for extra more bytes: the capacity (or extra when there is none) times 3/2,
    // or (used + extra) x 3/2 when that is more. False when it cannot grow.
    bool Reserve(int32_t extra);
    // Gives the storage back; the buffer is empty again.
    void Free();
    // The text; "" while the buffer has no storage.
    const char* Text() const { return m_pText != nullptr ? m_pText : ""; }

    char* m_pText = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_Used = 0;
};
