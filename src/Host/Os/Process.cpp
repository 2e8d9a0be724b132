/*
 * Starts other programs directly, without a shell, and detects an attached debugger. Launches
 * gather an argument list and pass it to Spawn; afterwards either a detached thread collects the
 * child's exit, or the calling thread polls for it while pumping messages. A true result says that
 * the program started, not how it ended.
 */
#include "Host/Os/Process.h"

#include "Host/Os/Clock.h"
#include "Host/Os/MessagePump.h"
#include "Platform/FilePaths.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
// Starts argv[0] on PATH with the given working directory; 0 or less when it did not start.
pid_t Spawn(const std::vector<std::string>& args, const std::string& directory)
{
    // The pointers lead into the strings of args, which must stay unchanged until the spawn
    // returns. A null pointer ends the list.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of directory happens in the child, so the engine's own current directory, shared
    // by its threads, stays as it is.
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The child starts with default signal handling and nothing blocked, whatever the engine set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // The error number is the return value, not errno. A program name without a '/' is searched
    // for on PATH.
    int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

// "scheme:..." with a scheme of two or more characters (one letter would be a drive).
bool LooksLikeUrl(const std::string& target)
{
    size_t colon = target.find(':');
    // "C:\x" has its colon at index 1 and is a path; "mailto:x" has it at 6 and goes on to the
    // check of the scheme's characters.
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(target[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}
} // namespace

bool host::StartDetached(const std::vector<std::string>& args, const std::string& directory)
{
    pid_t pid = Spawn(args, directory);
    if (pid <= 0)
        return false;
    // The program may outlive any wait; a watcher collects its exit whenever it ends, so it
    // leaves no zombie behind.
    std::thread([pid] {
        int status;
        // A signal can interrupt the wait before the child ends; stopping there would leave the
        // exit uncollected. The thread holds its own copy of pid, as it outlives this call.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::vector<std::string> host::SplitArguments(const char* arguments)
{
    // The text -a "b c" "" gives three arguments: -a, b c and an empty one. Quotes are dropped and
    // may sit inside a word, so x"y z" is the single argument xy z. There is no escape for a
    // quote, and an unclosed one runs to the end of the text.
    std::vector<std::string> out;
    if (arguments == nullptr)
        return out;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char* p = arguments; *p != '\0'; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            // Noted apart from the collected text, so that an empty pair of quotes still counts as
            // an argument.
            inArgument = true;
        } else if (!quoted && (*p == ' ' || *p == '\t')) {
            if (inArgument)
                out.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += *p;
            inArgument = true;
        }
    }
    if (inArgument)
        out.push_back(current);
    return out;
}

bool ProcessLaunch(const char* program, const char* arguments, const char* directory, bool wait)
{
    if (program == nullptr || program[0] == '\0')
        return false;
    std::vector<std::string> args{NativePath(program)};
    for (std::string& a : host::SplitArguments(arguments))
        args.push_back(std::move(a));
    if (!wait)
        return host::StartDetached(args, NativePath(directory));
    pid_t pid = Spawn(args, NativePath(directory));
    if (pid <= 0)
        return false;
    int status;
    for (;;) {
        // WNOHANG returns 0 while the child runs, which leaves this thread free to pump messages
        // about twenty times a second. An error other than an interruption ends the loop, since
        // polling again would not help.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        host::PumpMessages();
        Timing_Sleep(50000, false);
    }
    return true;
}

bool ShellOpen(const char* file, const char* /*parameters*/, const char* directory)
{
    if (file == nullptr || file[0] == '\0')
        return false;
    std::string target = file;
    // A URL is passed on as written; only a path has its separators converted.
    if (!LooksLikeUrl(target)) {
        target = NativePath(file);
        // A name starting with '-' would read as an option of the handler.
        if (target[0] == '-')
            target = "./" + target;
    }
    return host::StartDetached({"xdg-open", target}, NativePath(directory));
}

namespace host {
bool NativeDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    // The number after this key is the tracing process's id, 0 when there is none. If the file
    // cannot be read, the loop does not run and the answer is false.
    const std::string key = "TracerPid:";
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, key.size(), key) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10) != 0;
    return false;
}

void BreakIntoDebugger()
{
    // Unhandled, SIGTRAP ends the process, so it is raised only when a debugger is there to take
    // it.
    if (NativeDebuggerAttached())
        std::raise(SIGTRAP);
}
} // namespace host
