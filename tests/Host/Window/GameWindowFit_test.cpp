// The game window's size against the screen: too large a side shrinks to the screen (the height
// less the caption allowance) and, with keep-aspect, the other side follows.

#include "Host/Window/SdlGameWindow.h"

#include <gtest/gtest.h>

namespace {
struct FitCase {
    const char* name;
    int32_t width, height, screenWidth, screenHeight, allowance;
    bool keepAspect;
    int32_t expectedWidth, expectedHeight;
};

const FitCase kCases[] = {
    {"fits as it is", 640, 480, 1920, 1080, 40, true, 640, 480},
    // 4000x3000 -> 1920x1440 -> height 1040, width 1920 * 1040 / 1440 = 1386.67
    {"too large both ways, keep aspect", 4000, 3000, 1920, 1080, 40, true, 1386, 1040},
    {"too large both ways, stretched", 4000, 3000, 1920, 1080, 40, false, 1920, 1040},
    {"too wide only, keep aspect", 3840, 400, 1920, 1080, 0, true, 1920, 200},
    {"too tall by the allowance alone", 800, 1060, 1920, 1080, 40, false, 800, 1040},
    {"borderless uses the whole height", 800, 1080, 1920, 1080, 0, false, 800, 1080},
    {"a zero size becomes 1 x 1", 0, 0, 1920, 1080, 40, true, 1, 1},
    {"an unknown screen leaves the size", 5000, 5000, 0, 0, 0, true, 5000, 5000},
};
} // namespace

TEST(GameWindowFit, SidesShrinkToTheScreen)
{
    for (const FitCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const host::WindowSize size =
            host::FitWindowToScreen(c.width, c.height, c.screenWidth, c.screenHeight, c.allowance, c.keepAspect);
        EXPECT_EQ(size.width, c.expectedWidth);
        EXPECT_EQ(size.height, c.expectedHeight);
    }
}
