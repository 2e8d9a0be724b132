/*
 * Checks the in-memory stream: little-endian values, length-prefixed strings and blocks, seeking,
 * growth, hexadecimal text, copying, borrowed data and scrambled reads. Reads and writes share one
 * position, so a test that writes first has to move back before it reads. Two rules recur: a value
 * cut short by the end of the data is filled with zeros, while a length that promises more than
 * remains is refused and the position stays in front of it.
 */
#include "Files/Support/Support_Scramble.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

TEST(Stream, EncodesValuesLittleEndian)
{
    CStream stream(0);
    stream.WriteInteger(1);
    // A string is its 4-byte length and its bytes, with no terminator: 03000000 and then 616263.
    stream.WriteString("abc");
    EXPECT_EQ(Hex(stream), "0100000003000000616263");

    // struct.pack('<i', -5), '<q' -2 and '<d' -1234.5 from python3.
    CStream values(0);
    values.WriteInteger(-5);
    values.WriteInt64(-2);
    values.WriteDouble(-1234.5);
    // A null string is written as a zero length alone, which makes the total 4 + 8 + 8 + 4 = 24
    // bytes.
    values.WriteString(nullptr);
    EXPECT_EQ(Hex(values), "FBFFFFFFFEFFFFFFFFFFFFFF00000000004A93C000000000");
    EXPECT_EQ(values.GetPosition(), 24);
}

TEST(Stream, ReadsBackWhatWasWritten)
{
    CStream stream(0);
    stream.WriteInteger(-123456);
    stream.WriteInt64(INT64_MIN + 7);
    stream.WriteDouble(0.1);
    stream.WriteString("h\xC3\xA9llo");
    stream.WriteString("");
    stream.WriteInteger(9);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    EXPECT_EQ(stream.ReadInteger(), -123456);
    EXPECT_EQ(stream.ReadInt64(), INT64_MIN + 7);
    EXPECT_EQ(stream.ReadDouble(), 0.1);
    char* text = nullptr;
    ASSERT_TRUE(stream.ReadString(&text));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "h\xC3\xA9llo");
    // ReadString hands over a block from MemoryManager, so it is the caller who frees it here.
    MemoryManager::Free(text);
    // An empty string reads as success with a null pointer. The variable still holds the freed
    // address, so the null check also proves that it was overwritten.
    ASSERT_TRUE(stream.ReadString(&text));
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(stream.ReadBool());
}

TEST(Stream, ConstructorZeroesAndGrowthDoubles)
{
    CStream sized(6);
    EXPECT_EQ(Bytes(sized), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(sized.GetPosition(), 0);

    CStream stream(0);
    // A write that does not fit grows the data to the larger of twice the old size and the size
    // needed: 0 to 4, 4 to 8, then 8 to 16. GetSize reports that whole size, slack included.
    stream.WriteInteger(1);
    EXPECT_EQ(stream.GetSize(), 4);
    stream.WriteInteger(2);
    EXPECT_EQ(stream.GetSize(), 8);
    stream.WriteInteger(3);
    EXPECT_EQ(stream.GetSize(), 16); // max(2 x 8, 12)
    // The text covers the 12 bytes written, not the 16 allocated.
    EXPECT_EQ(Hex(stream), "010000000200000003000000");
    ASSERT_EQ(stream.Seek(12, 0), 12);
    EXPECT_EQ(stream.ReadInteger(), 0); // the growth slack reads as zero
}

TEST(Stream, WriteRejectsNullAndEmptySources)
{
    CStream stream(0);
    const char bytes[] = "xyz";
    EXPECT_EQ(stream.Write(nullptr, 3), 0);
    EXPECT_EQ(stream.Write(bytes, 0), 0);
    EXPECT_EQ(stream.Write(bytes, -1), 0);
    // A refused write must not allocate anything either.
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Write(bytes, 3), 3);
    EXPECT_EQ(stream.GetPosition(), 3);
}

