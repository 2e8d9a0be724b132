// The first-game tutorial (tools/mkgame/TUTORIAL.md) stays true: its files, taken from the page's
// code blocks, build without a warning, and its game, played by the real runner with the arrow
// keys and Escape from an input recording, moves the box and says where it stopped. Part two's
// game collects the treat, plays its sound (heard in the mix the runner renders in game time),
// keeps the best score in the save area and reads it back in the next run. The README's first game
// prints what the README shows.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/RenderedAudio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The page's files: every code block whose opening fence names a file ("```json game.json"). Part
// two's blocks ("```json game.json (part two)") replace or add to part one's.
struct TutorialGames {
    std::map<std::string, std::string> partOne;
    std::map<std::string, std::string> partTwo;
};

TutorialGames ReadTutorial()
{
    const std::string page = ReadText(fs::path(kTestPathProject) / "tools" / "mkgame" / "TUTORIAL.md");
    TutorialGames games;
    const std::regex block("```[a-z]+ ([A-Za-z0-9_.]+)( \\(part two\\))?\n([\\s\\S]*?)```");
    for (std::sregex_iterator it(page.begin(), page.end(), block), end; it != end; ++it)
        ((*it)[2].matched ? games.partTwo : games.partOne)[(*it)[1]] = (*it)[3];
    for (const auto& [name, text] : games.partOne)
        games.partTwo.emplace(name, text);
    return games;
}

void WriteGame(const fs::path& folder, const std::map<std::string, std::string>& files)
{
    fs::create_directories(folder);
    for (const auto& [name, text] : files)
        WriteText(folder / name, text);
}

// An input recording of the keys script ("wait N", "hold KEY N") in the folder as "keys.rec".
void WriteKeys(const fs::path& scratch, const fs::path& folder, const std::string& script)
{
    WriteText(scratch / "keys.txt", script);
    const RunResult recorded = RunProgram(
        ZV_MKRECORDING_PATH, {(scratch / "keys.txt").string(), "-o", (folder / "keys.rec").string()}, scratch);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
}

// Builds the folder and plays it with its input recording, in one command as the page says; more
// runner options may follow.
RunResult BuildAndPlay(const fs::path& folder, const fs::path& scratch, const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments = {folder.string(), "--run", "--", "-playback", "keys.rec"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunProgram(ZV_MKGAME_PATH, arguments, scratch);
}
} // namespace

TEST(Tutorial, TheFirstGameBuildsAndPlaysAsThePageSays)
{
    const TutorialGames games = ReadTutorial();
    ASSERT_EQ(games.partOne.size(), 2u) << "game.json and box.zasm";
    TempDir temp("zv_tutorial");
    const fs::path folder = temp.Path() / "mygame";
    WriteGame(folder, games.partOne);

    // 10 frames right and 3 up at 4 pixels a frame from (152, 112), then Escape.
    WriteKeys(temp.Path(), folder, "wait 5\nhold right 10\nhold up 3\nhold escape 1\nwait 5\n");
    ASSERT_FALSE(HasFatalFailure());

    // Built and played in one command, as the page says.
    const RunResult run = BuildAndPlay(folder, temp.Path());
    EXPECT_TRUE(run.out.starts_with("mkgame: wrote " + (folder / "data.win").string())) << run.out;
    EXPECT_EQ(run.err.find("mkgame:"), std::string::npos) << "no warning: every function the page calls is a built-in";
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(
        InOrder(run.out, {"Hello! Arrow keys move the box, Escape quits.\n", "Bye! The box stopped at 192, 100\n"}))
        << run.out;
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
}

