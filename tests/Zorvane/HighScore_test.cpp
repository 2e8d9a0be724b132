// The high-score table persists between runs of a game: read once the save area is known, written
// at shutdown as "hiscore.dat" with its "HISC" magic.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

// Two runs of one small game share a scratch folder, and the second must show what the first
// added. The game is written out as text and built, and its code prints the best entry before
// adding its own. The first run therefore shows the table as it starts and the second shows what
// was loaded. Between them the saved file is looked up and its first four bytes are checked.
TEST(HighScores, ATableChangedInOneRunIsThereInTheNext)
{
    TempDir temp;
    const fs::path folder = temp.Path() / "scores";
    fs::create_directories(folder);
    WriteText(folder / "game.json",
              R"({"settings": {"name": "Scores"}, "code": ["init.zasm"], "globalInit": ["init"]})");
    // Shows the best entry, then adds ann with 50.
    WriteText(folder / "init.zasm", ".code init\n"
                                    "    push.i 1\n"
                                    "    conv.i.v\n"
                                    "    call.i highscore_name, 1\n"
                                    "    call.i show_debug_message, 1\n"
                                    "    popz.v\n"
                                    "    push.i 50\n"
                                    "    conv.i.v\n"
                                    "    push.s \"ann\"\n"
                                    "    conv.s.v\n"
                                    "    call.i highscore_add, 2\n"
                                    "    popz.v\n"
                                    "    exit.i\n");
    const fs::path game = temp.Path() / "scores.win";
    BuildGame(folder, game, temp.Path());
    ASSERT_FALSE(HasFailure());

    const RunResult first = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-headless"}, temp.Path());
    EXPECT_EQ(first.exitCode, 0) << first.err;
    // The placeholder name proves that the scratch folder began with no saved table, so a later
    // "ann" must come from this run.
    EXPECT_NE(first.out.find("<nobody>\n"), std::string::npos) << first.out;

    fs::path file;
    // The search covers the whole scratch tree, so the test does not depend on where the save area
    // lies in it.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp.Path()))
        if (entry.path().filename() == "hiscore.dat")
            file = entry.path();
    ASSERT_FALSE(file.empty()) << "no hiscore.dat written";
    EXPECT_EQ(ReadText(file).substr(0, 4), "HISC");

    const RunResult second = RunProgram(ZV_ZORVANE_PATH, {"-game", game.string(), "-headless"}, temp.Path());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("ann\n"), std::string::npos) << second.out;
}
