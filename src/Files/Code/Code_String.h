#pragma once
// The string behind a kind-1 value: an immutable text shared by reference count.

#include <cstddef>
#include <cstdint>

struct RefString {
    const char* m_pText; // NUL-terminated UTF-8 from the tracked allocator; may be null
    uint32_t m_refCount; // values holding the record
    uint32_t m_length;   // byte length of the text, without the terminator: no zero byte lies before it

    // Count 1 and a copy of the text; a null text gives a null text of length 0.
    explicit RefString(const char* text);
    RefString(const RefString&) = delete;
    RefString& operator=(const RefString&) = delete;

    // Records live on the tracked allocator.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    // A plain increment: only the main thread takes references.
    void Inc() { ++m_refCount; }
    // Drops one reference under the value lock; the last one frees the text and the record.
    void Release();
};
static_assert(sizeof(RefString) == 16, "string records are 16 bytes");
