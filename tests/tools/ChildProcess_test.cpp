// The test harness's child processes: a child that reaches its time limit is ended together with
// what it started, so that no X server, game or peer outlives the test that started it.

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {
namespace fs = std::filesystem;

// True while the process runs (a zombie waiting for whoever adopted it to reap it has ended).
bool Running(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidWord, name, state;
    stat >> pidWord >> name >> state;
    return stat && state != "Z";
}

// Waits, up to a minute, until the predicate holds; its last answer.
template <class Predicate> bool WaitUntil(Predicate holds)
{
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        if (holds())
            return true;
    return holds();
}

TEST(ChildProcess, TheTimeLimitEndsWhatTheChildStartedToo)
{
    TempDir scratch("zv_child_group");
    // A shell that starts a sleep, says which one, and waits for it, as xvfb-run waits for its game.
    const std::string pidFile = (scratch.Path() / "sleep.pid").string();
    std::string words[] = {"/bin/sh", "-c", "sleep 1000 & echo $! >\"$0.part\" && mv \"$0.part\" \"$0\"; wait",
                           pidFile};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), words[3].data(), nullptr};
    const pid_t shell = SpawnChild("/bin/sh", argv, environ, nullptr);
    ASSERT_GT(shell, 0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(pidFile); })) << "the shell started no sleep";
    const pid_t sleeper = std::stoi(ReadText(pidFile));
    ASSERT_TRUE(Running(sleeper));

    const ChildEnd end = WaitForChild(shell, std::chrono::milliseconds(0));
    EXPECT_TRUE(end.timedOut);
    EXPECT_TRUE(WIFSIGNALED(end.waitStatus) && WTERMSIG(end.waitStatus) == SIGKILL) << end.waitStatus;
    const bool ended = WaitUntil([&] { return !Running(sleeper); });
    if (!ended)
        kill(sleeper, SIGKILL);
    EXPECT_TRUE(ended) << "the shell's sleep outlived the time limit";
}

TEST(ChildProcess, AChildEndingInTimeIsWaitedFor)
{
    std::string words[] = {"/bin/sh", "-c", "exit 7"};
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    const pid_t shell = SpawnChild("/bin/sh", argv, environ, nullptr);
    ASSERT_GT(shell, 0);
    const ChildEnd end = WaitForChild(shell, kChildTimeLimit);
    EXPECT_FALSE(end.timedOut);
    ASSERT_TRUE(WIFEXITED(end.waitStatus));
    EXPECT_EQ(WEXITSTATUS(end.waitStatus), 7);
}
} // namespace
