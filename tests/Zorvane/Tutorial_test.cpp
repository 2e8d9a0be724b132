// The first-game tutorial (tools/mkgame/TUTORIAL.md) stays true: its files, taken from the page's
// code blocks, build without a warning, and its game, played by the real runner with the arrow
// keys and Escape from an input recording, moves the box and says where it stopped.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

namespace {
namespace fs = std::filesystem;

// The page's files: every code block whose opening fence names a file ("```json game.json").
std::map<std::string, std::string> TutorialFiles(const std::string& page)
{
    std::map<std::string, std::string> files;
    const std::regex block("```[a-z]+ ([A-Za-z0-9_.]+)\n([\\s\\S]*?)```");
    for (std::sregex_iterator it(page.begin(), page.end(), block), end; it != end; ++it)
        files[(*it)[1]] = (*it)[2];
    return files;
}
} // namespace

TEST(Tutorial, TheFirstGameBuildsAndPlaysAsThePageSays)
{
    const std::string page = ReadText(fs::path(kTestPathProject) / "tools" / "mkgame" / "TUTORIAL.md");
    const std::map<std::string, std::string> files = TutorialFiles(page);
    ASSERT_EQ(files.size(), 2u) << "game.json and box.zasm";
    TempDir temp("zv_tutorial");
    const fs::path folder = temp.Path() / "mygame";
    fs::create_directories(folder);
    for (const auto& [name, text] : files)
        WriteText(folder / name, text);

    // 10 frames right and 3 up at 4 pixels a frame from (152, 112), then Escape.
    WriteText(temp.Path() / "keys.txt", "wait 5\nhold right 10\nhold up 3\nhold escape 1\nwait 5\n");
    const RunResult recorded = RunProgram(
        ZV_MKRECORDING_PATH, {(temp.Path() / "keys.txt").string(), "-o", (folder / "keys.rec").string()}, temp.Path());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;

    // Built and played in one command, as the page says.
    const RunResult run =
        RunProgram(ZV_MKGAME_PATH, {folder.string(), "--run", "--", "-playback", "keys.rec"}, temp.Path());
    EXPECT_TRUE(run.out.starts_with("mkgame: wrote " + (folder / "data.win").string())) << run.out;
    EXPECT_EQ(run.err.find("mkgame:"), std::string::npos) << "no warning: every function the page calls is a built-in";
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(
        InOrder(run.out, {"Hello! Arrow keys move the box, Escape quits.\n", "Bye! The box stopped at 192, 100\n"}))
        << run.out;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}
