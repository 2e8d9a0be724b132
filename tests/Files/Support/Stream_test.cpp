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

std::unique_ptr<CStream> FromHex(const char* hex)
{
    auto stream = std::make_unique<CStream>(0);
    stream->ConvertFromString(hex);
    return stream;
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
    MemoryManager::Free(text);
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

TEST(Stream, ShortReadsZeroFillAndEndReadsStayPut)
{
    const uint8_t two[] = {0x34, 0x12};
    CStream stream(0);
    stream.Write(two, 2);
    ASSERT_EQ(stream.Seek(0, 0), 0);
    EXPECT_EQ(stream.ReadInteger(), 0x1234);
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(stream.ReadInteger(), 0);
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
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
        EXPECT_EQ(stream->ReadStream(), nullptr);
        EXPECT_FALSE(stream->SkipBlock());
        EXPECT_EQ(stream->ZDecompressStream(), nullptr);
        EXPECT_EQ(stream->GetPosition(), 0);
    }
}

TEST(Stream, BlocksOfLengthAndBytes)
{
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

TEST(Stream, CopyFromTakesFromTheSourcePosition)
{
    auto source = FromHex("0102030405");
    ASSERT_TRUE(source->SetPosition(1));
    CStream target(0);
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

    auto owner = FromHex("00112233445566");
    CStream view(0);
    EXPECT_FALSE(view.BorrowFrom(owner.get(), 5, 3));
    EXPECT_FALSE(view.BorrowFrom(owner.get(), -1, 2));
    ASSERT_TRUE(view.BorrowFrom(owner.get(), 2, 3));
    EXPECT_EQ(view.GetSize(), 3);
    uint8_t out[3];
    EXPECT_EQ(view.ReadBytes(out, 3), 3);
    EXPECT_EQ(out[0], 0x22);
    EXPECT_EQ(out[2], 0x44);
}

TEST(Stream, InflatesAPython3Block)
{
    std::string hex = "37000000" + std::string(kFoxBlock) + "AABB";
    auto stream = FromHex(hex.c_str());
    testing::internal::CaptureStdout();
    std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(console, "ZDecompressStream 55\nDone ZDecompressStream\n");
    EXPECT_EQ(inflated->GetPosition(), 0);
    EXPECT_EQ(inflated->GetSize(), 135);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflated->GetData()), 135), kFoxText);
    EXPECT_EQ(stream->GetPosition(), 4 + 55); // the bytes after the block are left to the caller
}

TEST(Stream, LengthZeroInflatesTheRestOfTheData)
{
    std::string hex = "00000000" + std::string(kFoxBlock);
    auto stream = FromHex(hex.c_str());
    testing::internal::CaptureStdout();
    std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZDecompressStream 0\nDone ZDecompressStream\n");
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflated->GetData()), inflated->GetSize()), kFoxText);
    EXPECT_EQ(stream->GetPosition(), stream->GetSize());
}

TEST(Stream, InflatesAcrossManyWindows)
{
    // zlib.compress(bytes(range(256)) * 160 + b"A" * 60000, 9) from python3.
    const char* block =
        "78DAEDCF83B610060000D0DC722DDBB68D97B5966DDBB66D63D56ACBB66DDBB66DF71B9DCEBD7F7003050E123458F01021FF08153A4C"
        "D870E123448CF467E42851A3458F113356EC3871E3C54F903051E2244993254F913255EA3469D3A5CF903153E62C59B365CF913357EE"
        "3C79F3E52F1050B050E122458B152F51B254E9BFCAFC5DB65CF90A152B55AE52B55AF51A356BD5AE53B75EFD060D1B356ED2B459F316"
        "2D5BB56ED3B65DFB0E1D3B75EED2B55BF71E3D7BF5EED3B75FFF0103070D1E3274D8F01123478D1E3376DCF80913274D9E3275DAF419"
        "FFCC9C35FBDF3973FFFB7FDEFC050B172D5EB274D9F2152B57AD5EB376DDFA0D1B376DDEB275DBF61D3B77EDDEB377DFFE03070F1D3E"
        "72F4D8F113274F9D3E73F6DCF90B172F5DBE72F5DAF51B376FDDBE73F7DEFD070F1F3D7EF2F4D9F3172F5FBD7EF3F6DDFB0F1F3F7DFE"
        "F2F5DBF71F81FCFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFD"
        "FDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFD"
        "FDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFDFD"
        "FD7F8B7F0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "0000000000000000C02FE627562A3A86";
    std::string hex = "2C020000" + std::string(block);
    auto stream = FromHex(hex.c_str());
    ASSERT_EQ(stream->GetSize(), 4 + 556);
    std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
    ASSERT_NE(inflated, nullptr);
    ASSERT_EQ(inflated->GetSize(), 100960);
    std::vector<uint8_t> expected;
    for (int r = 0; r < 160; ++r)
        for (int i = 0; i < 256; ++i)
            expected.push_back(static_cast<uint8_t>(i));
    expected.insert(expected.end(), 60000, 'A');
    EXPECT_EQ(Bytes(*inflated), expected);
}

