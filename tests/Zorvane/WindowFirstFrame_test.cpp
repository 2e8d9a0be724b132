// The first frame of a game that reads the screen, drawn into its window before the window is
// first shown: the next frame's step finds it whole in the back buffer (games/window_first_frame
// saves it with screen_save), the same picture as without a display.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

zvtest::RgbaImage SavedFirstFrame(const fs::path& scratch)
{
    zvtest::RgbaImage image;
    std::string error;
    EXPECT_TRUE(zvtest::ReadPng((scratch / "data" / "WindowFirstFrame" / "first.png").string(), image, error)) << error;
    return image;
}

} // namespace

TEST(WindowFirstFrame, TheFirstFrameDrawnIntoTheHiddenWindowIsKeptForTheNext)
{
    if (!fs::exists(kXvfbRun))
        GTEST_SKIP() << "no X virtual frame buffer (xvfb) installed";
    TempDir offScreen("zv_first_offscreen"), windowed("zv_first_windowed");
    const fs::path game = BuildTestGame("window_first_frame", offScreen.Path());
    ASSERT_FALSE(HasFailure());
    const RunResult alone = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string()}, offScreen.Path());
    ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
    const RunResult shown =
        RunProgram(kXvfbRun, {"-a", "-s", kServerArguments, ZV_ZORVANE_PATH, "-game", game.string()}, windowed.Path(),
                   {"SDL_VIDEODRIVER=x11"});
    ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    ASSERT_EQ(shown.out.find("No display"), std::string::npos) << shown.out;

    const zvtest::RgbaImage expected = SavedFirstFrame(offScreen.Path());
    const zvtest::RgbaImage captured = SavedFirstFrame(windowed.Path());
    ASSERT_EQ(expected.width, 64u);
    ASSERT_EQ(expected.height, 48u);
    auto at = [](const zvtest::RgbaImage& image, uint32_t x, uint32_t y) {
        const uint8_t* p = &image.pixels[(y * image.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(expected, 12, 12), 0xFF0000u) << "the first frame's red square";
    EXPECT_EQ(at(expected, 40, 40), 0x808080u) << "the room's grey";
    EXPECT_EQ(captured.width, expected.width);
    EXPECT_EQ(captured.height, expected.height);
    EXPECT_TRUE(captured.pixels == expected.pixels) << "the windowed game saved another first frame";
}
