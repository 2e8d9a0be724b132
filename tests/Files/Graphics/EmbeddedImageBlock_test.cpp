// The built-in pictures are packed PNGs: each must inflate to exactly the rows it describes, with
// a zlib stream whose checksum holds, whichever way its rows were packed.
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
uint32_t BigEndian(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rows; // the filtered rows, each with its filter byte
    bool inflated = false;
};

// Reads the IHDR size and inflates the IDAT stream of a PNG blob, checking every chunk's CRC.
Picture Inflate(const uint8_t* png, uint32_t size)
{
    Picture picture;
    std::vector<uint8_t> packed;
    for (uint32_t at = 8; at + 12 <= size;) {
        const uint32_t length = BigEndian(png + at);
        const std::string tag(reinterpret_cast<const char*>(png + at + 4), 4);
        EXPECT_LE(at + 12 + uint64_t(length), size);
        EXPECT_EQ(crc32(0, png + at + 4, length + 4), BigEndian(png + at + 8 + length)) << tag;
        if (tag == "IHDR") {
            picture.width = BigEndian(png + at + 8);
            picture.height = BigEndian(png + at + 12);
        } else if (tag == "IDAT") {
            packed.insert(packed.end(), png + at + 8, png + at + 8 + length);
        }
        at += 12 + length;
    }
    picture.rows.resize(size_t(picture.width * 4 + 1) * picture.height + 1);
    uLongf length = picture.rows.size();
    picture.inflated = uncompress(picture.rows.data(), &length, packed.data(), packed.size()) == Z_OK;
    EXPECT_EQ(length, picture.rows.size() - 1) << "exactly the rows, nothing more";
    picture.rows.resize(length);
    return picture;
}
} // namespace

TEST(EmbeddedImageBlock, TheSplashAndTheSoftParticleInflateToTheirRows)
{
    GR_RegisterEmbeddedImages(GR_BuiltInImageBlock());
    // The splash: a first row of shades, then rows filtered "up" to zeros.
    const Picture splash = Inflate(GR_GetEmbeddedImage(17), GR_GetEmbeddedImageSize(17));
    ASSERT_TRUE(splash.inflated);
    ASSERT_EQ(splash.width, 1920u);
    ASSERT_EQ(splash.height, 1080u);
    const size_t rowBytes = 1920 * 4 + 1;
    EXPECT_EQ(splash.rows[0], 0);
    for (int32_t x : {0, 959, 1919}) {
        const auto shade = static_cast<uint8_t>(24 + x * 48 / 1920);
        const uint8_t* texel = &splash.rows[1 + size_t(x) * 4];
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>{shade, shade, uint8_t(shade + 16), 255}))
            << x;
    }
    std::vector<uint8_t> zeroRow(rowBytes, 0);
    zeroRow[0] = 2;
    for (uint32_t y = 1; y < splash.height; y++)
        ASSERT_EQ(std::memcmp(&splash.rows[y * rowBytes], zeroRow.data(), rowBytes), 0) << "row " << y;
    // The soft particle: rows given one by one, opaque white fading out to the corners.
    const Picture soft = Inflate(GR_GetEmbeddedImage(16), GR_GetEmbeddedImageSize(16));
    ASSERT_TRUE(soft.inflated);
    ASSERT_EQ(soft.width, 64u);
    ASSERT_EQ(soft.height, 64u);
    const uint8_t* middle = &soft.rows[32 * (64 * 4 + 1) + 1 + 32 * 4];
    EXPECT_EQ(middle[0], 255);
    EXPECT_GT(middle[3], 240);
    EXPECT_EQ(soft.rows[1 + 3], 0) << "the corner is clear";
}

TEST(EmbeddedImageBlock, ARegisteredSourceIsMadeOnlyWhenAnImageIsAskedFor)
{
    static int made = 0;
    made = 0;
    GR_RegisterEmbeddedImageSource([] {
        ++made;
        return GR_BuiltInImageBlock();
    });
    int local = 0;
    EXPECT_FALSE(GR_IsEmbeddedImageData(&local));
    EXPECT_EQ(made, 0) << "asking whether a pointer lies in it does not make it";
    EXPECT_EQ(GR_GetEmbeddedImageCount(), 18);
    EXPECT_NE(GR_GetEmbeddedImage(5), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(GR_IsEmbeddedImageData(GR_GetEmbeddedImage(5)));
    GR_RegisterEmbeddedImages(nullptr);
    EXPECT_EQ(GR_GetEmbeddedImageCount(), 0);
}
