/*
 * Checks ReadPNG and ReadPNGSize on PNGs built in memory from recipes or from generated RGBA
 * pixels. Read passes a byte vector to ReadPNG and At picks one texel out of the result, so most
 * tests come down to comparing texels. The scaling test also depends on the global
 * g_TextureGlobalScale, which it must put back for the tests that follow. The failure tests forge,
 * damage or cut a good file and check the result, the reason given and that no run-time error is
 * raised.
 */
#include "Files/Graphics_API/Image_PNG.h"
#include "support/BuiltinHarness.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <png.h>
#include <zlib.h>

namespace {

using Texel = std::array<uint8_t, 4>;
using zvtest::MakePng;
using zvtest::PngRecipe;

// Rows lie one after another without padding, top row first. x and y must be inside the image, as
// nothing here checks them. The cast makes the offset a size_t before the multiplication.
Texel At(const DecodedImage& image, int x, int y)
{
    const uint8_t* p = image.pixels.get() + (static_cast<size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

DecodedImage Read(const std::vector<uint8_t>& bytes, bool applyScale = false)
{
    return ReadPNG(bytes.data(), bytes.size(), applyScale);
}

TEST(ImagePNG, EveryColourTypeBecomesRgba)
{
    struct Case {
        const char* name;
        PngRecipe recipe;
        std::vector<Texel> texels;
    };
    // In the one-bit case 0xA0 is 1010 0000; its first three bits, 1, 0, 1, give white, black,
    // white, and the rest is padding. In the 16-bit case 0x12 0x34 is one sample, of which 0x12
    // stays. The last palette case lists alpha for two of its three entries, so the third is
    // opaque.
    const std::vector<Case> cases = {
        {"RGBA",
         {2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {1, 2, 3, 4, 250, 251, 252, 0}, {}, {}},
         {{1, 2, 3, 4}, {250, 251, 252, 0}}},
        {"RGB gets opaque alpha",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 9, 8, 7}, {}, {}},
         {{1, 2, 3, 255}, {9, 8, 7, 255}}},
        {"grey", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {0, 77}, {}, {}}, {{0, 0, 0, 255}, {77, 77, 77, 255}}},
        {"grey with alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {90, 30}, {}, {}}, {{90, 90, 90, 30}}},
        {"one-bit grey",
         {3, 1, PNG_COLOR_TYPE_GRAY, 1, false, {0xA0}, {}, {}},
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
        {"16-bit RGBA keeps the high bytes",
         {1, 1, PNG_COLOR_TYPE_RGBA, 16, false, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xEE}, {}, {}},
         {{0x12, 0x56, 0x9A, 0xFF}}},
        {"palette without transparency is opaque",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {1, 0}, {10, 20, 30, 40, 50, 60}, {}},
         {{40, 50, 60, 255}, {10, 20, 30, 255}}},
        {"palette transparency gives alpha",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {0, 1, 2}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}},
         {{10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}}},
        {"interlaced",
         {3, 1, PNG_COLOR_TYPE_RGB, 8, true, {1, 1, 1, 2, 2, 2, 3, 3, 3}, {}, {}},
         {{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Read(MakePng(c.recipe));
        ASSERT_TRUE(image) << image.error;
        // Every recipe is a single row, so the number of expected texels is also the expected
        // width.
        ASSERT_EQ(image.width, static_cast<int32_t>(c.texels.size()));
        ASSERT_EQ(image.height, 1);
        for (size_t i = 0; i < c.texels.size(); i++)
            EXPECT_EQ(At(image, static_cast<int>(i), 0), c.texels[i]) << "texel " << i;
    }
}

// Channel c of texel i is i * (c + 3) plus 11 for each row above it, modulo 256. In a picture 13
// wide, texel 14 is in row 1 and its channel 2 is 14 * 5 + 11 = 81. The channels rise at different
// rates, so swapped channels or rows show up.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (uint32_t i = 0; i < width * height; i++)
        for (uint32_t c = 0; c < 4; c++)
            pixels[i * 4 + c] = static_cast<uint8_t>(i * (c + 3) + (i / width) * 11);
    return pixels;
}

TEST(ImagePNG, RowsComeTopToBottom)
{
    const std::vector<uint8_t> pixels = Picture(13, 7);
    const DecodedImage image = Read(zvtest::MakeRgbaPng(13, 7, pixels));
    ASSERT_TRUE(image) << image.error;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image.pixels.get()));
}

