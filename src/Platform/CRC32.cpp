/*
 * Computes CRC-32 values a byte at a time through one shared 256-entry table. The public functions
 * end in two loops, one bounded by a length and one by a terminator, and both get the table
 * through an accessor that builds it when needed. With no final inversion, one call's result can
 * serve as the running value of the next, to checksum data in pieces.
 */
#include "Platform/CRC32.h"

#include <atomic>

namespace {
constexpr uint32_t kPolynomial = 0xEDB88320;

uint32_t g_table[256];
std::atomic<bool> g_tableBuilt{false};

uint32_t TableEntry(uint32_t i)
{
    // Worked out bit by bit, low bit first: 0x80 shifts down to 1 in seven steps, and the eighth
    // gives the polynomial itself.
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
        c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    return c;
}

const uint32_t* Table()
{
    // Acquire pairs with the release store in CRC32_Init: a thread that reads true also sees all
    // 256 entries.
    if (!g_tableBuilt.load(std::memory_order_acquire))
        CRC32_Init();
    return g_table;
}

uint32_t Run(const uint8_t* p, uint64_t n, uint32_t c)
{
    const uint32_t* table = Table();
    for (uint64_t i = 0; i < n; ++i)
        c = (c >> 8) ^ table[(c ^ p[i]) & 0xFF];
    return c;
}

uint32_t RunText(const char* text, uint32_t c)
{
    if (text == nullptr)
        return c;
    const uint32_t* table = Table();
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p)
        c = (c >> 8) ^ table[(c ^ *p) & 0xFF];
    return c;
}

uint32_t RunLittleEndian(uint64_t value, int bytes)
{
    uint8_t b[8];
    // Low byte first whatever the host's byte order: 0x01020304 is hashed as 04 03 02 01. The
    // buffer limits bytes to 8.
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    return Run(b, static_cast<uint64_t>(bytes), 0xFFFFFFFF);
}
} // namespace

void CRC32_Init()
{
    // A function-local static builds the table exactly once, even under concurrent first use.
    static const bool built = [] {
        for (uint32_t i = 0; i < 256; ++i)
            g_table[i] = TableEntry(i);
        g_tableBuilt.store(true, std::memory_order_release);
        return true;
    }();
    (void)built;
}

uint32_t CRC32_Buffer(const void* bytes, int32_t length)
{
    return CRC32_BufferContinue(bytes, length, 0xFFFFFFFF);
}

uint32_t CRC32_String(const char* text)
{
    return RunText(text, 0xFFFFFFFF);
}

uint32_t CRC32_BufferContinue(const void* bytes, int32_t length, uint32_t running)
{
    // A negative length must stop here, as the cast to uint64_t below would make it enormous.
    if (bytes == nullptr || length < 1)
        return running;
    return Run(static_cast<const uint8_t*>(bytes), static_cast<uint64_t>(length), running);
}

uint32_t CRC32_StringContinue(const char* text, uint32_t running)
{
    return RunText(text, running);
}

uint32_t CRC32_Int32(uint32_t value)
{
    return RunLittleEndian(value, 4);
}

uint32_t CRC32_Int64(uint64_t value)
{
    return RunLittleEndian(value, 8);
}

bool CRC32_CheckTable()
{
    const uint32_t* table = Table();
    for (uint32_t i = 0; i < 256; ++i) {
        if (table[i] != TableEntry(i))
            return false;
    }
    return true;
}
