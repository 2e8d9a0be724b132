// SIGTERM and SIGINT end a game running without a window the way closing its window does: the
// Game End event runs, the closing marker is printed, the high scores are saved and the runner
// exits with the game's code.

#include "RunnerProcess.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs until stopped: nothing in it ever ends the game.
constexpr const char* kGameJson = R"({
    "settings": {"name": "RunsOn", "rooms": [0]},
    "code": ["runs_on.zasm"],
    "objects": [
        {"name": "obj_main", "events": [
            {"type": 0, "subtype": 0, "code": "main_create"},
            {"type": 7, "subtype": 3, "code": "main_game_end"}
        ]}
    ],
    "rooms": [{"name": "rm_only", "speed": 60, "instances": [{"x": 0, "y": 0, "object": "obj_main"}]}]
})";

constexpr const char* kGameCode = R"(.code main_create
    push.i 9000
    conv.i.v
    push.s "Grace"
    conv.s.v
    call.i highscore_add, 2
    popz.v
    push.s "running"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    exit.i
.code main_game_end
    push.s "game end event"
    conv.s.v
    call.i show_debug_message, 1
    popz.v
    exit.i
)";

class StopSignal : public ::testing::TestWithParam<int> {};
} // namespace

TEST_P(StopSignal, EndsTheGameLikeAWindowClose)
{
    TempDir scratch("zv_stop");
    const fs::path folder = scratch.Path() / "runs_on";
    fs::create_directories(folder);
    WriteText(folder / "game.json", kGameJson);
    WriteText(folder / "runs_on.zasm", kGameCode);
    const fs::path game = scratch.Path() / "runs_on.win";
    BuildGame(folder, game, scratch.Path());
    ASSERT_FALSE(HasFailure());

    // Not verbose: the closing marker is on the output console, where editors watch for it.
    RunningProgram runner(ZV_ZORVANE_PATH, {"-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(runner.WaitForOutput("running\n", 120s)) << runner.Output();
    // Nothing from start-up ends the game by itself.
    EXPECT_FALSE(runner.WaitForExit(300ms)) << runner.Output();

    runner.Signal(GetParam());
    const std::optional<int> exitCode = runner.WaitForExit(60s);
    ASSERT_TRUE(exitCode) << "still running after the signal:\n" << runner.Output();
    EXPECT_EQ(*exitCode, 0) << runner.Output() << ReadText(scratch.Path() / "stderr.txt");
    EXPECT_TRUE(InOrder(runner.Output(), {"running\n", "###game_end###254\n", "game end event\n"}));

    fs::path scores;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.Path()))
        if (entry.path().filename() == "hiscore.dat")
            scores = entry.path();
    ASSERT_FALSE(scores.empty()) << "no hiscore.dat written";
    EXPECT_NE(ReadText(scores).find("Grace"), std::string::npos);
}

// A test started as a background job of a script ignores SIGINT, and an ignored signal stays
// ignored across exec: the runner would never see the signal. Children start with it at its default.
TEST(StopSignalChild, StartsWithTheSignalsAtTheirDefaultWhateverTheTestIgnores)
{
    TempDir scratch("zv_stop_child");
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGINT, &ignore, &previous), 0);
    const ChildResult child = RunChild("/bin/sh", {"-c", "kill -INT $$; exit 0"}, scratch.Path());
    sigaction(SIGINT, &previous, nullptr);
    ASSERT_TRUE(child.started);
    EXPECT_TRUE(WIFSIGNALED(child.waitStatus) && WTERMSIG(child.waitStatus) == SIGINT)
        << "wait status " << child.waitStatus;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGTERM ? std::string("Sigterm") : std::string("Sigint");
                         });

// The game above with its debugger on, listening on a port of the system's choosing: the default
// port and the four after it may all be held by other games running beside the tests.
fs::path BuildDebuggerGame(const TempDir& scratch)
{
    const fs::path folder = scratch.Path() / "debugged";
    fs::create_directories(folder);
    std::string json = kGameJson;
    json.replace(json.find(R"("rooms": [0])"), 12, R"("rooms": [0], "debuggerDisabled": false, "port": 0)");
    WriteText(folder / "game.json", json);
    WriteText(folder / "runs_on.zasm", kGameCode);
    const fs::path game = scratch.Path() / "debugged.win";
    BuildGame(folder, game, scratch.Path());
    return game;
}

// Asked to, a game that leaves its debugger on waits, paused, for the editor; SIGTERM ends that wait too.
TEST(StopSignalDebuggerWait, EndsAGameWaitingForTheEditor)
{
    TempDir scratch("zv_stop_debugger");
    const fs::path game = BuildDebuggerGame(scratch);
    ASSERT_FALSE(HasFailure());

    RunningProgram runner(ZV_ZORVANE_PATH, {"-waitfordebugger", "-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(runner.WaitForOutput("Waiting for debugger to connect...\n", 120s)) << runner.Output();
    EXPECT_FALSE(runner.WaitForExit(300ms)) << "it waits for the editor";
    runner.Signal(SIGTERM);
    const std::optional<int> exitCode = runner.WaitForExit(60s);
    ASSERT_TRUE(exitCode) << "still waiting after SIGTERM:\n" << runner.Output();
    EXPECT_EQ(*exitCode, 0) << runner.Output();
}

// Unasked, the same game starts at once: its debugger listens, and the game's code runs without an editor.
TEST(StopSignalDebuggerWait, NoWaitUnlessAsked)
{
    TempDir scratch("zv_debugger_nowait");
    const fs::path game = BuildDebuggerGame(scratch);
    ASSERT_FALSE(HasFailure());

    RunningProgram runner(ZV_ZORVANE_PATH, {"-verbose", "-game", game.string()}, scratch.Path());
    ASSERT_TRUE(runner.Started());
    ASSERT_TRUE(runner.WaitForOutput("running\n", 120s)) << runner.Output();
    EXPECT_NE(runner.Output().find("[DbgServer]"), std::string::npos) << "the debugger listens:\n" << runner.Output();
    EXPECT_EQ(runner.Output().find("Waiting for debugger"), std::string::npos) << runner.Output();
    runner.Signal(SIGTERM);
    const std::optional<int> exitCode = runner.WaitForExit(60s);
    ASSERT_TRUE(exitCode) << runner.Output();
    EXPECT_EQ(*exitCode, 0) << runner.Output();
}
