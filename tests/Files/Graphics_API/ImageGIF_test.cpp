/*
 * Builds GIFs in memory and checks what ReadGIF makes of them, both the texels of good files and
 * the failures of bad ones. Checker makes a 5 x 4 recipe, MakeGif encodes it, and the decoded RGBA
 * is compared with the recipe's own indices and palette, so the recipe is the single source of the
 * expected values. The failure test starts from the same picture, then changes its size fields or
 * cuts it short, and reads the debug console through a capture.
 */
#include "Files/Graphics_API/Image_GIF.h"
#include "support/BuiltinHarness.h"
#include "support/ImageFixtures.h"

#include <gtest/gtest.h>

namespace {

using zvtest::GifRecipe;

// Entry i is (30i, 255 - i, i), for example (150, 250, 5) for entry 5. No two entries are alike,
// so a wrong index shows as a wrong colour.
std::vector<uint8_t> EightColours()
{
    std::vector<uint8_t> palette;
    for (uint8_t i = 0; i < 8; i++)
        palette.insert(palette.end(),
                       {static_cast<uint8_t>(i * 30), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)});
    return palette;
}

GifRecipe Checker(int transparentIndex, bool localPalette, int extraFrames)
{
    GifRecipe recipe;
    recipe.width = 5;
    recipe.height = 4;
    // 3 and 8 share no factor, so the first eight pixels use all eight indices: 0, 3, 6, 1, 4, 7,
    // 2, 5. Index 5 falls on pixels 7 and 15, which gives the transparent cases something to
    // clear.
    for (int i = 0; i < recipe.width * recipe.height; i++)
        recipe.indices.push_back(static_cast<uint8_t>((i * 3) % 8));
    recipe.palette = EightColours();
    recipe.transparentIndex = transparentIndex;
    recipe.localPalette = localPalette;
    recipe.extraFrames = extraFrames;
    return recipe;
}

TEST(ImageGIF, IndicesTakeTheirColoursAndTheTransparentIndexClearsAlpha)
{
    struct Case {
        const char* name;
        GifRecipe recipe;
    };
    for (const Case& c :
         {Case{"transparent index 5", Checker(5, false, 0)}, Case{"no transparent index", Checker(-1, false, 0)},
          Case{"frame's own table", Checker(5, true, 0)}, Case{"first of three frames", Checker(5, false, 2)}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> gif = zvtest::MakeGif(c.recipe);
        const DecodedImage image = ReadGIF(gif.data(), gif.size());
        ASSERT_TRUE(image) << image.error;
        ASSERT_EQ(image.width, 5);
        ASSERT_EQ(image.height, 4);
        for (size_t i = 0; i < c.recipe.indices.size(); i++) {
            const uint8_t index = c.recipe.indices[i];
            const uint8_t* p = image.pixels.get() + i * 4;
            EXPECT_EQ(p[0], c.recipe.palette[index * 3]);
            EXPECT_EQ(p[1], c.recipe.palette[index * 3 + 1]);
            EXPECT_EQ(p[2], c.recipe.palette[index * 3 + 2]);
            // A transparent pixel keeps its palette colour and loses only its alpha. With a
            // transparent index of -1 no uint8_t index can match, so every pixel is expected at
            // 255.
            EXPECT_EQ(p[3], index == c.recipe.transparentIndex ? 0 : 255) << "pixel " << i;
        }
    }
}

TEST(ImageGIF, BrokenDataFailsCleanly)
{
    const std::vector<uint8_t> gif = zvtest::MakeGif(Checker(5, false, 0));
    std::vector<std::string> errors, console;
    {
        BuiltinCapture capture(&errors, &console);
        const std::vector<uint8_t> text = {'G', 'I', 'X', '8', '9', 'a', 0, 0};
        EXPECT_FALSE(ReadGIF(text.data(), text.size()));
    }
    EXPECT_TRUE(console.empty()) << "a file that does not open says nothing";

    // A screen of 16384 x 16384 over a few bytes is refused before anything is made for it.
    std::vector<uint8_t> forged = gif;
    // Bytes 6-7 hold the screen's width and 8-9 its height, low byte first: 0x00, 0x40 is 0x4000,
    // or 16384.
    forged[6] = forged[8] = 0x00;
    forged[7] = forged[9] = 0x40;
    {
        BuiltinCapture capture(&errors, &console);
        EXPECT_FALSE(ReadGIF(forged.data(), forged.size()));
    }
    EXPECT_EQ(console, std::vector<std::string>{"ReadGIF :: a GIF error occured"});

    BuiltinCapture capture(&errors, &console);
    // The longest cut lacks the last two bytes; the one lacking only the last byte is not tried.
    // Adding 1 on the left keeps the unsigned size from wrapping.
    for (size_t size = 0; size + 1 < gif.size(); size++) {
        const std::vector<uint8_t> cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ReadGIF(cut.data(), cut.size())) << size << " bytes";
    }
}

} // namespace
