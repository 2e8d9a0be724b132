// Every data type through every kind and alignment, and each kind's rule at the end of the buffer.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "support/TestValues.h"
#include "BufferBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// One data type with a value to write, the kind and number that must come back, and the exact
// little-endian bytes in between.
struct TypeCase {
    int32_t type;
    double written;
    uint32_t readKind;
    double readBack; // as a double (int64 payloads compared as numbers)
    std::vector<uint8_t> bytes;
};

// Values that do not fit lose their high bits: 300 - 256 = 44, stored as 0x2C. BOOL turns 7 into
// 1. U32 reads back as int64 because 4294967295 does not fit an int32.
const TypeCase kTypes[] = {
    {BUFFER_U8, 300, KIND_INT32, 44, {0x2C}},
    {BUFFER_S8, -2, KIND_INT32, -2, {0xFE}},
    {BUFFER_U16, 65535, KIND_INT32, 65535, {0xFF, 0xFF}},
    {BUFFER_S16, -3, KIND_INT32, -3, {0xFD, 0xFF}},
    {BUFFER_U32, 4294967295.0, KIND_INT64, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}},
    {BUFFER_S32, -5, KIND_INT32, -5, {0xFB, 0xFF, 0xFF, 0xFF}},
    {BUFFER_F16, 1.5, KIND_NUMBER, 1.5, {0x00, 0x3E}},
    {BUFFER_F32, 0.25, KIND_NUMBER, 0.25, {0x00, 0x00, 0x80, 0x3E}},
    {BUFFER_F64, -1.5, KIND_NUMBER, -1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0xBF}},
    {BUFFER_BOOL, 7, KIND_INT32, 1, {0x01}},
    {BUFFER_U64, 258, KIND_INT64, 258, {2, 1, 0, 0, 0, 0, 0, 0}},
};

// The payload is a union, so the kind decides which member is valid. Kinds other than number and
// int64 are read as v32, so pass numeric values only.
double AsNumber(const RValue& v)
{
    return RValue_Kind(v) == KIND_NUMBER ? v.val : RValue_Kind(v) == KIND_INT64 ? static_cast<double>(v.v64) : v.v32;
}
} // namespace

TEST(IBufferKinds, EveryTypeRoundTripsInEveryKindAndAlignment)
{
    // BUFFER_FAST is absent because it takes bytes only; it has its own test below.
    const int32_t kinds[] = {BUFFER_FIXED, BUFFER_GROW, BUFFER_WRAP, BUFFER_VBUFFER};
    const int32_t alignments[] = {1, 4, 8};
    for (int32_t kind : kinds) {
        for (int32_t alignment : alignments) {
            for (const TypeCase& c : kTypes) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " alignment " + std::to_string(alignment) + " type " +
                             std::to_string(c.type));
                Buffer_Standard buffer(32, kind, alignment);
                buffer.Seek(0, 1); // every type starts at the next aligned place after 1
                RValue value = Number(c.written);
                ASSERT_EQ(buffer.Write(c.type, &value), 0);
                // Position 1 rounds up to the alignment itself, 4 or 8, and stays 1 when the
                // alignment is 1.
                const int32_t start = alignment == 1 ? 1 : alignment;
                EXPECT_EQ(buffer.m_Position, start + static_cast<int32_t>(c.bytes.size()));
                EXPECT_EQ(std::memcmp(buffer.m_pData + start, c.bytes.data(), c.bytes.size()), 0);
                // The used size follows the cursor and so includes the bytes skipped for
                // alignment.
                EXPECT_EQ(buffer.m_UsedSize, buffer.m_Position);
                buffer.Seek(0, 1);
                RValue out{};
                ASSERT_EQ(buffer.Read(c.type, &out), 0);
                EXPECT_EQ(RValue_Kind(out), c.readKind);
                EXPECT_EQ(AsNumber(out), c.readBack);
                RValue peeked{};
                // Peek takes the offset as given and does not align it, so it needs start and not
                // 1.
                buffer.Peek(start, c.type, &peeked);
                EXPECT_EQ(AsNumber(peeked), c.readBack);
                EXPECT_EQ(BufferTypeSize(c.type), static_cast<int32_t>(c.bytes.size()));
            }
        }
    }
}