TEST(ImagePNG, GlobalScaleHalvesPagesReadWithScale)
{
    // The scale is a global that other tests read through ReadPNG. The destructor resets it to 1
    // even when a failed ASSERT leaves the test early.
    struct ScaleGuard {
        ~ScaleGuard() { g_TextureGlobalScale = 1; }
    } guard;
    const std::vector<uint8_t> png = zvtest::MakeRgbaPng(256, 256, Picture(256, 256));
    struct Case {
        int32_t scale;
        bool apply;
        int32_t size;
    };
    // A scale of 4 halves twice, 256 to 128 to 64. A scale of 3 halves once, just as 2 does. The
    // last row keeps the scale at 4 but does not ask for it, so the page stays at 256.
    for (const Case& c :
         {Case{4, true, 64}, Case{3, true, 128}, Case{2, true, 128}, Case{1, true, 256}, Case{4, false, 256}}) {
        SCOPED_TRACE(c.scale);
        g_TextureGlobalScale = c.scale;
        const DecodedImage image = Read(png, c.apply);
        ASSERT_TRUE(image) << image.error;
        EXPECT_EQ(image.width, c.size);
        EXPECT_EQ(image.height, c.size);
    }

    // Each texel is the average, rounded down, of its 2 x 2 source block; a side below 2 stops.
    g_TextureGlobalScale = 8;
    // The four texels are averaged channel by channel: 6 / 4 = 1, 60 / 4 = 15, 555 / 4 = 138 and
    // 764 / 4 = 191. The sums pass 255, so they need more than a byte. Alpha is averaged like the
    // colours and does not weight them.
    const std::vector<uint8_t> block = {0, 0, 0, 0, 1, 10, 100, 255, 2, 20, 200, 255, 3, 30, 255, 254};
    // A scale of 8 would allow three halvings, but a 2 x 2 image is down to 1 x 1 after the first.
    const DecodedImage halved = Read(zvtest::MakeRgbaPng(2, 2, block), true);
    ASSERT_TRUE(halved) << halved.error;
    EXPECT_EQ(halved.width, 1);
    EXPECT_EQ(At(halved, 0, 0), (Texel{1, 15, 138, 191}));
    // The height of 1 cannot be halved, and that stops the width too: the strip stays 8 wide.
    const DecodedImage strip = Read(zvtest::MakeRgbaPng(8, 1, Picture(8, 1)), true);
    EXPECT_EQ(strip.width, 8);
}

TEST(ImagePNG, SizeComesFromTheHeaderAlone)
{
    std::vector<uint8_t> png = zvtest::MakeRgbaPng(300, 20, Picture(300, 20));
    // The signature takes 8 bytes and the header chunk 25, so both end at byte 33. The 7 bytes
    // left cannot hold another whole chunk.
    png.resize(40); // signature and header only
    int32_t width = 0, height = 0;
    EXPECT_TRUE(ReadPNGSize(png.data(), png.size(), width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 20);
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
    EXPECT_FALSE(ReadPNGSize(text.data(), text.size(), width, height));
    // A failed read overwrites the 300 and 20 left by the call before, so a caller cannot mistake
    // old values for a size.
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

TEST(ImagePNG, BytesThatAreNotAPngSaySo)
{
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g', '!'};
    std::vector<std::string> errors, console;
    DecodedImage image;
    {
        BuiltinCapture capture(&errors, &console);
        image = Read(text);
    }
    EXPECT_FALSE(image);
    EXPECT_EQ(image.width, -1);
    EXPECT_EQ(image.height, -1);
    // The order matters: the particular reason comes first, then the reader's general line.
    EXPECT_EQ(console, (std::vector<std::string>{"Not a PNG", "ReadPNG :: a PNG error occured"}));
    EXPECT_TRUE(errors.empty());
}

// Rewrites the header's size fields and its checksum.
void ForgeHeader(std::vector<uint8_t>& png, uint32_t width, uint32_t height)
{
    // PNG stores numbers high byte first, with the width at bytes 16-19 and the height at 20-23.
    // For example, 16384 becomes 00 00 40 00. The buffer must hold at least the 33 bytes of
    // signature and header chunk.
    for (int i = 0; i < 4; i++) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's 4-byte type and 13 bytes of data, 17 from offset 12, but not
    // the length before them. Without a new one the file would fail on its checksum and never
    // reach the size checks under test.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; i++)
        png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

TEST(ImagePNG, BrokenDataFailsCleanly)
{
    const std::vector<uint8_t> good = zvtest::MakeRgbaPng(40, 30, Picture(40, 30));
    std::vector<uint8_t> forgedLarge = good, forgedWide = good;
    // 16384 x 16384 is 1 GiB as RGBA, yet the file behind it was made for 40 x 30. It has to be
    // refused for its lack of data, while the width of 16385 below is refused at the header.
    ForgeHeader(forgedLarge, 16384, 16384);
    ForgeHeader(forgedWide, 16385, 1);
    std::vector<uint8_t> damaged = good;
    // XOR with 0xFF flips every bit, so the byte is sure to change whatever it held.
    damaged[damaged.size() / 2] ^= 0xFF;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"forged size over little data", forgedLarge, "too short for its size"},
        {"wider than a texture", forgedWide, "IHDR"},
        {"damaged data", damaged, ""},
    };
    std::vector<std::string> errors, console;
    BuiltinCapture capture(&errors, &console);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage image = Read(c.bytes);
        EXPECT_FALSE(image);
        EXPECT_EQ(image.width, -1);
        EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
    }
    // Every cut into the pixels of a good file is refused without reading past its end (the end
    // chunk after them is not read).
    constexpr size_t END_CHUNK_BYTES = 12;
    // The longest cut is 13 bytes short: the end chunk's 12 and the last byte before it.
    for (size_t size = 0; size < good.size() - END_CHUNK_BYTES; size++) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(Read(cut)) << size << " bytes";
    }
    EXPECT_TRUE(errors.empty());
}

} // namespace
