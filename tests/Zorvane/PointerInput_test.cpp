// A real pointer on the runner's window: under an X virtual frame buffer, xdotool presses the
// mouse's left button over a virtual key of games/pointer_input, turns the wheel and clicks the
// right button, and types; the game sees the virtual key pressed, held and released as a keyboard
// key, the wheel's events, the right button and the typed text.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr const char* kXdotool = "/usr/bin/xdotool";

// Starts the runner with its output in a file, waits for its keys and its window (the only one on
// the private display), holds the left button at (240, 180) of it until the game saw the key held
// (a frame after the one that saw it pressed), turns the wheel up and down (X buttons 4 and 5) and
// clicks the right button, each once the game saw the one before, then types a text and Enter; the
// runner's output follows, and its exit code is the script's. Each wait is for the game's own line
// (or its window) for as long as the game runs, however slowly a busy machine runs it: the game gives
// up by itself after minutes.
std::string PressScript(const fs::path& game, const fs::path& output)
{
    return "out='" + output.string() + "'\n" + ZV_ZORVANE_PATH + " -verbose -game '" + game.string() +
           "' > \"$out\" & runner=$!\n"
           "await() {\n"
           "  until grep -qF \"$1\" \"$out\"; do\n"
           "    kill -0 $runner 2>/dev/null || { grep -qF \"$1\" \"$out\"; return; }; sleep 0.05\n"
           "  done\n"
           "}\n"
           "shown() {\n"
           "  until window=$(xdotool search --onlyvisible --name . | head -n 1) && [ -n \"$window\" ]; do\n"
           "    kill -0 $runner 2>/dev/null || return 1; sleep 0.05\n"
           "  done\n"
           "}\n"
           "if await 'keys ready' && shown; then\n"
           "  xdotool mousemove --window \"$window\" 240 180 && sleep 0.3 &&\n"
           "  xdotool mousedown 1 && await 'B held' &&\n"
           "  xdotool mouseup 1 && await 'B released' &&\n"
           "  xdotool click 4 && await 'wheel up event' &&\n"
           "  xdotool click 5 && await 'wheel down event' &&\n"
           "  xdotool click 3 && await 'right released' &&\n"
           "  xdotool type --delay 30 'Zv 1' && xdotool key Return\n"
           "fi\n"
           "wait $runner; code=$?\n"
           "cat \"$out\"\n"
           "exit $code\n";
}
} // namespace

TEST(PointerInput, AHiddenVirtualKeyTheWheelTheRightButtonAndTypingReachTheGame)
{
    if (!fs::exists(kXvfbRun) || !fs::exists(kXdotool))
        GTEST_SKIP() << "no X virtual frame buffer (xvfb) or no xdotool installed";
    TempDir temp;
    const fs::path game = BuildTestGame("pointer_input", temp.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run =
        RunProgram(kXvfbRun, {"-a", "-s", kServerArguments, "sh", "-c", PressScript(game, temp.Path() / "runner.out")},
                   temp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"keys ready\n", "B pressed\n", "B held\n", "B released\n",
                                  "wheel up event, mouse_wheel_up 1\n", "wheel down event, mouse_wheel_down 1\n",
                                  "right released, last button 2\n",
                                  "typed [Zv 1] last character 13 last key 13\n", "###game_end###0\n"}))
        << run.out;
    EXPECT_EQ(run.out.find("A pressed"), std::string::npos) << "the pointer was never over A";
}