TEST(Tutorial, PartTwoCollectsTheTreatAndKeepsTheBestScore)
{
    const TutorialGames games = ReadTutorial();
    ASSERT_EQ(games.partTwo.size(), 3u) << "game.json, box.zasm and treat.zasm";
    TempDir temp("zv_tutorial_two");
    const fs::path folder = temp.Path() / "mygame";
    WriteGame(folder, games.partTwo);
    // 12 frames right from (152, 112) reach the treat at (200, 112); a wait while the beep plays
    // out; then Escape.
    WriteKeys(temp.Path(), folder, "wait 5\nhold right 12\nwait 12\nhold escape 1\nwait 5\n");
    ASSERT_FALSE(HasFatalFailure());

    // The mix is rendered to a file in game time, 800 sample frames a step, however busy the machine.
    const fs::path rendered = temp.Path() / "mix.raw";
    const RunResult first = BuildAndPlay(folder, temp.Path(), {"-audiorender", rendered.string()});
    EXPECT_EQ(first.err.find("mkgame:"), std::string::npos) << first.err;
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_TRUE(InOrder(first.out,
                        {"Best so far: 0\n", "Score 1\n", "New best score: 1\n", "Bye! The box stopped at 200, 112\n"}))
        << first.out;
    EXPECT_EQ(first.err.find("ERROR"), std::string::npos) << first.err;

    // The beep, once: silence until step 14, the step in which the treat finds the box within 16
    // pixels, then snd_pick's 0.15 seconds (9 steps of 800 sample frames), then silence until
    // Escape ends the game.
    const std::vector<int16_t> samples = ReadRenderedSamples(rendered);
    const size_t beepStart = 14 * kRenderedStepFrames;
    const size_t beepFrames = 9 * kRenderedStepFrames;
    EXPECT_EQ(SoundStretches(samples), (std::vector<std::pair<size_t, size_t>>{{beepStart, beepFrames}}));
    ASSERT_GT(samples.size() / 2, beepStart + beepFrames) << "the mix goes on past the beep";
    // And it is snd_pick's 880 Hz: 132 rising zero crossings in its 0.15 seconds, in the left channel.
    int crossings = 0;
    for (size_t frame = beepStart + 1; frame < beepStart + beepFrames; ++frame)
        crossings += samples[2 * (frame - 1)] < 0 && samples[2 * frame] >= 0;
    EXPECT_NEAR(crossings, 132, 1);
    // The save area the page names: the settings' name under the data folder.
    EXPECT_EQ(ReadText(temp.Path() / "data" / "FirstGame" / "best.ini"), "[scores]\r\nbest=\"1.000000\"\r\n");

    // The next run starts from the kept score; without moving it picks up nothing.
    WriteKeys(temp.Path(), folder, "wait 5\nhold escape 1\nwait 5\n");
    ASSERT_FALSE(HasFatalFailure());
    const RunResult second = BuildAndPlay(folder, temp.Path());
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("Best so far: 1\n"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("Score"), std::string::npos) << second.out;
}

// The README's first game: the page's code blocks that name a file of "hello/" build and play with
// the command the page gives and print what its output block shows, and the mistake the page quotes
// is reported as it says, with nothing written.
TEST(Tutorial, TheReadmesFirstGamePrintsWhatThePageShows)
{
    const std::string page = ReadText(fs::path(kTestPathProject) / "README.md");
    TempDir temp("zv_readme_game");
    std::map<std::string, std::string> files;
    const std::regex block("```[a-z]+ (hello/[A-Za-z0-9_.]+)\n([\\s\\S]*?)```");
    for (std::sregex_iterator it(page.begin(), page.end(), block), end; it != end; ++it)
        files[(*it)[1]] = (*it)[2];
    ASSERT_EQ(files.size(), 2u) << "hello/game.json and hello/hello.zasm";
    fs::create_directories(temp.Path() / "hello");
    for (const auto& [name, text] : files)
        WriteText(temp.Path() / name, text);
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(page, shown, std::regex("```text output\n([\\s\\S]*?)```")));
    ASSERT_NE(page.find("\n    build/tools/mkgame hello --run\n"), std::string::npos) << "the command run here";

    const RunResult run = RunProgram(ZV_MKGAME_PATH, {"hello", "--run"}, temp.Path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The page leaves out the size and the line that a run without a display adds.
    std::string printed = std::regex_replace(run.out, std::regex("\\(\\d+ bytes\\)"), "(... bytes)");
    printed = std::regex_replace(printed, std::regex("No display \\([^\n]*\n"), "");
    EXPECT_EQ(printed, shown[1].str());

    std::smatch mistake;
    ASSERT_TRUE(
        std::regex_search(page, mistake, std::regex("`hello/hello.zasm:(\\d+): unknown instruction '([a-z]+)'`")));
    const size_t line = std::stoul(mistake[1]);
    std::string code = files["hello/hello.zasm"];
    size_t at = 0;
    for (size_t n = 1; n < line; ++n)
        at = code.find('\n', at) + 1;
    const size_t word = code.find_first_not_of(' ', at);
    code.replace(word, code.find('.', word) - word, mistake[2].str());
    WriteText(temp.Path() / "hello" / "hello.zasm", code);
    fs::remove(temp.Path() / "hello" / "data.win");
    const RunResult wrong = RunProgram(ZV_MKGAME_PATH, {"hello", "--run"}, temp.Path());
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.err, mistake[0].str().substr(1, mistake[0].length() - 2) + "\n");
    EXPECT_EQ(wrong.out, "");
    EXPECT_FALSE(fs::exists(temp.Path() / "hello" / "data.win"));
}
