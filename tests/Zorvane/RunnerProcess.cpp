#include "RunnerProcess.h"

#include "support/ChildProcess.h"

#include <cstdint>
#include <string_view>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

RunResult RunProgram(const char* program, const std::vector<std::string>& args, const fs::path& scratch,
                     const std::vector<std::string>& extraEnvironment)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        bool dropped = false;
        for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME="})
            dropped = dropped || text.starts_with(name);
        for (const std::string& extra : extraEnvironment)
            dropped = dropped || text.starts_with(extra.substr(0, extra.find('=') + 1));
        if (!dropped)
            environment.emplace_back(text);
    }
    environment.push_back("HOME=" + scratch.string());
    environment.push_back("XDG_DATA_HOME=" + (scratch / "data").string());
    environment.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());

    const ChildResult child = RunChild(program, args, scratch, scratch, &environment);
    RunResult result;
    if (child.started && WIFEXITED(child.waitStatus))
        result.exitCode = static_cast<int8_t>(WEXITSTATUS(child.waitStatus));
    result.out = child.out;
    result.err = child.err;
    if (child.timedOut)
        result.err += "\n(killed: still running after the time limit)\n";
    return result;
}

void BuildGame(const fs::path& folder, const fs::path& output, const fs::path& scratch)
{
    const RunResult built = RunProgram(ZV_MKGAME_PATH, {folder.string(), "-o", output.string()}, scratch);
    EXPECT_EQ(built.exitCode, 0) << built.err;
}

::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines)
{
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
