#pragma once
// Starting other programs. Programs get their arguments as a list, never through a shell, so
// no text that reaches them can turn into a command.

#include <string>
#include <vector>

// Starts program (searched on PATH when it has no separator) with the arguments, in the given
// working directory (null or empty: the current one). The arguments text is split at spaces and
// tabs; a double quote starts or ends a group that keeps its spaces and is itself dropped, so
// "a b" gives one argument a b and "" an empty one. With wait set, returns once the program has
// ended, pumping window messages meanwhile. True when the program started.
bool ProcessLaunch(const char* program, const char* arguments, const char* directory, bool wait);
// Opens a file or URL with the desktop's handler for it (xdg-open), as if double-clicked; a
// relative file is taken from the given directory. Parameters are not passed on: the handler
// takes the target alone. True when the handler started.
bool ShellOpen(const char* file, const char* parameters, const char* directory);

namespace host {
// The argument list that ProcessLaunch makes of its arguments text.
std::vector<std::string> SplitArguments(const char* arguments);
// Starts args[0] (searched on PATH when it has no separator) with the rest as its arguments, in
// the directory (empty: the current one), and collects its exit whenever it ends. True when it
// started.
bool StartDetached(const std::vector<std::string>& args, const std::string& directory);
} // namespace host

namespace host {
// True when a native debugger is tracing this process.
bool NativeDebuggerAttached();
// Stops in the attached native debugger; does nothing when none is attached, so the process
// never ends on it.
void BreakIntoDebugger();
} // namespace host
