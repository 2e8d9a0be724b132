// Every image reader refuses, before decoding, an image whose declared size passes the limits it
// is given: a side longer than the largest texture, or more texels in all than the budget.
#include "Files/Graphics_API/Image_GIF.h"
#include "Files/Graphics_API/Image_PNG.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "support/BuiltinHarness.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One row for each reader. The two functions hide the differing signatures and pixel layouts, so a
// single loop can put every format through the same limits.
struct Format {
    const char* name;
    std::function<std::vector<uint8_t>(int width, int height)> make;
    std::function<DecodedImage(const std::vector<uint8_t>&, const ImageLimits&)> read;
    // The whole console output is compared with this text. The JPEG line names the size 11 x 10,
    // so it fits only the image size that the test asks make for.
    const char* refusal; // the reader's line on the debug console
};

std::vector<Format> Formats()
{
    return {
        {"GIF",
         [](int w, int h) {
             zvtest::GifRecipe recipe;
             recipe.width = w;
             recipe.height = h;
             // The sides are widened to size_t before they are multiplied, so the product is not
             // formed in int.
             recipe.indices.assign(size_t(w) * size_t(h), 1);
             recipe.palette = {0, 0, 0, 255, 255, 255};
             return zvtest::MakeGif(recipe);
         },
         [](const std::vector<uint8_t>& b, const ImageLimits& l) { return ReadGIF(b.data(), b.size(), l); },
         "ReadGIF :: a GIF error occured"},
        {"PNG",
         [](int w, int h) {
             return zvtest::MakeRgbaPng(uint32_t(w), uint32_t(h), std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 9));
         },
         [](const std::vector<uint8_t>& b, const ImageLimits& l) { return ReadPNG(b.data(), b.size(), false, l); },
         "ReadPNG :: a PNG error occured"},
        {"JPEG", [](int w, int h) { return zvtest::MakeJpeg(w, h, 1, std::vector<uint8_t>(size_t(w) * size_t(h), 9)); },
         [](const std::vector<uint8_t>& b, const ImageLimits& l) { return ReadJPEG(b.data(), b.size(), l); },
         "ReadJPEG :: the JPEG is larger than an image may be (11 x 10)"},
    };
}

TEST(ImageLimits, EveryReaderRefusesAnImageBeyondItsLimits)
{
    struct Case {
        const char* name;
        ImageLimits limits;
        bool read;
    };
    // The image is 11 x 10, or 110 texels. The first row sets the budget to exactly 110, so a
    // limit that is just met must still pass. In the last row 110 is far below 1000, so only the
    // side of 11 against 10 can refuse it.
    const Case cases[] = {
        {"within both limits", {16, 110}, true},
        {"one texel over the budget", {16, 109}, false},
        {"a side over the largest", {10, 1000}, false},
    };
    for (const Format& format : Formats()) {
        const std::vector<uint8_t> bytes = format.make(11, 10);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            std::vector<std::string> errors, console;
            // Declared outside the capture's block, so the result can be checked after the capture
            // has ended. The console starts empty for each case.
            DecodedImage image;
            {
                BuiltinCapture capture(&errors, &console);
                image = format.read(bytes, c.limits);
            }
            EXPECT_EQ(bool(image), c.read) << image.error;
            EXPECT_TRUE(errors.empty());
            if (c.read) {
                EXPECT_EQ(image.width, 11);
                EXPECT_EQ(image.height, 10);
            } else if (c.limits.maxSide == 16) {
                // Of the refused rows only the one over the budget has a maxSide of 16, so only
                // its console line is compared. For the side that is too long the refusal alone is
                // checked.
                EXPECT_EQ(console, std::vector<std::string>{format.refusal});
            }
        }
    }
}

// A GIF frame declared far larger than its screen is refused from its descriptor: nothing is
// allocated for it.
TEST(ImageLimits, AGifFrameLargerThanTheLimitsIsRefused)
{
    zvtest::GifRecipe recipe;
    recipe.width = 5;
    recipe.height = 4;
    recipe.indices.assign(20, 1);
    recipe.palette = {0, 0, 0, 255, 255, 255};
    std::vector<uint8_t> gif = zvtest::MakeGif(recipe);
    // Header, screen and a 2-entry global table: the frame's descriptor follows.
    const size_t descriptor = 13 + 6;
    // 0x2C is the byte that opens an image descriptor. If the fixture's layout changes, the test
    // stops here and does not patch the wrong bytes.
    ASSERT_EQ(gif.at(descriptor), 0x2C);
    // After the opening byte come left and top, two bytes each, then width at offset 5 and height
    // at 7, low byte first: 01 C0 is 0xC001 and 00 8D is 0x8D00. The screen still says 5 x 4, so a
    // check of the screen size alone would let this through.
    gif[descriptor + 5] = 0x01; // 49153 x 36096
    gif[descriptor + 6] = 0xC0;
    gif[descriptor + 7] = 0x00;
    gif[descriptor + 8] = 0x8D;
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        EXPECT_FALSE(ReadGIF(gif.data(), gif.size()));
    }
    EXPECT_EQ(console, std::vector<std::string>{"ReadGIF :: a GIF error occured"});
}

TEST(ImageLimits, ScriptsLoadWithinTheTextureSizeAndSixteenMillionTexels)
{
    const ImageLimits limits = Image_RuntimeLimits();
    // The budget is a fixed number, while the longest side is only held to a range.
    EXPECT_EQ(limits.maxPixels, int64_t{4096} * 4096);
    EXPECT_GE(limits.maxSide, 2048);
    EXPECT_LE(limits.maxSide, IMAGE_MAX_DIMENSION);
    // 8192 x 8192 is four times the budget, so it is refused whatever maxSide is. 2048 x 2048 is a
    // quarter of it, and its sides fit even the lowest maxSide accepted above.
    EXPECT_FALSE(limits.Allows(8192, 8192));
    EXPECT_TRUE(limits.Allows(2048, 2048));
}

} // namespace
