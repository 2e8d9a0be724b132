// The runner's main loop on a game that shows its events on the debug output (games/frameloop):
// obj_a in rm_first moves to rm_second in its third step, obj_b there restarts the game in its
// second step and ends it with game_end(7) the second time round.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using LineList = std::vector<std::string>;

// The lines the game's own code wrote, in order.
LineList GameLines(const std::string& out)
{
    LineList lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("A ") || line.starts_with("B ") || line.starts_with("call_later") ||
            line.starts_with("###game_end###") || line == "global init")
            lines.push_back(line);
    return lines;
}

// One pass of the game, from its start in rm_first to the step of obj_b that changes it.
LineList OnePass(const LineList& ending)
{
    LineList pass = {"A create", "A game start", "A room start",
                     // frame 1
                     "A begin step", "A step", "A end step",
                     // frame 2: the frame-counted call_later (2 frames) fires in the time-source pass
                     "A begin step", "call_later by frames", "A alarm 0", "A step", "A end step",
                     // frame 3: room_goto in the step ends the step: no end step
                     "A begin step", "A step", "A room end", "B create", "B room start",
                     // frames 4 and 5
                     "B begin step", "B step", "B end step", "B begin step", "B step"};
    pass.insert(pass.end(), ending.begin(), ending.end());
    return pass;
}

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildGame(fs::path(ZV_TEST_GAMES_DIR) / "frameloop", m_game, m_temp.Path());
        ASSERT_FALSE(HasFailure());
    }

    RunResult Run(const std::vector<std::string>& extra = {})
    {
        // Verbose, for the engine's closing marker among the game's lines.
        std::vector<std::string> args = {"-verbose", "-game", m_game.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(ZV_ZORVANE_PATH, args, m_temp.Path());
    }

    TempDir m_temp;
    fs::path m_game = m_temp.Path() / "frameloop.win";
};
} // namespace

TEST_F(FrameLoop, EventsRunInTheirOrderThroughARoomChangeARestartAndTheEnd)
{
    const RunResult run = Run();
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    LineList lines = GameLines(run.out);
    // The second-counted call_later (0.01 s) fires in the first step pass after 10 ms have gone:
    // where depends on the clock, but once in each pass and before that pass leaves rm_first.
    int passes = 0;
    int fired = 0;
    for (const std::string& line : lines) {
        if (line == "A create") {
            ++passes;
        } else if (line == "call_later by seconds") {
            ++fired;
        } else if (line == "A room end") {
            EXPECT_EQ(fired, passes) << "in pass " << passes;
        }
    }
    EXPECT_EQ(fired, 2) << run.out;
    std::erase(lines, "call_later by seconds");

    LineList expected = {"global init"};
    // The restart (-200): room end and game end of rm_second, then the game starts again from the
    // first room of the room order; the global variable set before it survives.
    const LineList first = OnePass({"B room end", "B game end"});
    const LineList second = OnePass({"###game_end###7", "B room end", "B game end"});
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(lines, expected) << run.out;
}

TEST_F(FrameLoop, FramesArePacedByTheGameSpeed)
{
    // Ten frames at 20 frames per second take at least nine frame periods.
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = Run();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_GE(elapsed, std::chrono::milliseconds(9 * 50));
}

TEST_F(FrameLoop, FramesArePacedWhenNoDrawingDeviceCanBeMade)
{
    // A runner whose drawing module is missing plays on with no device: nothing is presented, so no
    // vertical blank paces a frame and the tick must sleep the frames out itself.
    const fs::path program = m_temp.Path() / "bin" / "zorvane";
    const fs::path modules = m_temp.Path() / "lib" / "zorvane";
    fs::create_directories(program.parent_path());
    fs::create_directories(modules);
    fs::copy_file(ZV_ZORVANE_PATH, program);
    for (const fs::directory_entry& module : fs::directory_iterator(fs::path(kTestPathBuild) / "lib" / "zorvane"))
        if (module.path().filename() != "zorvane_gl.so")
            fs::copy_file(module.path(), modules / module.path().filename());

    const auto start = std::chrono::steady_clock::now();
    const RunResult run = RunProgram(program.c_str(), {"-verbose", "-game", m_game.string()}, m_temp.Path());
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_GE(elapsed, std::chrono::milliseconds(9 * 50));
}

TEST_F(FrameLoop, HeadlessStartsTheFirstRoomAndRunsNoFrame)
{
    const RunResult run = Run({"-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(GameLines(run.out), (LineList{"global init", "A create", "A game start", "A room start"})) << run.out;
}
