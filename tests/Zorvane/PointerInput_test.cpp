// A real pointer on the runner's window: under an X virtual frame buffer, xdotool presses the
// mouse's left button over a virtual key of games/virtual_key_pointer, and the game sees the key
// pressed, held and released as a keyboard key.

#include "RunnerProcess.h"
#include "VirtualDisplay.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

constexpr const char* kXdotool = "/usr/bin/xdotool";

// Starts the runner, waits for its window (the only one on the private display), then holds the left button at (240, 180) of it for half
// a second; the runner's exit code is the script's.
std::string PressScript(const fs::path& game)
{
    return std::string(ZV_ZORVANE_PATH) + " -game '" + game.string() +
           "' & runner=$!\n"
           "window=$(timeout 30 xdotool search --sync --onlyvisible --name . | head -n 1)\n"
           "if [ -n \"$window\" ]; then\n"
           "  xdotool mousemove --window \"$window\" 240 180\n"
           "  sleep 0.3\n"
           "  xdotool mousedown 1\n"
           "  sleep 0.5\n"
           "  xdotool mouseup 1\n"
           "fi\n"
           "wait $runner\n";
}
} // namespace

TEST(PointerInput, APointerHeldOnAHiddenVirtualKeyPressesHoldsAndReleasesItsKey)
{
    if (!fs::exists(kXvfbRun) || !fs::exists(kXdotool))
        GTEST_SKIP() << "no X virtual frame buffer (xvfb) or no xdotool installed";
    TempDir temp;
    const fs::path game = temp.Path() / "virtual_key_pointer.win";
    BuildGame(fs::path(ZV_TEST_GAMES_DIR) / "virtual_key_pointer", game, temp.Path());
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunResult run =
        RunProgram(kXvfbRun, {"-a", "-s", kServerArguments, "sh", "-c", PressScript(game)}, temp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(InOrder(run.out, {"keys ready\n", "B pressed\n", "B held\n", "B released\n", "###game_end###0\n"}))
        << run.out;
    EXPECT_EQ(run.out.find("A pressed"), std::string::npos) << "the pointer was never over A";
}
