// A keep-aspect game keeps its picture's shape when its window is wider than the game and when it
// fills a wider screen: the window shows the game's frame scaled evenly and centred, with black
// bars at the sides, and the game's 16 x 16 box stays square. Captured from an X virtual frame
// buffer of 1280 x 720 (wider than the game's 4:3) with xwd.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "WindowCapture.h"
#include "WindowDump.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr const char* kWideScreen = "-screen 0 1280x720x24 -noreset";

// Plays the game and, as each stage names itself, captures the window and tells the game (a file
// in its save area) that it may go on: the game waits for each capture, however slow the machine.
constexpr const char* kAspectCaptureLines = R"(
save="$XDG_DATA_HOME/WindowAspect"
"$1" -game "$2" >run.txt 2>&1 &
game=$!
for stage in windowed wide fullscreen; do
    capture_stage $stage
    mkdir -p "$save" && touch "$save/$stage.done"
done
wait $game
)";

// Each stage: its window, the columns the game's picture fills (the rest are bars), and where the
// box is drawn at that scale.
struct AspectStage {
    const char* name;
    int width, height;
    int pictureLeft, pictureRight; // inclusive
    int boxX, boxY, boxSize;
};
const AspectStage kAspectStages[] = {
    {"windowed", 320, 240, 0, 319, 152, 112, 16},
    {"wide", 640, 240, 160, 479, 312, 112, 16},
    {"fullscreen", 1280, 720, 160, 1119, 616, 336, 48},
};

struct Pixel {
    uint8_t r, g, b;
};

Pixel At(const zvtest::RgbaImage& image, int x, int y)
{
    const uint8_t* p = &image.pixels[(size_t(y) * image.width + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

bool IsRoom(Pixel p) // the room's dark blue, 0x400000
{
    return p.r < 16 && p.g < 16 && p.b > 48 && p.b < 80;
}

bool IsBar(Pixel p)
{
    return p.r < 16 && p.g < 16 && p.b < 16;
}
} // namespace

TEST(WindowAspect, AWiderWindowAndAWiderScreenKeepThePicturesShapeWithBars)
{
    if (!fs::exists(kXvfbRun) || !fs::exists("/usr/bin/xwd") || !fs::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs xvfb, xwd (x11-apps) and xdotool";
    TempDir temp("zv_aspect");
    const fs::path game = BuildTestGame("window_aspect", temp.Path());
    ASSERT_FALSE(HasFailure());
    WriteText(temp.Path() / "capture.sh", CaptureScript(kAspectCaptureLines));
    const RunResult run = RunProgram(
        kXvfbRun,
        {"-a", "-s", kWideScreen, "/bin/sh", (temp.Path() / "capture.sh").string(), ZV_ZORVANE_PATH, game.string()},
        temp.Path());
    const std::string printed = ReadText(temp.Path() / "run.txt");
    ASSERT_EQ(run.exitCode, 0) << printed << run.err;
    for (const AspectStage& stage : kAspectStages) {
        SCOPED_TRACE(stage.name);
        const std::string size = std::to_string(stage.width) + "x" + std::to_string(stage.height);
        EXPECT_NE(printed.find(std::string(stage.name) + " " + size + "\n"), std::string::npos) << printed;
        zvtest::RgbaImage captured;
        ASSERT_TRUE(ReadWindowDump(temp.Path() / (std::string(stage.name) + ".xwd"), captured));
        ASSERT_EQ(captured.width, uint32_t(stage.width));
        ASSERT_EQ(captured.height, uint32_t(stage.height));

        // Along the middle row and down a column of the picture: bars beside it, the room inside.
        const int middle = stage.height / 2;
        for (int x = 0; x < stage.width; ++x) {
            const bool inside = x >= stage.pictureLeft && x <= stage.pictureRight;
            const bool box = x >= stage.boxX && x < stage.boxX + stage.boxSize;
            if (box)
                continue;
            const Pixel p = At(captured, x, middle);
            if (inside ? !IsRoom(p) : !IsBar(p)) {
                ADD_FAILURE() << "column " << x << " is " << int(p.r) << "," << int(p.g) << "," << int(p.b)
                              << (inside ? ", not the room" : ", not a bar");
                break;
            }
        }
        for (int y = 0; y < stage.height; ++y)
            EXPECT_TRUE(IsRoom(At(captured, stage.pictureLeft + 2, y))) << "row " << y << " is not the room";

        // The box: the white pixels' bounds, square and where the scale puts it.
        int left = stage.width, right = -1, top = stage.height, bottom = -1;
        for (int y = 0; y < stage.height; ++y)
            for (int x = 0; x < stage.width; ++x)
                if (At(captured, x, y).r > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "no box";
        EXPECT_EQ(right - left, bottom - top) << "the box is " << right - left + 1 << " x " << bottom - top + 1;
        EXPECT_NEAR(right - left + 1, stage.boxSize, 1);
        EXPECT_NEAR(left, stage.boxX, 1);
        EXPECT_NEAR(top, stage.boxY, 1);
    }
}