TEST(IBufferKinds, TextTypesStoreTheirTerminatorOrNot)
{
    Buffer_Standard buffer(0, BUFFER_GROW, 1);
    RValue text{};
    KKSetString(&text, "abc");
    // BUFFER_STRING stores the three letters and a 0 byte, BUFFER_TEXT only the letters: 4 + 3 =
    // 7.
    ASSERT_EQ(buffer.Write(BUFFER_STRING, &text), 0);
    EXPECT_EQ(buffer.m_Position, 4);
    ASSERT_EQ(buffer.Write(BUFFER_TEXT, &text), 0);
    EXPECT_EQ(buffer.m_Position, 7);
    EXPECT_EQ(std::memcmp(buffer.m_pData, "abc\0abc", 7), 0);
    buffer.Seek(0, 0);
    RValue out{};
    // This read must also step over the 0 byte. If the cursor stopped at 3, the next read would
    // find an empty string and not the second "abc".
    ASSERT_EQ(buffer.Read(BUFFER_TEXT, &out), 0);
    EXPECT_STREQ(out.pRefString->m_pText, "abc");
    // Without a 0 byte the text runs to the end of the buffer.
    ASSERT_EQ(buffer.Read(BUFFER_STRING, &out), 0);
    EXPECT_STREQ(out.pRefString->m_pText, "abc");
    // Both values hold string references, which the test has to give back itself.
    RValue_Free(&out);
    RValue_Free(&text);
    RValue bad = Number(1);
    // An unknown type gives -1, apart from the -2 for a lack of room.
    EXPECT_EQ(buffer.Write(0, &bad), -1);
    EXPECT_EQ(buffer.Write(14, &bad), -1);
}

TEST(IBufferKinds, GrowBufferDoublesFromFourAndFixedRefusesWithoutWriting)
{
    Buffer_Standard grow(0, BUFFER_GROW, 1);
    // The first write allocates 4 bytes; the fifth byte doubles that to 8 and the ninth to 16.
    const int32_t sizes[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        RValue v = Number(i);
        grow.Write(BUFFER_U8, &v);
        EXPECT_EQ(grow.m_Size, sizes[i]);
    }
    for (int32_t kind : {BUFFER_FIXED, BUFFER_VBUFFER}) {
        Buffer_Standard fixed(12, kind, 4);
        fixed.Seek(0, 10);
        RValue v = Number(-1);
        // Position 10 aligns to 12, where no room is left. The write is refused, yet the cursor
        // keeps the aligned position 12.
        EXPECT_EQ(fixed.Write(BUFFER_U32, &v), -2);
        EXPECT_EQ(fixed.m_Position, 12);
        EXPECT_EQ(BufferBytes(fixed), std::vector<uint8_t>(12, 0));
        RValue out{};
        EXPECT_EQ(fixed.Read(BUFFER_U8, &out), -1);
        EXPECT_EQ(out.val, -3.0);
        fixed.Seek(0, 10);
        EXPECT_EQ(fixed.Read(BUFFER_U16, &out), -1); // aligned to 12
        EXPECT_EQ(out.val, -3.0);
        fixed.Seek(0, 8);
        EXPECT_EQ(fixed.Read(BUFFER_F64, &out), -1); // 8 bytes from 8 run past 12
    }
}

