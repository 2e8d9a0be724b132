// The games of tests/games with their code in the older bytecode form: mkgame writes each with
// format 14, the loader converts its code and the verifier checks it before anything runs, and the
// game must print what expected.txt says, as its newer form does.
#include "../Zorvane/GamePlay.h"
#include "../Zorvane/RunnerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// Games whose older form the engine does not yet play as it plays the newer: each is a fault of the
// older form's loading or running, left for its own change.
struct OlderFormFault {
    const char* game;
    const char* fault;
};
constexpr OlderFormFault kOlderFormFaults[] = {
    {"camera_views", "a global written by a camera's begin script reads as unset in the step"},
    {"misc_variables", "variable_instance_get_names names the older form's variables \"<unknown variable>\""},
    {"saved_game", "game_load leaves an instance variable at its value from after the save"},
    {"sequence_drawing", "the sequence frame drawn differs from the newer form's"},
};

class GamesOlderForm : public ::testing::TestWithParam<std::string> {};
} // namespace

// The same games with their code in the older bytecode form (format 14), which the loader converts
// and the verifier checks before anything runs: they print the same. A game whose code uses what
// only the newer form has (nested functions, argument and local counts, the language's comparisons)
// cannot be written so and is skipped with mkgame's reason.
TEST_P(GamesOlderForm, PrintWhatTheyExpect)
{
    const std::filesystem::path folder = std::filesystem::path(ZV_GAME_TESTS_DIR) / GetParam();
    for (const OlderFormFault& known : kOlderFormFaults)
        if (GetParam() == known.game)
            GTEST_SKIP() << "older form: " << known.fault;
    TempDir scratch("zv_game_older");
    const std::filesystem::path game = scratch.Path() / (GetParam() + ".win");
    const RunResult built =
        RunProgram(ZV_MKGAME_PATH, {folder.string(), "-o", game.string(), "--format", "14"}, scratch.Path());
    if (built.exitCode != 0 && built.err.find("older bytecode form") != std::string::npos)
        GTEST_SKIP() << built.err.substr(0, built.err.find('\n'));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    PlayAndCompare(folder, game, scratch, false);
}

INSTANTIATE_TEST_SUITE_P(, GamesOlderForm, ::testing::ValuesIn(GameFolders()), GameTestName);
