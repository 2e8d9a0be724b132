/*
 * Checks ReadPackedPage against three kinds of input: streams written by hand, pages from the test
 * encoders and damaged blobs. Hand-written streams get their header from Fioq, pass through Decode
 * and are compared texel by texel with At, so the meaning of the operations is pinned without
 * relying on the encoder. TestPicture supplies the pixels for the round trip, where encoder and
 * reader must agree in both the plain and the bzip2 form. It also supplies the valid page that the
 * refusal test cuts, corrupts or relabels.
 */
#include "Files/Graphics_API/PackedPage.h"
#include "support/GameFileBuilder_PackedPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace {

using Texel = std::array<uint8_t, 4>;

// Puts a 12-byte header before a raw operation stream: the magic, width and height low byte first,
// then four zero bytes. Nothing is checked here, so a test can state a size that its stream does
// not match.
std::vector<uint8_t> Fioq(uint16_t width, uint16_t height, std::vector<uint8_t> stream)
{
    std::vector<uint8_t> blob = {'f',
                                 'i',
                                 'o',
                                 'q',
                                 static_cast<uint8_t>(width),
                                 static_cast<uint8_t>(width >> 8),
                                 static_cast<uint8_t>(height),
                                 static_cast<uint8_t>(height >> 8),
                                 0,
                                 0,
                                 0,
                                 0};
    std::copy(stream.begin(), stream.end(), std::back_inserter(blob));
    return blob;
}

// Reads four bytes at a texel index counted along the rows. There is no bounds or null check, so
// callers first assert that the image decoded.
Texel At(const DecodedImage& image, int index)
{
    const uint8_t* p = image.pixels.get() + index * 4;
    return {p[0], p[1], p[2], p[3]};
}

DecodedImage Decode(const std::vector<uint8_t>& blob)
{
    return ReadPackedPage(blob.data(), blob.size());
}

TEST(PackedPage, OperationVectors)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        std::vector<Texel> texels;
    };
    const Texel colour = {0x10, 0x20, 0x30, 0x40};
    // Decoding starts from opaque black, so 0x80 alone gives {0, 0, 0, 255}. Difference fields are
    // two's complement: 0xAA holds three 2-bit fields of binary 10, and -2 takes 0 to 254. 0xD0
    // 0x87 carries 5, 4 and 4 bits: -16, -8 and +7. 0xE8 0x3C 0x3F carries four 5-bit fields: -16,
    // 15, 1 and -1, the last taking alpha to 254. The low bits of 0xF5 pick green and alpha, so
    // two bytes follow.
    const std::vector<Case> cases = {
        {"colour then short run", {0xFF, 0x10, 0x20, 0x30, 0x40, 0x43}, std::vector<Texel>(5, colour)},
        // Red replaced, then cache entry (0x10 ^ 0x20 ^ 0x30 ^ 0x40) & 63 = 0 brings the colour back.
        {"colour is cached by its hash",
         {0xFF, 0x10, 0x20, 0x30, 0x40, 0xF8, 0x00, 0x00},
         {colour, {0x00, 0x20, 0x30, 0x40}, colour}},
        {"zero small difference", {0x80}, {{0, 0, 0, 255}}},
        {"small difference of -2", {0xAA}, {{254, 254, 254, 255}}},
        {"small difference of +1", {0x95}, {{1, 1, 1, 255}}},
        {"medium difference", {0xD0, 0x87}, {{240, 248, 7, 255}}},
        {"large difference", {0xE8, 0x3C, 0x3F}, {{240, 15, 1, 254}}},
        {"colour with some channels", {0xF5, 0x11, 0x22}, {{0, 0x11, 0, 0x22}}},
        {"cache entry never stored", {0x05}, {{0, 0, 0, 0}}},
        {"cache and run do not store",
         {0x95, 0x41, 0x3F, 0x00},
         {{1, 1, 1, 255}, {1, 1, 1, 255}, {1, 1, 1, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"channels wrap without carry", {0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x95}, {{255, 0, 255, 0}, {0, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Decode(Fioq(static_cast<uint16_t>(c.texels.size()), 1, c.stream));
        ASSERT_TRUE(image) << image.error;
        EXPECT_EQ(image.width, static_cast<int32_t>(c.texels.size()));
        EXPECT_EQ(image.height, 1);
        for (size_t i = 0; i < c.texels.size(); i++)
            EXPECT_EQ(At(image, static_cast<int>(i)), c.texels[i]) << "texel " << i;
    }
}

// A long run keeps its count less 33 in 13 bits: 0x60 0x00 is 0 + 33 and 0x7F 0xFF is 8191 + 33 =
// 8224.
TEST(PackedPage, LongRunsWriteTheirCount)
{
    // 33 and 8224 texels, then one texel of another colour that shows where the run ended.
    for (auto [first, second, count] : {std::tuple{0x60, 0x00, 33}, std::tuple{0x7F, 0xFF, 8224}}) {
        SCOPED_TRACE(count);
        // One texel before the run and one after it. The run fills indices 1 to count, so a count
        // wrong by one either way shows up in the two checks below.
        const uint16_t width = static_cast<uint16_t>(count + 2);
        const DecodedImage image =
            Decode(Fioq(width, 1, {0x95, static_cast<uint8_t>(first), static_cast<uint8_t>(second), 0x95}));
        ASSERT_TRUE(image) << image.error;
        EXPECT_EQ(At(image, count), (Texel{1, 1, 1, 255}));
        EXPECT_EQ(At(image, count + 1), (Texel{2, 2, 2, 255}));
    }
}

TEST(PackedPage, ARunPastTheLastTexelIsCut)
{
    // The low five bits of 0x5F are 31, a run of 32 texels, while only one is left to fill.
    const DecodedImage image = Decode(Fioq(2, 1, {0x95, 0x5F}));
    ASSERT_TRUE(image) << image.error;
    EXPECT_EQ(At(image, 1), (Texel{1, 1, 1, 255}));
}

std::vector<uint8_t> TestPicture(uint16_t width, uint16_t height)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            uint8_t* p = &pixels[(y * width + x) * 4];
            // The bands come from integer division, so low pictures lose some: a height of 1 is
            // all noise, and a height of 3 has one row each of gradient, palette and noise.
            if (y < height / 4) { // flat band: runs
                p[0] = 200, p[1] = 10, p[2] = 10, p[3] = 255;
            } else if (y < height / 2) { // gradient: small and medium differences
                p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x * 3 + y),
                p[2] = static_cast<uint8_t>(y * 7), p[3] = static_cast<uint8_t>(255 - (x & 7));
            } else if (y < 3 * height / 4) { // a few colours repeated: the cache
                const uint8_t palette[4][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {12, 200, 40, 128}, {90, 3, 77, 9}};
                // Neighbours in a row always differ, because 7 steps the index by 3 modulo 4: row
                // 0 goes 0, 3, 2, 1 and repeats. A colour thus comes back after four texels, never
                // as a run.
                std::copy_n(palette[(x * 7 + y) % 4], 4, p);
            } else { // noise: colour operations
                const uint32_t v = (x * 2654435761u) ^ (y * 40503u);
                p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8),
                p[2] = static_cast<uint8_t>(v >> 16), p[3] = static_cast<uint8_t>(v >> 24);
            }
        }
    return pixels;
}