TEST(IBufferKinds, WrapBufferCrossesTheEndAndKeepsTheStreamAligned)
{
    // The size is deliberately no multiple of the alignment: position and alignment drift apart
    // with each lap, which the phase has to make up for.
    Buffer_Standard wrap(10, BUFFER_WRAP, 4);
    wrap.Seek(0, 8);
    RValue v = Number(static_cast<double>(0x44332211));
    ASSERT_EQ(wrap.Write(BUFFER_U32, &v), 0);
    EXPECT_EQ(wrap.m_pData[8], 0x11);
    EXPECT_EQ(wrap.m_pData[9], 0x22);
    EXPECT_EQ(wrap.m_pData[0], 0x33);
    EXPECT_EQ(wrap.m_pData[1], 0x44);
    // Ending at stream position 12 puts the cursor at 12 - 10 = 2. The phase 2 is 10 mod 4, so 2 +
    // 2 = 4 is aligned and the next write starts right here, without skipping to 4.
    EXPECT_EQ(wrap.m_WrapPhase, 2);
    EXPECT_EQ(wrap.m_Position, 2);
    ASSERT_EQ(wrap.Write(BUFFER_U32, &v), 0);
    EXPECT_EQ(wrap.m_pData[2], 0x11); // position 2 is aligned in the unrolled stream
    EXPECT_EQ(wrap.m_Position, 6);
    // Reading follows the same path back.
    wrap.Seek(0, 8);
    // The seek back to 8 must also drop the phase: with 2 still held, 8 + 2 would count as
    // unaligned and the read would start elsewhere.
    RValue out{};
    ASSERT_EQ(wrap.Read(BUFFER_U32, &out), 0);
    EXPECT_EQ(out.v64, 0x44332211);
    ASSERT_EQ(wrap.Read(BUFFER_U32, &out), 0);
    EXPECT_EQ(out.v64, 0x44332211);
    // A cursor at the end wraps on the next access; reads never fail.
    wrap.Seek(2, 0);
    // Seeking to the end leaves the cursor at 10, not at 0; it is the next access that wraps.
    EXPECT_EQ(wrap.m_Position, 10);
    ASSERT_EQ(wrap.Read(BUFFER_U8, &out), 0);
    EXPECT_EQ(out.v32, 0x11); // aligned to 12 in the stream, which is position 2
    // Peek and poke go round the end as well.
    RValue poked = Number(0xBBAA);
    // Offset 9 is not a multiple of 4, so poke ignores the alignment; its second byte goes to
    // index 0.
    wrap.Poke(19, BUFFER_U16, &poked); // 19 mod 10 = 9
    EXPECT_EQ(wrap.m_pData[9], 0xAA);
    EXPECT_EQ(wrap.m_pData[0], 0xBB);
    RValue peeked{};
    wrap.Peek(9, BUFFER_U16, &peeked);
    EXPECT_EQ(peeked.v32, 0xBBAA);
}

TEST(IBufferKinds, SeekRulesPerKind)
{
    struct Case {
        int32_t kind;
        int32_t from;
        int32_t mode;
        int32_t offset;
        int32_t expected;
    };
    // Mode 0 counts from the start, 1 from the cursor and 2 backwards from the end; mode 7 leaves
    // the cursor alone. Only relative seeks in a wrap buffer are reduced: 2 - 25 = -23 becomes 7,
    // while mode 0 keeps 25. A fixed buffer stops at 0 but may go past its end, as in 2 + 30 = 32.
    const Case cases[] = {
        {BUFFER_FIXED, 2, 1, -5, 0}, {BUFFER_WRAP, 2, 1, -5, 7},   {BUFFER_WRAP, 2, 1, -25, 7},
        {BUFFER_WRAP, 2, 1, 13, 5},  {BUFFER_FIXED, 2, 1, 30, 32}, {BUFFER_FIXED, 2, 2, 0, 10},
        {BUFFER_FIXED, 2, 2, 30, 0}, {BUFFER_FIXED, 2, 0, -4, 0},  {BUFFER_WRAP, 2, 0, 25, 25},
        {BUFFER_FIXED, 2, 7, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.mode) + " " + std::to_string(c.offset));
        Buffer_Standard buffer(10, c.kind, 1);
        buffer.Seek(0, c.from);
        EXPECT_EQ(buffer.Seek(c.mode, c.offset), c.expected);
    }
}

