// A game that recurses without end, played by the built runner with a debug output file: the
// console gets the cut call stack (tests/games/runaway_recursion shows it line for line), the
// debug output file the whole of it.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace {
namespace fs = std::filesystem;

size_t CountLines(const std::string& text, const std::string& line)
{
    size_t count = 0;
    std::istringstream in(text);
    for (std::string each; std::getline(in, each);)
        count += each == line ? 1 : 0;
    return count;
}
} // namespace

TEST(RunawayRecursion, TheDebugOutputFileHoldsEveryLevelOfTheStack)
{
    TempDir scratch("zv_runaway");
    const fs::path game = scratch.Path() / "runaway.win";
    BuildGame(fs::path(ZV_GAME_TESTS_DIR) / "runaway_recursion", game, scratch.Path());
    ASSERT_FALSE(HasFailure());
    const fs::path log = scratch.Path() / "debug.log";
    const RunResult run =
        RunProgram(ZV_ZORVANE_PATH, {"-debugoutput", log.string(), "-game", game.string()}, scratch.Path());
    EXPECT_EQ(run.exitCode, 1) << run.err;

    const std::string nested = "zvl_Script_scr_runaway (runaway.zasm:6) -     popz.v";
    EXPECT_EQ(CountLines(run.out, nested), 38u) << "19 innermost and 19 outermost nested calls";
    EXPECT_EQ(CountLines(run.out, "... and 99,961 more frames"), 1u);
    EXPECT_EQ(run.err,
              "zorvane: the game stopped on a fatal error: Stack overflow detected - zvl_Script_scr_runaway\n");

    const std::string logged = ReadText(log);
    EXPECT_EQ(CountLines(logged, nested), 99999u)
        << "the running level, these and the event's call make 100,001 entries";
    EXPECT_EQ(CountLines(logged, "zvl_Script_scr_runaway (runaway.zasm:5)"), 1u);
    EXPECT_EQ(CountLines(logged, "caller_create (runaway.zasm:14) -     popz.v"), 1u);
    EXPECT_EQ(logged.find("more frames"), std::string::npos);
    EXPECT_NE(logged.find("ERROR!!! :: "), std::string::npos);
}
