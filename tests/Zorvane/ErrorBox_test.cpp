// The error box of a game with a window, under an X virtual frame buffer: the error reaches
// standard error before the box shows, and the box does not hold the game when a stop signal
// arrives or the display goes away; the game ends as when the box is answered with "Abort".

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// Plays the game; once its error is on standard error (however long a busy machine takes to get
// there), stops it ("stop": SIGTERM) or ends the X server ("display", by the process id in its lock
// file), then waits for the game to end. A box that held the game would hold it for ever: a game
// still running after five minutes is killed and reported.
constexpr const char* kScript = R"sh(#!/bin/sh
"$2" -game "$3" >run.txt 2>err.txt &
game=$!
until grep -q "Unexisting room number" err.txt; do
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
    const std::string err = ReadText(scratch.Path() / "err.txt");
    const std::string status = ReadText(scratch.Path() / "status.txt");
    EXPECT_TRUE(err.starts_with("ERROR in\n")) << err;
    EXPECT_NE(err.find("Unexisting room number: 99"), std::string::npos) << err;
    // The game's own error ending: exit code 1, as after "Abort".
    EXPECT_EQ(status, "exit 1\n") << err << ReadText(scratch.Path() / "run.txt") << run.err;
}

INSTANTIATE_TEST_SUITE_P(, ErrorBox, ::testing::Values("stop", "display"));
