// What the window really shows through fullscreen in and out and a size change, captured from an
// X virtual frame buffer with xwd, with a window manager (openbox) started by the test and without
// one: each stage's capture is the frame the game saved of itself (screen_save) in that stage, and
// the first windowed frame is the frame the same game draws headless.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "WindowCapture.h"
#include "WindowDump.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// The stages of games/window_frames, with the client size each reports.
struct FrameStage {
    const char* name;
    const char* size;
};
const FrameStage kFrameStages[] = {{"windowed", "320x240"}, {"fullscreen", "1024x768"}, {"resized", "400x300"}};

// Starts the window manager when asked and waits, for as long as it runs, until it has started (it
// runs its start-up command then): a manager still starting may never map a window asked for
// meanwhile, and the game would wait for that forever. Then plays the game, and captures the game's
// window with xwd in each stage; the game holds each stage still until the file saying it was
// captured appears in its save area (the saved frame's folder).
constexpr const char* kFramesCaptureLines = R"(
if [ "$1" = wm ]; then
    openbox --startup "touch wm.started" >/dev/null 2>&1 &
    manager=$!
    until [ -f wm.started ]; do kill -0 $manager 2>/dev/null || break; sleep 0.05; done
fi
"$2" -game "$3" >run.txt 2>&1 &
game=$!
for stage in windowed fullscreen resized; do
    capture_stage $stage
    touch "$4/$stage.captured"
done
wait $game
)";

fs::path SavedImage(const fs::path& scratch, const std::string& name)
{
    return scratch / "data" / "WindowFrames" / name;
}

} // namespace

TEST(WindowFrames, FullscreenAndResizedWindowsShowTheFrameTheGameDrew)
{
    if (!fs::exists(kXvfbRun) || !fs::exists("/usr/bin/xwd") || !fs::exists("/usr/bin/xdotool"))
        GTEST_SKIP() << "needs xvfb, xwd (x11-apps) and xdotool";
    TempDir headlessScratch("zv_frames_headless");
    const fs::path headlessGame = BuildTestGame("window_frames", headlessScratch.Path());
    ASSERT_FALSE(HasFailure());
    // Nothing captures the headless frames: every stage is let go at once.
    fs::create_directories(SavedImage(headlessScratch.Path(), ""));
    for (const FrameStage& stage : kFrameStages)
        WriteText(SavedImage(headlessScratch.Path(), std::string(stage.name) + ".captured"), "");
    const RunResult headless = RunProgram(ZV_ZORVANE_PATH, {"-game", headlessGame.string()}, headlessScratch.Path());
    ASSERT_EQ(headless.exitCode, 0) << headless.out << headless.err;
    const fs::path headlessFrame = SavedImage(headlessScratch.Path(), "windowed.png");

    for (const char* manager : {"none", "wm"}) {
        SCOPED_TRACE(manager);
        if (std::string(manager) == "wm" && !fs::exists("/usr/bin/openbox")) {
            ADD_FAILURE() << "openbox is not installed (scripts/install-deps installs it)";
            continue;
        }
        TempDir temp("zv_frames");
        const fs::path game = BuildTestGame("window_frames", temp.Path());
        WriteText(temp.Path() / "capture.sh", CaptureScript(kFramesCaptureLines));
        fs::create_directories(SavedImage(temp.Path(), ""));
        const RunResult run =
            RunProgram(kXvfbRun,
                       {"-a", "-s", kServerArguments, "/bin/sh", (temp.Path() / "capture.sh").string(), manager,
                        ZV_ZORVANE_PATH, game.string(), SavedImage(temp.Path(), "").string()},
                       temp.Path());
        const std::string printed = ReadText(temp.Path() / "run.txt");
        ASSERT_EQ(run.exitCode, 0) << printed << run.err;
        for (const FrameStage& stage : kFrameStages) {
            SCOPED_TRACE(stage.name);
            EXPECT_NE(printed.find(std::string(stage.name) + " " + stage.size + "\n"), std::string::npos) << printed;
            zvtest::RgbaImage captured;
            ASSERT_TRUE(ReadWindowDump(temp.Path() / (std::string(stage.name) + ".xwd"), captured));
            const fs::path saved = SavedImage(temp.Path(), std::string(stage.name) + ".png");
            EXPECT_TRUE(zvtest::MatchesGolden(captured, saved.string(), 2));
        }
        zvtest::RgbaImage first;
        ASSERT_TRUE(ReadWindowDump(temp.Path() / "windowed.xwd", first));
        EXPECT_TRUE(zvtest::MatchesGolden(first, headlessFrame.string(), 2)) << "the same frame drawn headless";
    }
}
