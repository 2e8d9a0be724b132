/*
 * Starts a built program in a scratch folder with a reduced copy of the caller's environment.
 * RunProgram blocks until RunChild hands back the output and the wait status, and the game
 * builders run mkgame through it. RunningProgram spawns its child and returns at once: the output
 * goes to two files that are read anew on each call, and the exit code is kept once waitpid has
 * collected the child. That stored code decides whether the process id may still be signalled.
 */
#include "RunnerProcess.h"

#include "support/ChildProcess.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace {
// The caller's environment less its display, with scratch as home and data folders. No sound card
// is offered either (as on CI): the sound plays on the null device unless an extra entry names an
// SDL audio driver.
std::vector<std::string> PlayerEnvironment(const fs::path& scratch, const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        bool dropped = false;
        for (const char* name :
             {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "SDL_AUDIODRIVER="})
            dropped = dropped || text.starts_with(name);
        // The part up to and including '=' is compared, so "HOME=/x" drops "HOME=" but not a
        // longer name that begins the same. Each extra entry needs its '=': without one, npos + 1
        // wraps to 0 and the empty prefix matches every inherited entry.
        for (const std::string& extra : extraEnvironment)
            dropped = dropped || text.starts_with(extra.substr(0, extra.find('=') + 1));
        if (!dropped)
            environment.emplace_back(text);
    }
    environment.push_back("HOME=" + scratch.string());
    environment.push_back("XDG_DATA_HOME=" + (scratch / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    const bool audioDriverGiven = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                              [](const std::string& e) { return e.starts_with("SDL_AUDIODRIVER="); });
    if (!audioDriverGiven)
        environment.push_back("SDL_AUDIODRIVER=none");
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return environment;
}

// The result points into the strings of texts, which must stay alive and unchanged until the
// spawn. The closing null ends the list, as argv and envp require.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}
} // namespace

RunResult RunProgram(const char* program, const std::vector<std::string>& args, const fs::path& scratch,
                     const std::vector<std::string>& extraEnvironment)
{
    const std::vector<std::string> environment = PlayerEnvironment(scratch, extraEnvironment);
    const ChildResult child = RunChild(program, args, scratch, scratch, &environment);
    RunResult result;
    // The status byte is read as signed: an exit with -1 arrives as 255 and becomes -1 again. The
    // default of -1000 lies outside -128 to 127, so it cannot be mistaken for a real code.
    if (child.started && WIFEXITED(child.waitStatus))
        result.exitCode = static_cast<int8_t>(WEXITSTATUS(child.waitStatus));
    result.out = child.out;
    result.err = child.err;
    if (child.timedOut)
        result.err += "\n(killed: still running after the time limit)\n";
    return result;
}

RunningProgram::RunningProgram(const char* program, const std::vector<std::string>& args, const fs::path& scratch)
    : m_scratch(scratch)
{
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> environment = PlayerEnvironment(scratch, {});
    std::vector<char*> argv = Pointers(all);
    std::vector<char*> envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child, in the order added, so the test's own working folder does not
    // change.
    posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
    // Truncating drops what an earlier program left in the same scratch, which WaitForOutput could
    // otherwise match.
    posix_spawn_file_actions_addopen(&actions, 1, (scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_pid = SpawnChild(program, argv.data(), envp.data(), &actions);
    posix_spawn_file_actions_destroy(&actions);
}

RunningProgram::~RunningProgram()
{
    // After waitpid has collected the child, the system may give its id to another process, so a
    // stored exit code rules out the kill.
    if (m_pid > 0 && !m_exitCode)
        KillChildGroup(m_pid);
}

std::string RunningProgram::Output() const
{
    return ReadText(m_scratch / "stdout.txt");
}

std::string RunningProgram::Errors() const
{
    return ReadText(m_scratch / "stderr.txt");
}

bool RunningProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds limit, int times) const
{
    for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        const std::string output = Output();
        int found = 0;
        // The search resumes one character after each match, so overlapping matches count: "aa" is
        // found twice in "aaa".
        for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
            ++found;
        if (found >= times)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void RunningProgram::Signal(int signal) const
{
    if (m_pid > 0 && !m_exitCode)
        kill(m_pid, signal);
}

std::optional<int> RunningProgram::WaitForExit(std::chrono::milliseconds limit)
{
    // A code collected by an earlier call ends the loop at once and is returned again; a child
    // that never started gives none without waiting.
    for (const auto end = std::chrono::steady_clock::now() + limit;
         m_pid > 0 && !m_exitCode && std::chrono::steady_clock::now() < end;) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_exitCode = WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -1000;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_exitCode;
}

void BuildGame(const fs::path& folder, const fs::path& output, const fs::path& scratch)
{
    const RunResult built = RunProgram(ZV_MKGAME_PATH, {folder.string(), "-o", output.string()}, scratch);
    // A failed build does not end the calling test, so a caller that needs the file checks
    // HasFailure first.
    EXPECT_EQ(built.exitCode, 0) << built.err;
}

fs::path BuildTestGame(const std::string& name, const fs::path& scratch)
{
    const fs::path game = scratch / (name + ".win");
    BuildGame(fs::path(ZV_TEST_GAMES_DIR) / name, game, scratch);
    return game;
}

::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines)
{
    // Each search starts behind the previous match, so a text listed twice must occur twice. For
    // "b a" and the list a, b: a is found at 2, b is sought from 3 and is missing.
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << line << "\" missing after offset " << at << " in:\n"
                                                 << text;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}