TEST(Stream, ShortReadsZeroFillAndEndReadsStayPut)
{
    const uint8_t two[] = {0x34, 0x12};
    CStream stream(0);
    stream.Write(two, 2);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    // The bytes 34 12 followed by two zeros read as 0x00001234. The position still advances by the
    // full 4, which puts it beyond the 2 bytes of data.
    EXPECT_EQ(stream.ReadInteger(), 0x1234);
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(stream.ReadInteger(), 0);
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
    // A pointer that is not null shows that ReadString clears it even when there is nothing to
    // read.
    char* text = reinterpret_cast<char*>(1);
    EXPECT_TRUE(stream.ReadString(&text));
    EXPECT_EQ(text, nullptr);
    // Only the bytes before the size are turned into text, never the ones past it.
    EXPECT_EQ(Hex(stream), "3412");
}

TEST(Stream, BadLengthsAreRefusedWithoutMoving)
{
    struct Case {
        const char* name;
        const char* hex;
    };
    // The first promises 5 bytes and has 4, the second promises 0xFFFFFFFF, which would be -1 as a
    // signed number, and the third promises one byte and has none.
    const Case cases[] = {
        {"length beyond the data", "0500000061626364"},
        {"length near 4 GiB", "FFFFFFFF6162"},
        {"length with nothing after it", "01000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = FromHex(c.hex);
        char* text = reinterpret_cast<char*>(1);
        EXPECT_FALSE(stream->ReadString(&text));
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(stream->GetPosition(), 0);
        // These calls run one after another on the same stream, so each one finds the bad length
        // again only if the call before it put the position back.
        EXPECT_EQ(stream->ReadStream(), nullptr);
        EXPECT_FALSE(stream->SkipBlock());
        EXPECT_EQ(stream->ZDecompressStream(), nullptr);
        EXPECT_EQ(stream->GetPosition(), 0);
    }
}

TEST(Stream, BlocksOfLengthAndBytes)
{
    // The lengths start at 0, 6, 13 and 17: 4 + 2 bytes, 4 + 3 bytes, a bare zero length, and a
    // length of 1 with no data behind it.
    auto stream = FromHex("020000004142"
                          "03000000434445"
                          "00000000"
                          "01000000");
    std::unique_ptr<CStream> first(stream->ReadStream());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPosition(), 0);
    EXPECT_EQ(Bytes(*first), (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_TRUE(stream->SkipBlock());
    EXPECT_EQ(stream->GetPosition(), 13);
    // A zero length gives an empty stream and not null, which is reserved for a refused block.
    std::unique_ptr<CStream> empty(stream->ReadStream());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_FALSE(stream->SkipBlock()); // one byte promised, none left
    EXPECT_EQ(stream->GetPosition(), 17);
}

TEST(Stream, ReadBytesCopiesWhatRemains)
{
    auto stream = FromHex("0102030405");
    uint8_t out[8] = {};
    EXPECT_EQ(stream->ReadBytes(out, 3), 3);
    // Asks for 8 bytes when 2 remain: the copy is cut to 2 and the count says so.
    EXPECT_EQ(stream->ReadBytes(out + 3, 8), 2);
    EXPECT_EQ(stream->ReadBytes(out, 1), 0);
    EXPECT_EQ(stream->ReadBytes(nullptr, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST(Stream, SeekStaysInsideTheData)
{
    struct Case {
        int32_t start;
        int32_t offset;
        int32_t origin;
        int32_t result;
        int64_t position;
    };
    // Origin 0 counts from the start, 1 from the position and 2 from the end, so -4 from the end
    // of 10 bytes gives 6. Position 10 is allowed, while 11 or a negative target returns -1 and
    // does not move. An unknown origin such as 7 returns the current position unchanged.
    const Case cases[] = {
        {0, -4, 2, 6, 6},   {0, 3, 0, 3, 3},   {5, 2, 1, 7, 7},          {5, -5, 1, 0, 0},  {0, 10, 0, 10, 10},
        {5, -1, 0, -1, 5},  {5, 11, 0, -1, 5}, {5, 6, 1, -1, 5},         {5, -6, 1, -1, 5}, {5, 1, 2, -1, 5},
        {5, -11, 2, -1, 5}, {5, 3, 7, 5, 5},   {5, INT32_MIN, 1, -1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.offset << " " << c.origin);
        CStream stream(10);
        ASSERT_TRUE(stream.SetPosition(c.start));
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.result);
        EXPECT_EQ(stream.GetPosition(), c.position);
    }
    CStream stream(10);
    EXPECT_FALSE(stream.SetPosition(11));
    EXPECT_FALSE(stream.SetPosition(-1));
    EXPECT_TRUE(stream.SetPosition(10));
}

TEST(Stream, HexTextDecodesUpToTheFirstBadPair)
{
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Digits are taken in pairs of either case, and an odd last digit is dropped. "00A0x0" yields
    // two bytes before the pair x0 stops it; "9G12" yields none, because decoding does not resume
    // after a bad pair.
    const Case cases[] = {
        {"0aFf", {0x0A, 0xFF}},   {"0aF", {0x0A}}, {"zz", {}},
        {"00A0x0", {0x00, 0xA0}}, {"9G12", {}},    {"abcdef", {0xAB, 0xCD, 0xEF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStream stream(0);
        // Old content has to disappear even when the new text decodes to nothing, as "zz" does.
        stream.WriteInteger(7);
        stream.ConvertFromString(c.text);
        EXPECT_EQ(Bytes(stream), c.bytes);
        EXPECT_EQ(stream.GetPosition(), 0);
    }
    CStream kept(0);
    kept.WriteInteger(7);
    // Unlike undecodable text, empty or null text leaves the stream as it was.
    kept.ConvertFromString("");
    kept.ConvertFromString(nullptr);
    EXPECT_EQ(Hex(kept), "07000000");
}

TEST(Stream, HexTextRoundTrips)
{
    CStream stream(0);
    for (int i = 0; i < 256; ++i) {
        uint8_t b = static_cast<uint8_t>(i);
        stream.Write(&b, 1);
    }
    std::string hex = Hex(stream);
    ASSERT_EQ(hex.size(), 512u);
    EXPECT_EQ(hex.substr(0, 8), "00010203");
    // The last four bytes start at digit (256 - 4) x 2 = 504.
    EXPECT_EQ(hex.substr(504), "FCFDFEFF");
    CStream back(0);
    back.ConvertFromString(hex.c_str());
    EXPECT_EQ(Bytes(back), std::vector<uint8_t>(stream.GetData(), stream.GetData() + 256));

    CStream empty(0);
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(empty.ConvertToString(&text), 0);
    EXPECT_EQ(text, nullptr);
}

TEST(Stream, CopyFromTakesFromTheSourcePosition)
{
    auto source = FromHex("0102030405");
    ASSERT_TRUE(source->SetPosition(1));
    CStream target(0);
    // Reading starts at source position 1, so the bytes 02 03 04 are appended and the source moves
    // to 4. The next request for 100 is cut to the single byte left.
    EXPECT_EQ(target.CopyFrom(source.get(), 3), 3);
    EXPECT_EQ(source->GetPosition(), 4);
    EXPECT_EQ(target.CopyFrom(source.get(), 100), 1);
    EXPECT_EQ(source->GetPosition(), 5);
    EXPECT_EQ(target.CopyFrom(source.get(), 100), 0);
    EXPECT_EQ(Hex(target), "02030405");

    // Count 0: the whole source, whatever its position.
    ASSERT_TRUE(source->SetPosition(2));
    CStream whole(0);
    EXPECT_EQ(whole.CopyFrom(source.get(), 0), 5);
    EXPECT_EQ(source->GetPosition(), 5);
    EXPECT_EQ(Hex(whole), "0102030405");

    // A stream may copy itself even when that moves its data.
    EXPECT_EQ(whole.CopyFrom(&whole, 0), 5);
    EXPECT_EQ(Hex(whole), "01020304050102030405");
    EXPECT_EQ(whole.CopyFrom(nullptr, 0), 0);
}

TEST(Stream, BorrowedDataIsNeverFreedOrResized)
{
    // The block lives on the stack, so a stream that tried to free or resize it would break the
    // heap.
    uint8_t block[4] = {1, 2, 3, 4};
    {
        CStream stream(0);
        stream.Attach(block, 4);
        EXPECT_EQ(stream.ReadInteger(), 0x04030201);
        ASSERT_TRUE(stream.SetPosition(0));
        stream.WriteInteger(0x0A0B0C0D); // fits: written in place
        EXPECT_EQ(block[0], 0x0D);
        stream.WriteInteger(5); // does not fit: moves to a block of its own
        EXPECT_EQ(block[0], 0x0D);
        EXPECT_NE(stream.GetData(), block);
        EXPECT_EQ(Hex(stream), "0D0C0B0A05000000");
    }
    EXPECT_EQ(block[3], 0x0A);

    // Declared before the view, so it is destroyed after it and the borrowed bytes outlive their
    // user.
    auto owner = FromHex("00112233445566");
    CStream view(0);
    // 5 + 3 = 8 goes past the 7 bytes of the owner.
    EXPECT_FALSE(view.BorrowFrom(owner.get(), 5, 3));
    EXPECT_FALSE(view.BorrowFrom(owner.get(), -1, 2));
    ASSERT_TRUE(view.BorrowFrom(owner.get(), 2, 3));
    EXPECT_EQ(view.GetSize(), 3);
    uint8_t out[3];
    EXPECT_EQ(view.ReadBytes(out, 3), 3);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(out[2], 0x44);
}

TEST(Stream, ReadScrambledUnscramblesWhatItCopies)
{
    const std::string text = "{\"skeleton\": 1}";
    // With the generator described below, seed 0 stays at 0 and leaves the bytes unchanged, and
    // 0xFFFFFFFF falls to 0 after its first step because s + 1 wraps.
    const uint32_t seeds[] = {0, 1, 0x5A17E70Bu, 0xFFFFFFFFu};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        std::vector<uint8_t> stored(text.begin(), text.end());
        Support_Scramble(stored.data(), stored.size(), seed);
        CStream stream(0);
        stream.Write(stored.data(), static_cast<int32_t>(stored.size()));
        ASSERT_TRUE(stream.SetPosition(0));
        // Four spare bytes let the read ask for more than the stream holds and show what happens
        // to the rest.
        std::string out(text.size() + 4, '\0');
        EXPECT_EQ(stream.ReadScrambled(out.data(), static_cast<int32_t>(out.size()), seed),
                  static_cast<int32_t>(text.size()));
        EXPECT_EQ(out.substr(0, text.size()), text);
        EXPECT_EQ(out.substr(text.size()), std::string(4, '\0')); // nothing written past the copied bytes
        EXPECT_EQ(stream.ReadScrambled(out.data(), 4, seed), 0);
        EXPECT_EQ(stream.ReadScrambled(nullptr, 4, seed), 0);
    }
    // The generator's first steps from seed 1: state 1, 2, 6, 42 (python3: s = s * (s + 1) % 2**32).
    const uint8_t stored[] = {0x01 + 'a', 0x02 + 'b', 0x06 + 'c', 42 + 'd'};
    CStream known(0);
    known.Write(stored, 4);
    ASSERT_TRUE(known.SetPosition(0));
    char out[4];
    ASSERT_EQ(known.ReadScrambled(out, 4, 1), 4);
    EXPECT_EQ(std::string(out, 4), "abcd");
}

TEST(Stream, ReadBoolIsAnyNonZeroInteger)
{
    // 00000080 is 0x80000000, negative as a signed number and zero in its low byte, so the test
    // has to be against zero over all 32 bits. The last two bytes are a short read, which moves
    // the position to 20 although there are 18 bytes.
    auto stream = FromHex("00000000"
                          "01000000"
                          "00000080"
                          "FFFFFFFF"
                          "0000");
    const bool expected[] = {false, true, true, true, false};
    for (bool value : expected)
        EXPECT_EQ(stream->ReadBool(), value);
    EXPECT_EQ(stream->GetPosition(), 20);
    EXPECT_FALSE(stream->ReadBool()); // at the end
    EXPECT_EQ(stream->GetPosition(), 20);
}

TEST(Stream, ReserveMakesRoomWithoutWriting)
{
    CStream stream(0);
    ASSERT_TRUE(stream.Reserve(100));
    EXPECT_GE(stream.GetSize(), 100);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_FALSE(stream.Reserve(-1));
    // No such size can be allocated, so this must come back as a refusal and not as an overflowed
    // small size.
    EXPECT_FALSE(stream.Reserve(INT64_MAX));
}
