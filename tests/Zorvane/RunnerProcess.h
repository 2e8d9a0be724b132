#pragma once
// Runs the built programs (the runner, mkgame) as a player would, in a scratch folder that is
// also their home and data folder, with no display offered.

#include <gtest/gtest.h>

#include <filesystem>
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

// Builds the game folder with mkgame into output; the test fails when mkgame does.
void BuildGame(const std::filesystem::path& folder, const std::filesystem::path& output,
               const std::filesystem::path& scratch);

// True when the lines appear in the text in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines);
