/*
 * Checks ReadJPEG on images that MakeJpeg encodes in memory. Because JPEG loses detail, good
 * images are compared through ExpectNear within a small tolerance, not byte for byte. Bad input is
 * made from a good file, by changing one header byte or by cutting the end off, and must come back
 * as an image that tests false. The damaged header must also leave its reason on the debug console
 * without raising a run-time error.
 */
#include "Files/Graphics_API/JPEG_Main.h"
#include "support/BuiltinHarness.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Compares as many channels as the list holds, starting at p[0]. The tolerance is inclusive: 77
// with a tolerance of 1 accepts 76 to 78.
void ExpectNear(const uint8_t* p, std::initializer_list<int> expected, int tolerance)
{
    int channel = 0;
    for (int value : expected) {
        // Both operands are int after promotion, so the difference may go below zero before abs.
        // The cast to int prints a number where a uint8_t would print as a character.
        EXPECT_LE(std::abs(p[channel] - value), tolerance) << "channel " << channel << " is " << int(p[channel]);
        channel++;
    }
}

TEST(ImageJPEG, GreyAndColourImagesComeOutOpaque)
{
    const std::vector<uint8_t> grey = zvtest::MakeJpeg(16, 8, 1, std::vector<uint8_t>(16 * 8, 77));
    const DecodedImage greyImage = ReadJPEG(grey.data(), grey.size());
    ASSERT_TRUE(greyImage) << greyImage.error;
    EXPECT_EQ(greyImage.width, 16);
    EXPECT_EQ(greyImage.height, 8);
    for (int i = 0; i < 16 * 8; i++) {
        const uint8_t* p = greyImage.pixels.get() + i * 4;
        // The grey value itself may be off by one, but the three channels must match exactly,
        // since they come from one sample.
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        ExpectNear(p, {77, 77, 77, 255}, 1);
    }

    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8 * 8; i++)
        rgb.insert(rgb.end(), {200, 40, 90});
    const std::vector<uint8_t> colour = zvtest::MakeJpeg(8, 8, 3, rgb);
    const DecodedImage colourImage = ReadJPEG(colour.data(), colour.size());
    ASSERT_TRUE(colourImage) << colourImage.error;
    for (int i = 0; i < 8 * 8; i++)
        ExpectNear(colourImage.pixels.get() + i * 4, {200, 40, 90, 255}, 3);
}

TEST(ImageJPEG, ALibraryErrorIsAFailedReadOnTheDebugConsole)
{
    // A frame header with a sample precision of 7 bits.
    std::vector<uint8_t> bytes = zvtest::MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 1));
    const uint8_t frameMarker[2] = {0xFF, 0xC0};
    // The marker FF C0 opens a baseline frame header. Two length bytes follow it, so the sample
    // precision is at offset 4 from the marker.
    auto frame = std::search(bytes.begin(), bytes.end(), frameMarker, frameMarker + 2);
    ASSERT_NE(frame, bytes.end());
    frame[4] = 7;
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        const DecodedImage image = ReadJPEG(bytes.data(), bytes.size());
        EXPECT_FALSE(image);
        EXPECT_FALSE(image.error.empty());
    }
    // No run-time error: a game whose image is damaged goes on without it.
    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().find("precision"), std::string::npos) << console.back();
}

TEST(ImageJPEG, DataThatEndsEarlyGivesNoImage)
{
    std::vector<uint8_t> pixels(32 * 32 * 3);
    // Varied pixels, since a flat picture would leave little compressed data for the cuts below to
    // fall in.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> jpeg = zvtest::MakeJpeg(32, 32, 3, pixels, 90);
    std::vector<std::string> errors, console;
    BuiltinCapture capture(&errors, &console);
    // Every cut before the end marker, which is never needed.
    for (size_t size = 0; size + 2 < jpeg.size(); size++) {
        const std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ReadJPEG(cut.data(), cut.size())) << size << " bytes";
    }
}

} // namespace
