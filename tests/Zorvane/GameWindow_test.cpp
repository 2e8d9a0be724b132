// The game window of the real runner (games/frameloop, which runs ten frames at 20 a second):
// with no display the runner says so and draws off-screen, frames and all; under a display (an
// X virtual frame buffer, when installed) it opens its window and runs the same frames through it.
// A display reset (games/display_reset) lifts the fallback to sleep timing; games/window_display
// shows the window functions on the window.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr const char* kNoDisplay = "No display (no display server): drawing off-screen\n";
// No screen of the device can be waited on for its vertical blank: the first present that comes
// to wait says so once, and the frame tick sleeps out the frames from then on.
constexpr const char* kSleepTiming =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildGame(fs::path(ZV_TEST_GAMES_DIR) / "frameloop", m_game, m_temp.Path());
        ASSERT_FALSE(HasFailure());
    }

    std::vector<std::string> RunnerArgs() const
    {
        return {"-game", m_game.string(), "-debugoutput", (m_temp.Path() / "debug.log").string()};
    }

    TempDir m_temp;
    fs::path m_game = m_temp.Path() / "frameloop.win";
};

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}
} // namespace

TEST_F(GameWindow, WithoutADisplayTheRunnerSaysSoAndDrawsOffScreen)
{
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, RunnerArgs(), m_temp.Path());
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Create Window\n", kNoDisplay, "Init Graphics\n", "Graphics: OpenGL 4.5 (",
                                  "B step\n", "###game_end###7\n"}))
        << run.out;
    EXPECT_EQ(Count(run.out, kNoDisplay), 1u) << run.out;
    EXPECT_EQ(run.out.find("CreateWindowEx"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST_F(GameWindow, UnderADisplayTheRunnerOpensItsWindowAndRunsItsFrames)
{
    if (!fs::exists(kXvfbRun))
        GTEST_SKIP() << "no X virtual frame buffer (xvfb) installed";
    std::vector<std::string> args = {"-a", "-s", kServerArguments, ZV_ZORVANE_PATH};
    const std::vector<std::string> runner = RunnerArgs();
    args.insert(args.end(), runner.begin(), runner.end());
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunProgram(kXvfbRun, args, m_temp.Path());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"Create Window\n", "AdjustWindowRectEx\n", "RegisterClassEx\n", "CreateWindowEx\n",
                                  "Init Graphics\n", "Graphics: OpenGL 4.5 (", "A begin step\n", "B step\n",
                                  "###game_end###7\n"}))
        << run.out;
    EXPECT_EQ(run.out.find("No display"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Failed to create mainwindow"), std::string::npos) << run.out;
    // Two passes of five frames at 20 frames a second, paced with the window as without it.
    EXPECT_GE(elapsed, std::chrono::milliseconds(9 * 50));
}

TEST(DisplayResetGame, TheTimingMethodIsSetAndReadAndAScreenWithoutAWaitIsSaidOnce)
{
    TempDir temp;
    const fs::path game = BuildTestGame("display_reset", temp.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run = RunProgram(ZV_ZORVANE_PATH, {"-verbose", "-game", game.string()}, temp.Path());
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    // Vertical-blank timing at the start; an unknown method (2) changes nothing, 0 chooses sleep
    // timing and 1 vertical-blank timing again. display_reset in step 3: the reset runs at the next
    // tick and lifts the sleep fallback, and the next present that comes to wait finds again that
    // there is no screen to wait on, which it has said already.
    EXPECT_TRUE(InOrder(
        run.out, {"1\n1\n", kSleepTiming, "3\n", "4\n", "5\n1\n0\n", "6\n", "7\n1\n", "8\n", "###game_end###5\n"}))
        << run.out;
    EXPECT_EQ(Count(run.out, kSleepTiming), 1u) << run.out;
}

// games/window_display under an X virtual frame buffer of 1024 x 768: a size wish, a move, and
// fullscreen in and out, each seen by the window functions once its display reset has run.
TEST(WindowFunctionsGame, TheWindowFollowsSizeAndFullscreenWishesAfterTheirResets)
{
    if (!fs::exists(kXvfbRun))
        GTEST_SKIP() << "no X virtual frame buffer (xvfb) installed";
    TempDir temp;
    const fs::path game = BuildTestGame("window_display", temp.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run = RunProgram(
        kXvfbRun, {"-a", "-s", kServerArguments, ZV_ZORVANE_PATH, "-verbose", "-game", game.string()}, temp.Path());
    EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"start\n320\n240\n1024\n768\n0\n", "Window test\n", "[ 0,0,100,100,0,0,1024,768 ]\n",
                                  "Resizing window...\n", "resized\n400\n300\n1024\n768\n0\n", "100\n50\n",
                                  "fullscreen\n1024\n768\n1024\n768\n1\n", "Resizing window...\n",
                                  "windowed\n400\n300\n1024\n768\n0\n", "###game_end###3\n"}))
        << run.out;
}
