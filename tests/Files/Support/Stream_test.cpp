#include "Files/Support/Support_Stream.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// Hexadecimal text of a stream's written bytes, freed here.
std::string Hex(CStream& stream)
{
    char* text = nullptr;
    int32_t bytes = stream.ConvertToString(&text);
    std::string result = text == nullptr ? std::string() : std::string(text);
    EXPECT_EQ(result.size(), static_cast<size_t>(bytes) * 2);
    MemoryManager::Free(text);
    return result;
}

std::vector<uint8_t> Bytes(const CStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// zlib.compress(b"The quick brown fox jumps over the lazy dog. " * 3) from python3.
const char kFoxBlock[] = "789C0BC94855282CCD4CCE56482ACA2FCF5348CBAF50C82ACD2D2856C82F4B2D5228014AE72456552AA4E4A7EB2"
                         "984D04C3100F93C3076";
const std::string kFoxText = [] {
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "The quick brown fox jumps over the lazy dog. ";
    return text;
}();
} // namespace

TEST(Stream, EncodesValuesLittleEndian)
{
    CStream stream(0);
    stream.WriteInteger(1);
    stream.WriteString("abc");
    EXPECT_EQ(Hex(stream), "0100000003000000616263");

    // struct.pack('<i', -5), '<q' -2 and '<d' -1234.5 from python3.
    CStream values(0);
    values.WriteInteger(-5);
    values.WriteInt64(-2);
    values.WriteDouble(-1234.5);
    values.WriteString(nullptr);
    EXPECT_EQ(Hex(values), "FBFFFFFFFEFFFFFFFFFFFFFF00000000004A93C000000000");
    EXPECT_EQ(values.GetPosition(), 24);
}

TEST(Stream, ConstructorZeroesAndGrowthDoubles)
{
    CStream sized(6);
    EXPECT_EQ(Bytes(sized), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(sized.GetPosition(), 0);

    CStream stream(0);
    stream.WriteInteger(1);
    EXPECT_EQ(stream.GetSize(), 4);
    stream.WriteInteger(2);
    EXPECT_EQ(stream.GetSize(), 8);
    stream.WriteInteger(3);
    EXPECT_EQ(stream.GetSize(), 16); // max(2 x 8, 12)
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
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_EQ(stream.Write(bytes, 3), 3);
    EXPECT_EQ(stream.GetPosition(), 3);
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
    const Case cases[] = {
        {"0aFf", {0x0A, 0xFF}},   {"0aF", {0x0A}}, {"zz", {}},
        {"00A0x0", {0x00, 0xA0}}, {"9G12", {}},    {"abcdef", {0xAB, 0xCD, 0xEF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStream stream(0);
        stream.WriteInteger(7);
        stream.ConvertFromString(c.text);
        EXPECT_EQ(Bytes(stream), c.bytes);
        EXPECT_EQ(stream.GetPosition(), 0);
    }
    CStream kept(0);
    kept.WriteInteger(7);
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
    EXPECT_EQ(hex.substr(504), "FCFDFEFF");
    CStream back(0);
    back.ConvertFromString(hex.c_str());
    EXPECT_EQ(Bytes(back), std::vector<uint8_t>(stream.GetData(), stream.GetData() + 256));

    CStream empty(0);
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(empty.ConvertToString(&text), 0);
    EXPECT_EQ(text, nullptr);
}
