// The games of tests/games with their code in the older bytecode form: mkgame writes each with
// format 14, the loader converts its code and the verifier checks it before anything runs, and the
// game must print what expected.txt says, as its newer form does.
#include "../Zorvane/GamePlay.h"
#include "../Zorvane/RunnerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
class GamesOlderForm : public ::testing::TestWithParam<std::string> {};
} // namespace

// The same games with their code in the older bytecode form (format 14), which the loader converts
// and the verifier checks before anything runs: they print the same. A game whose code uses what
// only the newer form has (nested functions, argument and local counts, the language's comparisons)
// cannot be written so and is skipped with mkgame's reason. Fonts of the older form have no ascender, so
// text sits lower: a game that draws text compares with its "NAME.older.png" golden images.
TEST_P(GamesOlderForm, PrintWhatTheyExpect)
{
    const std::filesystem::path folder = std::filesystem::path(ZV_GAME_TESTS_DIR) / GetParam();
    TempDir scratch("zv_game_older");
    const std::filesystem::path game = scratch.Path() / (GetParam() + ".win");
    const RunResult built =
        RunProgram(ZV_MKGAME_PATH, {folder.string(), "-o", game.string(), "--format", "14"}, scratch.Path());
    if (built.exitCode != 0 && built.err.find("older bytecode form") != std::string::npos)
        GTEST_SKIP() << built.err.substr(0, built.err.find('\n'));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    PlayAndCompare(folder, game, scratch, false, "older");
}

INSTANTIATE_TEST_SUITE_P(, GamesOlderForm, ::testing::ValuesIn(GameFolders()), GameTestName);
