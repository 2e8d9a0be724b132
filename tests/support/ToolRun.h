#pragma once
// A tool of the build (mkgame, zasm, mkrecording) run as a user runs it: its exit code and output.

#include <filesystem>
#include <string>
#include <vector>

struct ToolResult {
    int exitCode = -1; // -1 when it did not start or did not exit
    std::string out;
    std::string err;
};

// Runs the tool with its output in files of the scratch folder.
ToolResult RunTool(const char* tool, const std::vector<std::string>& args, const std::filesystem::path& scratch);
