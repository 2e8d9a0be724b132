/*
 * Checks the zlib side of the stream, where a block is a 4-byte little-endian length followed by
 * that many bytes of zlib data. Blocks made by python3 are inflated and compared with their known
 * text, damaged ones must give null, and a block packed by ZCompressStream must inflate again.
 * ZDecompressStream reports on standard output, so several tests capture that text to see how far
 * it got.
 */
#include "Files/Support/Support_Stream.h"
#include "StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

TEST(Stream, InflatesAPython3Block)
{
    // 0x37 is 55, the byte length of the block; the two bytes after it must not be consumed.
    std::string hex = "37000000" + std::string(kFoxBlock) + "AABB";
    auto stream = FromHex(hex.c_str());
    testing::internal::CaptureStdout();
    std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(console, "ZDecompressStream 55\nDone ZDecompressStream\n");
    EXPECT_EQ(inflated->GetPosition(), 0);
    // Three copies of a 45-byte sentence, counting its trailing space.
    EXPECT_EQ(inflated->GetSize(), 135);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflated->GetData()), 135), kFoxText);
    EXPECT_EQ(stream->GetPosition(), 4 + 55); // the bytes after the block are left to the caller
}

TEST(Stream, LengthZeroInflatesTheWholeStream)
{
    // A stream holding a bare zlib stream, read at its end: the length reads as 0.
    auto stream = FromHex(kFoxBlock);
    // With nothing left to read the length comes out as 0, and 0 selects the data from the first
    // byte on, not from the current position.
    ASSERT_EQ(stream->Seek(0, 2), stream->GetSize());
    testing::internal::CaptureStdout();
    std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ZDecompressStream 0\nDone ZDecompressStream\n");
    ASSERT_NE(inflated, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflated->GetData()), inflated->GetSize()), kFoxText);
    EXPECT_EQ(stream->GetPosition(), stream->GetSize());

    // The whole data includes the zero length itself, which is no zlib header.
    std::string hex = "00000000" + std::string(kFoxBlock);
    auto prefixed = FromHex(hex.c_str());
    testing::internal::CaptureStdout();
    std::unique_ptr<CStream> refused(prefixed->ZDecompressStream());
    // Ends the capture; the text itself does not matter here.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(refused, nullptr);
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
    // 0x022C is 556, the byte length of the block.
    std::string hex = "2C020000" + std::string(block);
    auto stream = FromHex(hex.c_str());
    ASSERT_EQ(stream->GetSize(), 4 + 556);
    std::unique_ptr<CStream> inflated(stream->ZDecompressStream());
    ASSERT_NE(inflated, nullptr);
    // 160 x 256 + 60000 = 100960 bytes, about 180 times the input, so the output buffer has to be
    // extended or refilled many times.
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
    // 0x1E is 30 bytes, or 60 hexadecimal digits. The length agrees with the data, so the failure
    // has to come from zlib running out of input and not from the length check.
    std::string truncated = "1E000000" + std::string(kFoxBlock).substr(0, 60);
    std::string corrupt = "37000000" + std::string(kFoxBlock);
    // Skips the 8 digits of the length and 20 digits of the block, which alters the high half of
    // the block's byte 10. Choosing between two digits guarantees a change whatever stood there.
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
        // The closing message belongs to success alone, so a failed block must not print it.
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
    // The length leaves out its own 4 bytes, and the packed stream carries no growth slack behind
    // the block.
    EXPECT_EQ(length, packed->GetSize() - 4);
    EXPECT_EQ(packed->GetData()[4], 0x78); // zlib header at the default level
    EXPECT_EQ(packed->GetData()[5], 0x9C);
    // ReadInteger moved past the length, which ZDecompressStream has to read again.
    ASSERT_TRUE(packed->SetPosition(0));
    std::unique_ptr<CStream> back(packed->ZDecompressStream());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->GetData()), back->GetSize()), kFoxText);
}
