#include "Host/Window/Dialogs.h"

#include "Host/Os/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr const char* kDialogProgram = "zenity";

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The dialog program's filter form: "Images | *.png *.jpg". "*.*" means every file.
std::string FilterArgument(const host::FileDialogFilter& filter)
{
    std::string argument = "--file-filter=" + filter.description + " |";
    for (const std::string& pattern : filter.patterns)
        argument += " " + (pattern == "*.*" ? std::string("*") : pattern);
    return argument;
}

std::vector<std::string> DialogArguments(const host::FileDialogRequest& request)
{
    std::vector<std::string> args{kDialogProgram, "--file-selection"};
    if (request.save) {
        args.emplace_back("--save");
        args.emplace_back("--confirm-overwrite");
    }
    if (!request.title.empty())
        args.push_back("--title=" + request.title);
    std::string start = host::NativePath(request.directory.c_str());
    if (!start.empty() && start.back() != '/')
        start += '/';
    start += host::NativePath(request.defaultName.c_str());
    if (!start.empty())
        args.push_back("--filename=" + start);
    for (const host::FileDialogFilter& filter : request.filters)
        if (!filter.patterns.empty())
            args.push_back(FilterArgument(filter));
    return args;
}

// Runs the program with its output on a pipe; true when it exited with 0.
bool RunForOutput(const std::vector<std::string>& args, std::string* output)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            output->append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool host::FileDialogsAvailable()
{
    return HasDisplay() && OnPath(kDialogProgram);
}

bool host::RunFileDialog(const FileDialogRequest& request, std::string* chosen)
{
    chosen->clear();
    if (!FileDialogsAvailable())
        return false;
    std::string output;
    if (!RunForOutput(DialogArguments(request), &output))
        return false;
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (output.empty())
        return false;
    *chosen = output;
    return true;
}

bool host::RunQuestionDialog(const std::string& title, const std::string& text)
{
    if (!FileDialogsAvailable())
        return false;
    std::string output;
    return RunForOutput({kDialogProgram, "--question", "--no-markup", "--title=" + title, "--text=" + text}, &output);
}

bool host::RunEntryDialog(const std::string& title, const std::string& prompt, const std::string& initial,
                          std::string* answer)
{
    if (!FileDialogsAvailable())
        return false;
    std::string output;
    if (!RunForOutput({kDialogProgram, "--entry", "--title=" + title, "--text=" + prompt, "--entry-text=" + initial},
                      &output))
        return false;
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    *answer = output;
    return true;
}
