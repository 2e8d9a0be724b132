#include "Files/Graphics/Graphics_Support_BMP.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
struct BlockFree {
    void operator()(uint8_t* p) const { MemoryManager::Free(p); }
};
using Block = std::unique_ptr<uint8_t, BlockFree>;

uint32_t Read32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
} // namespace

TEST(BMPImage, HeaderAndBottomUpUnpaddedRows)
{
    // Two rows of three pixels; the alpha byte is dropped and the last row comes first.
    const std::vector<uint32_t> pixels = {0xFF030201, 0xFF060504, 0xFF090807, 0x0C0B0A, 0x0F0E0D, 0x121110};
    uint32_t size = 0;
    Block bmp(Graphics_MakeBMP(reinterpret_cast<const uint8_t*>(pixels.data()), 3, 2, &size, 4));
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(size, 3u * 3 * 2 + 54);
    const uint8_t* b = bmp.get();
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(Read32(b + 2), size);
    EXPECT_EQ(Read32(b + 6), 0u);
    EXPECT_EQ(Read32(b + 10), 54u);
    EXPECT_EQ(Read32(b + 14), 40u);
    EXPECT_EQ(Read32(b + 18), 3u);
    EXPECT_EQ(Read32(b + 22), 2u);
    EXPECT_EQ(b[26] | b[27] << 8, 1);
    EXPECT_EQ(b[28] | b[29] << 8, 24);
    EXPECT_EQ(Read32(b + 30), 0u);
    EXPECT_EQ(Read32(b + 34), 18u);
    for (int i = 38; i < 54; i++)
        EXPECT_EQ(b[i], 0) << i;
    const std::vector<uint8_t> data(b + 54, b + size);
    EXPECT_EQ(data, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BMPImage, TwoByOneIsSixtyBytesOfTheLowThreeBytes)
{
    const uint32_t pixels[2] = {0xAA332211, 0xBB665544};
    uint32_t size = 0;
    Block bmp(Graphics_MakeBMP(reinterpret_cast<const uint8_t*>(pixels), 2, 1, &size, 4));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(size, 60u);
    EXPECT_EQ(std::vector<uint8_t>(bmp.get() + 54, bmp.get() + 60),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
}

TEST(BMPImage, PixelStepSkipsBytesBetweenPixels)
{
    // Pixels 8 bytes apart: the second word of each pair is skipped.
    const uint32_t pixels[4] = {0x030201, 0xEEEEEE, 0x060504, 0xEEEEEE};
    uint32_t size = 0;
    Block bmp(Graphics_MakeBMP(reinterpret_cast<const uint8_t*>(pixels), 2, 1, &size, 8));
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bmp.get() + 54, bmp.get() + 60), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(BMPImage, SizesThatCannotBeWrittenAreRefused)
{
    const uint32_t pixel = 0;
    struct Case {
        int32_t width, height, step;
    };
    const Case cases[] = {{-1, 1, 4}, {1, -1, 4}, {65536, 65536, 4}, {1, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " step " << c.step);
        uint32_t size = 99;
        EXPECT_EQ(Graphics_MakeBMP(reinterpret_cast<const uint8_t*>(&pixel), c.width, c.height, &size, c.step),
                  nullptr);
        EXPECT_EQ(size, 0u);
    }
    uint32_t size = 0;
    Block empty(Graphics_MakeBMP(nullptr, 0, 0, &size, 4));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 54u);
}
