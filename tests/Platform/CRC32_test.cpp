#include "Platform/CRC32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Expected values are zlib's CRC-32 with its final inversion undone (python3: zlib.crc32(b) ^ 0xFFFFFFFF).

namespace {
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
