/*
 * Runs the tool through RunChild and copies both outputs even after a failure; a tool ended by a
 * signal keeps exit code -1.
 */
#include "support/ToolRun.h"

#include "support/ChildProcess.h"

#include <sys/wait.h>

ToolResult RunTool(const char* tool, const std::vector<std::string>& args, const std::filesystem::path& scratch)
{
    const ChildResult child = RunChild(tool, args, scratch);
    ToolResult result;
    if (child.started && WIFEXITED(child.waitStatus))
        result.exitCode = WEXITSTATUS(child.waitStatus);
    result.out = child.out;
    result.err = child.err;
    return result;
}