TEST(IBufferKinds, PeekAndPokeOutOfRangeDoNothing)
{
    Buffer_Standard buffer(4, BUFFER_FIXED, 1);
    RValue v = Number(0x01020304);
    buffer.Poke(1, BUFFER_U32, &v); // 1 > 4 - 4
    buffer.Poke(-1, BUFFER_U8, &v);
    buffer.Poke(4, BUFFER_U8, &v);
    buffer.Poke(0, 99, &v);
    EXPECT_EQ(BufferBytes(buffer), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(buffer.m_UsedSize, 0);
    buffer.Poke(0, BUFFER_U32, &v);
    EXPECT_EQ(buffer.m_UsedSize, 4);
    // The 42 is a marker: a peek out of range must leave its output untouched.
    RValue out = Number(42);
    buffer.Peek(1, BUFFER_U32, &out);
    EXPECT_EQ(out.val, 42.0);
    buffer.Peek(-1, BUFFER_U8, &out);
    EXPECT_EQ(out.val, 42.0);
    // Peeks and pokes never move the cursor, whether they succeed or not.
    EXPECT_EQ(buffer.m_Position, 0);
}

TEST(IBufferKinds, FastBufferTakesBytesOnly)
{
    Buffer_Fast fast(2, BUFFER_FAST, 1);
    RValue v = Number(0x1FF);
    // Other types give -4 and do not advance, so both bytes are still free for the writes that
    // follow.
    EXPECT_EQ(fast.Write(BUFFER_U16, &v), -4);
    EXPECT_EQ(fast.Write(BUFFER_U8, &v), 0);
    EXPECT_EQ(fast.Write(BUFFER_U8, &v), 0);
    EXPECT_EQ(fast.Write(BUFFER_U8, &v), -2);
    EXPECT_EQ(fast.m_UsedSize, 2);
    fast.Seek(0, 0);
    RValue out{};
    EXPECT_EQ(fast.Read(BUFFER_U8, &out), 0);
    // A fast buffer returns its byte as a double, where the standard one gives an int32. 0x1FF was
    // cut to its low byte, 255.
    EXPECT_EQ(RValue_Kind(out), KIND_NUMBER);
    EXPECT_EQ(out.val, 255.0);
    EXPECT_EQ(fast.Read(BUFFER_S8, &out), -4);
    fast.Peek(5, BUFFER_U8, &out);
    // Unlike the standard buffer, an out-of-range peek here overwrites the output with 0.
    EXPECT_EQ(out.val, 0.0);
    RValue seven = Number(7);
    fast.Poke(1, BUFFER_U8, &seven);
    fast.Peek(1, BUFFER_U8, &out);
    EXPECT_EQ(out.val, 7.0);
}

TEST(IBufferKinds, ResizeKeepsWhatFitsAndMovesACursorPastTheEnd)
{
    Buffer_Standard buffer(8, BUFFER_FIXED, 1);
    for (int32_t i = 0; i < 8; ++i) {
        RValue v = Number(i + 1);
        buffer.Write(BUFFER_U8, &v);
    }
    EXPECT_EQ(buffer.Resize(4), 4);
    // The cursor stood at 8, past the new end; it goes back to 0 and is not clamped to 4.
    EXPECT_EQ(buffer.m_Position, 0);
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{1, 2, 3, 4}));
    // A negative size is refused and the current size returned.
    EXPECT_EQ(buffer.Resize(-1), 4);
    EXPECT_EQ(buffer.m_Size, 4);
    buffer.Resize(6);
    // The bytes gained by growing are zero, not the old 5 and 6.
    EXPECT_EQ(BufferBytes(buffer), (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
}

TEST(IBufferKinds, WrapBufferOfSizeZeroNeitherHangsNorWrites)
{
    // Wrapping reduces positions by the size, which cannot work with 0, so each operation has to
    // catch this case first. Reads and writes then fail even though the kind is wrap.
    Buffer_Standard wrap(0, BUFFER_WRAP, 4);
    RValue v = Number(1);
    EXPECT_EQ(wrap.Write(BUFFER_U8, &v), -2);
    RValue out{};
    EXPECT_EQ(wrap.Read(BUFFER_U8, &out), -1);
    EXPECT_EQ(wrap.Seek(1, -3), 0);
    wrap.Poke(0, BUFFER_U8, &v);
    wrap.Peek(0, BUFFER_U8, &out);
    wrap.Fill(0, -1, BUFFER_U8, &v, -1, true);
    EXPECT_EQ(wrap.m_UsedSize, 0);
}