TEST(Stream, BrokenBlocksGiveNull)
{
    std::string truncated = "1E000000" + std::string(kFoxBlock).substr(0, 60);
    std::string corrupt = "37000000" + std::string(kFoxBlock);
    corrupt[8 + 20] = corrupt[8 + 20] == '0' ? '1' : '0';
    struct Case {
        const char* name;
        std::string hex;
    };
    const Case cases[] = {
        {"truncated zlib stream", truncated},
        {"corrupt deflate data", corrupt},
        // zlib.compressobj(zdict=b"quick brown fox") from python3: needs a dictionary.
        {"preset dictionary", "15000000"
                              "78BB2EE905D32B44E52A6495E616140300591B0822"},
        {"not zlib at all", "04000000DEADBEEF"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = FromHex(c.hex.c_str());
        testing::internal::CaptureStdout();
        std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(inflated, nullptr);
        EXPECT_EQ(console.find("Done"), std::string::npos);
    }
}

TEST(Stream, CompressedBlockRoundTrips)
{
    CStream stream(0);
    stream.Write(kFoxText.data(), static_cast<int32_t>(kFoxText.size()));
    std::unique_ptr<CStream> packed(stream.ZCompressStream());
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->GetPosition(), 0);
    int32_t length = packed->ReadInteger();
    EXPECT_EQ(length, packed->GetSize() - 4);
    EXPECT_EQ(packed->GetData()[4], 0x78); // zlib header at the default level
    EXPECT_EQ(packed->GetData()[5], 0x9C);
    ASSERT_TRUE(packed->SetPosition(0));
    std::unique_ptr<CStream> back(packed->ZDecompressStream());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->GetData()), back->GetSize()), kFoxText);
}

TEST(Stream, FilesSaveAndLoadWithSkip)
{
    char dir[] = "/tmp/zv_stream_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/data.bin";
    auto stream = FromHex("0102030405");
    ASSERT_TRUE(stream->SaveToFile(path.c_str()));

    CStream loaded(0);
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str(), 2));
    EXPECT_EQ(Bytes(loaded), (std::vector<uint8_t>{3, 4, 5}));
    EXPECT_EQ(loaded.GetPosition(), 0);
    EXPECT_FALSE(loaded.LoadFromFile(path.c_str(), 6));
    EXPECT_FALSE(loaded.LoadFromFile((std::string(dir) + "/missing.bin").c_str(), 0));
    EXPECT_EQ(Bytes(loaded), (std::vector<uint8_t>{3, 4, 5})); // failures keep the data
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str(), 5));
    EXPECT_EQ(loaded.GetSize(), 0);
    std::remove(path.c_str());
    rmdir(dir);
}

TEST(Stream, ReserveMakesRoomWithoutWriting)
{
    CStream stream(0);
    ASSERT_TRUE(stream.Reserve(100));
    EXPECT_GE(stream.GetSize(), 100);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_FALSE(stream.Reserve(-1));
    EXPECT_FALSE(stream.Reserve(INT64_MAX));
}
