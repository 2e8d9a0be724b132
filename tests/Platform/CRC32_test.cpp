/*
 * Checks the CRC-32 functions for buffers, texts and integers against fixed values and against
 * each other. Results come back without the usual final inversion, so one result can be passed
 * straight to a continuing form as its running value. An empty input therefore gives the start
 * value, 0xFFFFFFFF.
 */
#include "Platform/CRC32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Expected values are zlib's CRC-32 with its final inversion undone (python3: zlib.crc32(b) ^ 0xFFFFFFFF).

namespace {
// Gives n repeatable bytes that wrap at 256: 7, 38, 69 and so on, with 255 at index 8 and 30 at
// index 9.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + 7);
    return bytes;
}
} // namespace

TEST(CRC32, BuffersAndTextsGiveTheUninvertedValue)
{
    CRC32_Init();
    struct Case {
        const char* text;
        int32_t length;
        uint32_t expected;
    };
    const Case cases[] = {
        {"abc", 3, 0xCADBBE3D},       // common CRC-32 0x352441C2
        {"123456789", 9, 0x340BC6D9}, // common check value 0xCBF43926
        {"a", 1, 0x174841BC},
        {"\xff\x80\x00\x7f", 4, 0x2131513F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CRC32_Buffer(c.text, c.length), c.expected);
        // The last case has a zero byte inside, so its text ends after 2 of its 4 bytes and the
        // string form would hash less.
        if (c.length == static_cast<int32_t>(std::strlen(c.text))) {
            EXPECT_EQ(CRC32_String(c.text), c.expected);
        }
    }
    const std::vector<uint8_t> patterned = Pattern(1000);
    EXPECT_EQ(CRC32_Buffer(patterned.data(), 1000), 0x76FDE9E1u);
}

TEST(CRC32, EmptyNullAndNonPositiveLengthGiveTheStartValue)
{
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", -3), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(nullptr, 10), 0xFFFFFFFFu);
}

TEST(CRC32, ContinuingFormsCarryTheRunningValue)
{
    const std::vector<uint8_t> bytes = Pattern(1000);
    const uint32_t head = CRC32_Buffer(bytes.data(), 377);
    // 377 + 623 covers the same 1000 bytes as the one-call test above, so the value must match.
    EXPECT_EQ(CRC32_BufferContinue(bytes.data() + 377, 623, head), 0x76FDE9E1u);
    EXPECT_EQ(CRC32_StringContinue("bc", CRC32_String("a")), 0xCADBBE3Du);
    // With nothing to add, the running value comes back unchanged, not reset to the start value.
    EXPECT_EQ(CRC32_StringContinue("", 0x12345678), 0x12345678u);
    EXPECT_EQ(CRC32_StringContinue(nullptr, 0x12345678), 0x12345678u);
    EXPECT_EQ(CRC32_BufferContinue(bytes.data(), 0, 0x12345678), 0x12345678u);
}

TEST(CRC32, IntegersAreHashedLowByteFirst)
{
    EXPECT_EQ(CRC32_Int32(0x04030201), 0x49C30432u);
    EXPECT_EQ(CRC32_Int32(0xDEADBEEF), 0xE5A59FE0u);
    EXPECT_EQ(CRC32_Int64(0x0807060504030201ull), 0xC035773Au);
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Ties the integer form to the buffer form: the lowest byte, 1, goes in first.
    EXPECT_EQ(CRC32_Int64(0x0807060504030201ull), CRC32_Buffer(bytes, 8));
}

TEST(CRC32, TableMatchesItsRule)
{
    CRC32_Init();
    CRC32_Init(); // a second call keeps the table
    EXPECT_TRUE(CRC32_CheckTable());
    EXPECT_EQ(CRC32_String("abc"), 0xCADBBE3Du);
}
