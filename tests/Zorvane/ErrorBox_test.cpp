// The error box of a game with a window, under an X virtual frame buffer: the error reaches
// standard output before the box shows, the box does not hold the game when a stop signal arrives
// or the display goes away (the game ends as when the box is answered with "Abort"), and it fits a
// small screen.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// Plays the game; once its error is on standard output (however long a busy machine takes to get
// there), stops it ("stop": SIGTERM) or ends the X server ("display", by the process id in its lock
// file), then waits for the game to end. A box that held the game would hold it for ever: a game
// still running after five minutes is killed and reported.
constexpr const char* kScript = R"sh(#!/bin/sh
"$2" -game "$3" >run.txt 2>err.txt &
game=$!
until grep -q "Unexisting room number" run.txt; do
    kill -0 $game 2>/dev/null || break; sleep 0.05
done
if [ "$1" = stop ]; then kill -TERM $game; else kill "$(cat "/tmp/.X${DISPLAY#:}-lock")"; fi
n=0
while kill -0 $game 2>/dev/null; do
    n=$((n + 1))
    if [ $n -gt 6000 ]; then echo "still running" >status.txt; kill -KILL $game; break; fi
    sleep 0.05
done
wait $game
echo "exit $?" >>status.txt
)sh";

// Plays the game and, once its box is shown, writes where the box lies (xwininfo's line for the
// "Code Error" window) into box.txt and stops the game. A game that never shows it is killed after
// five minutes.
constexpr const char* kBoxPlaceScript = R"sh(#!/bin/sh
"$1" -game "$2" >run.txt 2>err.txt &
game=$!
n=0
until xwininfo -root -tree | grep '"Code Error"' >box.txt; do
    n=$((n + 1))
    if [ $n -gt 6000 ] || ! kill -0 $game 2>/dev/null; then break; fi
    sleep 0.05
done
kill -TERM $game
wait $game
)sh";

// A window's place on the screen from xwininfo's line: "WxH+X+Y  +X+Y", the last pair on the root.
struct BoxPlace {
    int width = 0, height = 0, x = 0, y = 0;
};

bool ReadBoxPlace(const std::string& line, BoxPlace* place)
{
    const size_t size = line.find(")  ");
    const size_t screen = line.rfind("  +");
    if (size == std::string::npos || screen == std::string::npos)
        return false;
    return std::sscanf(line.c_str() + size + 3, "%dx%d", &place->width, &place->height) == 2 &&
           std::sscanf(line.c_str() + screen + 2, "+%d+%d", &place->x, &place->y) == 2;
}

class ErrorBox : public ::testing::TestWithParam<const char*> {};
} // namespace

TEST_P(ErrorBox, LetsTheGameEnd)
{
    if (!fs::exists(kXvfbRun))
        GTEST_SKIP() << "needs xvfb";
    TempDir scratch("zv_error_box");
    // Its one instance goes to a room that does not exist as the game starts.
    const fs::path game = BuildTestGame("broken_start", scratch.Path());
    ASSERT_FALSE(HasFailure());
    WriteText(scratch.Path() / "run.sh", kScript);

    const RunResult run = RunProgram(kXvfbRun,
                                     {"-a", "-s", kServerArguments, "/bin/sh", (scratch.Path() / "run.sh").string(),
                                      GetParam(), ZV_ZORVANE_PATH, game.string()},
                                     scratch.Path());
    const std::string out = ReadText(scratch.Path() / "run.txt");
    const std::string err = ReadText(scratch.Path() / "err.txt");
    const std::string status = ReadText(scratch.Path() / "status.txt");
    EXPECT_TRUE(out.starts_with("ERROR!!! :: ")) << out;
    EXPECT_NE(out.find("Unexisting room number: 99"), std::string::npos) << out;
    // One line says why the game ended: its error, or the display that went away first.
    const std::string stopped = "zorvane: the game stopped on an uncaught error: Unexisting room number: 99\n";
    const std::string displayGone = "zorvane: the display went away; the game ends\n";
    EXPECT_TRUE(err == stopped || (GetParam() == std::string("display") && err == displayGone)) << err;
    // The game's own error ending: exit code 1, as after "Abort".
    EXPECT_EQ(status, "exit 1\n") << err << out << run.err;
}

INSTANTIATE_TEST_SUITE_P(, ErrorBox, ::testing::Values("stop", "display"));

// On an 800 x 600 screen the box of a report with its rows of 92 '#' lies wholly on the screen: the
// text is fitted to it.
TEST(ErrorBoxPlace, FitsASmallScreen)
{
    if (!fs::exists(kXvfbRun))
        GTEST_SKIP() << "needs xvfb";
    TempDir scratch("zv_error_box_place");
    const fs::path game = BuildTestGame("broken_start", scratch.Path());
    ASSERT_FALSE(HasFailure());
    WriteText(scratch.Path() / "place.sh", kBoxPlaceScript);

    const RunResult run = RunProgram(kXvfbRun,
                                     {"-a", "-s", "-screen 0 800x600x24 -noreset", "/bin/sh",
                                      (scratch.Path() / "place.sh").string(), ZV_ZORVANE_PATH, game.string()},
                                     scratch.Path());
    const std::string line = ReadText(scratch.Path() / "box.txt");
    BoxPlace box;
    ASSERT_TRUE(ReadBoxPlace(line, &box))
        << "no box was shown: " << line << run.err << ReadText(scratch.Path() / "err.txt");
    EXPECT_GE(box.x, 0) << line;
    EXPECT_GE(box.y, 0) << line;
    EXPECT_LE(box.x + box.width, 800) << line;
    EXPECT_LE(box.y + box.height, 600) << line;
}