TEST(PackedPage, OwnEncoderRoundTripsInBothForms)
{
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{1, 1}, {37, 19}, {256, 64}, {9000, 3}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::vector<uint8_t> pixels = TestPicture(width, height);
        for (bool packed : {false, true}) {
            SCOPED_TRACE(packed ? "2zoq" : "fioq");
            const std::vector<uint8_t> blob = packed ? EncodePackedPageBzip2(pixels.data(), width, height)
                                                     : EncodePackedPage(pixels.data(), width, height);
            int32_t w = 0, h = 0;
            ASSERT_TRUE(ReadPackedPageSize(blob.data(), blob.size(), w, h));
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            const DecodedImage image = Decode(blob);
            ASSERT_TRUE(image) << image.error;
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            // This form of std::equal trusts the second range to be long enough, which is why the
            // size is asserted first.
            EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.pixels.get()));
        }
    }
}

TEST(PackedPage, MalformedBlobsAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> pixels = TestPicture(16, 16);
    const std::vector<uint8_t> inner = EncodePackedPage(pixels.data(), 16, 16);
    std::vector<uint8_t> damaged = EncodePackedPageBzip2(pixels.data(), 16, 16);
    // Damage starts at byte 20 to leave the header whole, so the refusal has to come from
    // unpacking the body.
    for (size_t i = 20; i < damaged.size(); i += 3)
        damaged[i] ^= 0x5A;
    std::vector<uint8_t> cut = inner;
    cut.resize(cut.size() - 4);

    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        const char* reason;
    };
    // Each blob is meant to fail for one reason only. The 16385-wide stream could fill its row, as
    // two runs of 8224 and one texel make 16449, so the width itself is refused. The forged
    // 16384x16384 page has two bytes of stream, enough for 8224 texels at most.
    const std::vector<Case> cases = {
        {"shorter than a header", {'f', 'i', 'o', 'q', 1, 0, 1}, "12-byte header"},
        {"wrong magic", {'f', 'i', 'o', 'x', 1, 0, 1, 0, 0, 0, 0, 0, 0x80}, "magic"},
        {"zero width", Fioq(0, 4, {0x80}), "0x4"},
        {"wider than a texture", Fioq(16385, 1, {0x7F, 0xFF, 0x7F, 0xFF, 0x80}), "16385x1"},
        {"forged size over a tiny stream", Fioq(16384, 16384, {0x7F, 0xFF}), "too short"},
        {"stream ends before the last texel", cut, "of 256 texels"},
        {"stream ends inside an operation", Fioq(2, 1, {0x80, 0xFF, 0x01}), "inside an operation"},
        {"damaged bzip2 body", damaged, "cannot be unpacked"},
        {"body unpacks past its stated length", PackPackedPageBody(inner, 16, 16, 100), "past its stated length"},
        {"stated length below a header", PackPackedPageBody(inner, 16, 16, 4), "does not fit"},
        {"stated length beyond any coding", PackPackedPageBody(inner, 16, 16, 0x7FFFFFFF), "does not fit"},
        {"unpacked page of another size", PackPackedPageBody(inner, 16, 8, static_cast<uint32_t>(inner.size())),
         "16x16 texels, its header says 16x8"},
        {"unpacked body is not a page", PackPackedPageBody(std::vector<uint8_t>(40, 'x'), 4, 4, 40), "\"fioq\" page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Decode(c.blob);
        EXPECT_FALSE(image);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
    }
    int32_t w = 0, h = 0;
    // Eleven bytes is one short of the header, so even the size cannot be read.
    EXPECT_FALSE(ReadPackedPageSize(cut.data(), 11, w, h));
    EXPECT_EQ(ReadPackedPage(nullptr, 0).pixels, nullptr);
}

} // namespace
