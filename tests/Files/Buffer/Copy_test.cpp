// Range copies into buffers and typed fills, with each destination kind's rule.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "support/TestValues.h"
#include "BufferBytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {
// Counts up from 10, so copied bytes can be told from the zeros of a fresh buffer and each shows
// its place in the source.
std::vector<uint8_t> Source(int32_t n)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    std::iota(bytes.begin(), bytes.end(), uint8_t{10});
    return bytes;
}
} // namespace

TEST(BufferCopy, DestinationRulesPerKind)
{
    const std::vector<uint8_t> src = Source(10); // 10 11 ... 19
    struct Case {
        const char* label;
        int32_t kind;
        int32_t size;
        int32_t srcOffset;
        int32_t length;
        int32_t destOffset;
        // The place just after the last byte written, or -1 if nothing could be copied.
        int32_t result;
        std::vector<uint8_t> bytes;
    };
    // The wrap case starts at 6 in 8 bytes: 10 and 11 go to places 6 and 7, 12 to 17 fill 0 to 5,
    // then 18 and 19 overwrite the first two, and the end is (6 + 10) mod 8 = 0. Offset -1 in a
    // wrap buffer of 4 means place 3, so the second byte lands at 0 and the result is 1.
    const Case cases[] = {
        {"fixed takes what fits", BUFFER_FIXED, 8, 0, 10, 6, 8, {0, 0, 0, 0, 0, 0, 10, 11}},
        {"wrap goes round", BUFFER_WRAP, 8, 0, 10, 6, 0, {12, 13, 14, 15, 16, 17, 18, 19}},
        {"grow to exactly the end", BUFFER_GROW, 4, 0, 3, 10, 13, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 11, 12}},
        {"negative length is the whole source", BUFFER_FIXED, 12, 7, -1, 0, 3, {17, 18, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"source offset clamped to the last byte", BUFFER_FIXED, 2, 50, 5, 0, 1, {19, 0}},
        {"offset past a fixed end", BUFFER_FIXED, 4, 0, 2, 4, -1, {0, 0, 0, 0}},
        {"negative wrap offset", BUFFER_WRAP, 4, 0, 2, -1, 1, {11, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Buffer_Standard dest(c.size, c.kind, 1);
        // The grow and wrap behaviour comes in as flags, which here are set to agree with the
        // buffer's kind.
        EXPECT_EQ(CopyMemoryToBuffer(&dest, src.data(), 10, c.srcOffset, c.length, c.destOffset, c.kind == BUFFER_GROW,
                                     c.kind == BUFFER_WRAP, false),
                  c.result);
        EXPECT_EQ(BufferBytes(dest), c.bytes);
        // Copying goes by explicit offsets and leaves the read and write position alone.
        EXPECT_EQ(dest.m_Position, 0);
    }
}

TEST(BufferCopy, WrapSourceIsReadRoundItsEnd)
{
    Buffer_Standard source(4, BUFFER_WRAP, 1);
    for (int32_t i = 0; i < 4; ++i)
        source.m_pData[i] = static_cast<uint8_t>(i + 1);
    Buffer_Standard dest(6, BUFFER_FIXED, 1);
    // Six bytes from a source of four: places 2 and 3, then the whole source once more from its
    // start.
    source.Copy(2, 6, &dest, 0);
    EXPECT_EQ(BufferBytes(dest), (std::vector<uint8_t>{3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(dest.m_UsedSize, 6);
}

// Elements start on aligned places, and the bytes skipped between them are zeroed. A tail too
// short for a whole element is zeroed as well: 9 bytes hold four 2-byte values, and the ninth byte
// becomes 0. With alignment 4 and offset 1, bytes 1 to 3 are zeroed and the first value goes to 4.
TEST(BufferFill, AlignedStrideAndGapRules)
{
    struct Case {
        const char* label;
        int32_t size;
        int32_t alignment;
        int32_t offset;
        // -1 stands for everything from the offset to the end of the buffer.
        int32_t span;
        int32_t type;
        double value;
        // -1 packs elements as closely as the alignment allows; 3 puts one-byte values at 0, 3 and
        // 6.
        int32_t stride;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"2-byte value on alignment 4",
         16,
         4,
         0,
         -1,
         BUFFER_U16,
         0x0201,
         -1,
         {1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0}},
        {"9 bytes of 2-byte values",
         12,
         1,
         0,
         9,
         BUFFER_U16,
         0x0201,
         -1,
         {1, 2, 1, 2, 1, 2, 1, 2, 0, 0xEE, 0xEE, 0xEE}},
        {"unaligned start zeroes up to the next place", 8, 4, 1, -1, BUFFER_U8, 7, -1, {0xEE, 0, 0, 0, 7, 0, 0, 0}},
        {"range shorter than one element is zeroed", 6, 1, 0, 3, BUFFER_U32, -1, -1, {0, 0, 0, 0xEE, 0xEE, 0xEE}},
        {"stride places elements apart", 8, 1, 0, -1, BUFFER_U8, 9, 3, {9, 0, 0, 9, 0, 0, 9, 0}},
        {"types 3 to 6 read as int32", 4, 1, 0, -1, BUFFER_U32, -1, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Buffer_Standard buffer(c.size, BUFFER_FIXED, c.alignment);
        // A marker other than zero, so bytes the fill zeroed differ from bytes it never touched.
        std::fill(buffer.m_pData, buffer.m_pData + c.size, uint8_t{0xEE});
        RValue value = Number(c.value);
        buffer.Fill(c.offset, c.span, c.type, &value, c.stride, true);
        EXPECT_EQ(BufferBytes(buffer), c.bytes);
        EXPECT_EQ(buffer.m_Position, 0);
    }
}

TEST(BufferFill, TextRepeatsWithItsTerminatorAndWrapGoesRound)
{
    Buffer_Standard buffer(7, BUFFER_FIXED, 1);
    RValue text{};
    KKSetString(&text, "ab");
    // One element is three bytes, "ab" and its terminator. Two fit into seven bytes, and the
    // single byte left over is zeroed.
    buffer.Fill(0, -1, BUFFER_STRING, &text, -1, true);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{'a', 'b', 0, 'a', 'b', 0, 0}));
    EXPECT_EQ(buffer.m_UsedSize, 7);
    // The empty text has nothing to repeat: the range is zeroed and the fill ends.
    RValue empty{};
    KKSetString(&empty, "");
    // BUFFER_TEXT writes no terminator, so an empty text has length zero and repeating it would
    // never move forward.
    buffer.Fill(0, -1, BUFFER_TEXT, &empty, -1, true);
    EXPECT_EQ(BufferBytes(buffer), std::vector<uint8_t>(7, 0));
    // Values holding strings own a reference that has to be released; the plain numbers in these
    // tests need no such call.
    RValue_Free(&text);
    RValue_Free(&empty);

    Buffer_Standard wrap(4, BUFFER_WRAP, 1);
    RValue v = Number(5);
    // Offset 6 in 4 bytes is place 2, and three values go to 2, 3 and 0. Place 1 is outside the
    // range and keeps its 0.
    wrap.Fill(6, 3, BUFFER_U8, &v, -1, true); // starts at 2, goes round to 0
    EXPECT_EQ(BufferBytes(wrap), (std::vector<uint8_t>{5, 0, 5, 5}));
}

TEST(BufferCopy, RawDestinationFollowsTheSameRules)
{
    const std::vector<uint8_t> src = Source(10);
    struct Case {
        const char* label;
        int32_t destSize;
        int32_t srcOffset;
        int32_t length;
        int32_t destOffset;
        bool destWraps;
        bool srcWraps;
        int32_t result;
        std::vector<uint8_t> bytes;
    };
    // Wrapping is chosen separately for each side. In the third case only the source goes round,
    // reading places 8, 9, 0 and 1, while the destination is filled to its end and reports 4, not
    // 0.
    const Case cases[] = {
        {"cut at the end", 8, 0, 10, 6, false, false, 8, {0, 0, 0, 0, 0, 0, 10, 11}},
        {"wraps round", 8, 0, 10, 6, true, false, 0, {12, 13, 14, 15, 16, 17, 18, 19}},
        {"source read round its end", 4, 8, 4, 0, false, true, 4, {18, 19, 10, 11}},
        {"offset past the end", 4, 0, 2, 9, false, false, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> dest(static_cast<size_t>(c.destSize), 0);
        EXPECT_EQ(CopyMemoryToMemory(dest.data(), c.destSize, src.data(), 10, c.srcOffset, c.length, c.destOffset,
                                     c.destWraps, c.srcWraps),
                  c.result);
        EXPECT_EQ(dest, c.bytes);
    }
    uint8_t one = 0;
    // A destination without room and a missing source both give -1 and copy nothing.
    EXPECT_EQ(CopyMemoryToMemory(&one, 0, src.data(), 10, 0, -1, 0, false, false), -1);
    EXPECT_EQ(CopyMemoryToMemory(&one, 1, nullptr, 10, 0, -1, 0, false, false), -1);
}
