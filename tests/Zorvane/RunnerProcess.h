#pragma once
// Runs the built programs (the runner, mkgame) as a player would, in a scratch folder that is
// also their home and data folder, with no display offered.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1000; // -1000 when the program did not exit normally
    std::string out;
    std::string err;
};

// Extra environment entries ("NAME=VALUE") replace the inherited ones of the same name.
RunResult RunProgram(const char* program, const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::vector<std::string>& extraEnvironment = {});

// A program started as RunProgram starts it, left running while the test talks to it; killed
// when still running at destruction. Output lands in stdout.txt and stderr.txt of scratch.
class RunningProgram {
public:
    RunningProgram(const char* program, const std::vector<std::string>& args, const std::filesystem::path& scratch);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    std::string Output() const;
    std::string Errors() const; // what it wrote on standard error so far
    // Waits until the output holds the text that many times; false after the time limit.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit, int times = 1) const;
    void Signal(int signal) const;
    // The exit code once the program ended by itself (-1000 when a signal ended it); none after
    // the time limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);

private:
    std::filesystem::path m_scratch;
    pid_t m_pid = -1;
    std::optional<int> m_exitCode;
};

// Builds the game folder with mkgame into output; the test fails when mkgame does.
void BuildGame(const std::filesystem::path& folder, const std::filesystem::path& output,
               const std::filesystem::path& scratch);
// Builds the game of tests/Zorvane/games/NAME into scratch as NAME.win and gives its path.
std::filesystem::path BuildTestGame(const std::string& name, const std::filesystem::path& scratch);

// True when the lines appear in the text in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines);
