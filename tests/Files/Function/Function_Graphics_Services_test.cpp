// The graphics family's services to other families: values as new texts, and pixels turned between
// RGBA and BGRA.

#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Graphics.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST(GraphicsServices, RedAndBlueChangePlacesInEveryPixelOnly)
{
    std::vector<uint8_t> pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                   13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    const std::vector<uint8_t> original = pixels;
    Graphics_SwapRedBlue(pixels.data(), 3, 2);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{3,  2,  1,  4,  7,  6,  5,  8,  11, 10, 9,  12,
                                            15, 14, 13, 16, 19, 18, 17, 20, 23, 22, 21, 24}));
    Graphics_SwapRedBlue(pixels.data(), 3, 2);
    EXPECT_EQ(pixels, original) << "twice is the identity";

    // A 2 x 1 image inside the buffer leaves the rest alone; no width or no height changes nothing.
    Graphics_SwapRedBlue(pixels.data(), 2, 1);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 8, pixels.end()),
              std::vector<uint8_t>(original.begin() + 8, original.end()));
    Graphics_SwapRedBlue(pixels.data(), 2, 1);
    for (const auto& [width, height] : {std::pair{0, 5}, {5, 0}, {-1, 3}, {3, -1}}) {
        Graphics_SwapRedBlue(pixels.data(), width, height);
        EXPECT_EQ(pixels, original);
    }
}

TEST(GraphicsServices, AValuesTextComesInABlockTrimmedToIt)
{
    RValue number{};
    number.val = 12.5;
    number.kind = KIND_NUMBER;
    char* out = nullptr;
    char* text = Graphics_ValueToNewText(&number, 4, &out);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(out, text);
    EXPECT_STREQ(text, "12.50");
    MemoryManager::Free(text);
}
