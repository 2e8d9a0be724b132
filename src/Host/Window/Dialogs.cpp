/*
 * Runs a separate dialog program and turns its exit status and standard output into an answer. The
 * modal calls build an argument list, start the program on a pipe, read until the pipe closes and
 * then wait for the exit. The modeless path keeps one process and its partial output in file-level
 * state: opening ends an earlier dialog, polling collects output until the process has ended, and
 * closing terminates and reaps it. That state has no lock, so the three modeless calls belong on
 * one thread.
 */
#include "Host/Window/Dialogs.h"

#include "Host/Os/Files.h"
#include "Host/Window/MessageBox.h"
#include "Platform/FilePaths.h"

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
constexpr const char* kDialogProgram = "zenity";

// An empty PATH entry means the current directory. With "/bin:" the second pass starts at 5, equal
// to the length, so the empty entry after the colon is still tried.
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
    // Directory and name become one path: "saves" and "a.sav", if NativePath changes neither, give
    // "saves/a.sav". An empty directory gets no slash, which would turn a bare name into a path
    // from the root.
    std::string start = NativePath(request.directory.c_str());
    if (!start.empty() && start.back() != '/')
        start += '/';
    start += NativePath(request.defaultName.c_str());
    if (!start.empty())
        args.push_back("--filename=" + start);
    for (const host::FileDialogFilter& filter : request.filters)
        if (!filter.patterns.empty())
            args.push_back(FilterArgument(filter));
    return args;
}

// A dialog program started with its output on a pipe.
struct DialogProcess {
    // Below 0 means no process; the modeless calls test this to learn whether a dialog is open.
    pid_t pid = -1;
    int output = -1; // read end of the pipe
};

// On success the caller owns the process, which it must wait for, and the read end, which it must
// close. The argument strings are only borrowed for the spawn call.
bool StartDialogProcess(const std::vector<std::string>& args, DialogProcess* process)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both pipe ends are close-on-exec, but the copy made here as descriptor 1 is not, so the
    // program gets the pipe as its standard output alone.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&process->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or reading would never see the end of the pipe after the
    // program exits.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    process->output = pipeEnds[0];
    return true;
}

// Appends what the pipe holds; false once the pipe is closed (or fails), or when a non-blocking
// pipe has nothing more for now.
bool ReadSome(int fd, std::string* output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            output->append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// A program killed by a signal did not exit normally, so it counts as a refusal too.
bool ExitedWithZero(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the program with its output on a pipe; true when it exited with 0.
bool RunForOutput(const std::vector<std::string>& args, std::string* output)
{
    DialogProcess process;
    if (!StartDialogProcess(args, &process))
        return false;
    // Reading comes before waiting: a program blocked on a full pipe would never exit. The pipe is
    // blocking here, so this returns only at its end or on an error.
    ReadSome(process.output, output);
    close(process.output);
    int status = 0;
    while (waitpid(process.pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return ExitedWithZero(status);
}

std::vector<std::string> ModelessArguments(const host::ModelessDialogRequest& request)
{
    switch (request.kind) {
    case host::ModelessDialogKind::InputQuery:
        return {kDialogProgram, "--entry", "--title=" + request.title, "--text=" + request.text,
                "--entry-text=" + request.initial};
    case host::ModelessDialogKind::Question:
        return {kDialogProgram, "--question", "--no-markup", "--title=" + request.title, "--text=" + request.text};
    case host::ModelessDialogKind::Message:
        return {kDialogProgram, "--info", "--no-markup", "--title=" + request.title, "--text=" + request.text};
    case host::ModelessDialogKind::Login:
        // A form rather than "--password --username", whose "user|password" output cannot be split when
        // either holds a '|'; the unit separator cannot be typed into the fields.
        return {kDialogProgram,
                "--forms",
                "--title=" + request.title,
                "--add-entry=Username",
                "--add-password=Password",
                std::string("--separator=") + host::kLoginFieldSeparator};
    }
    return {};
}

// The one dialog shown without waiting, and what it has written so far.
DialogProcess s_modeless;
std::string s_modelessOutput;
} // namespace

bool host::FileDialogsAvailable()
{
    return host::DisplayAvailable() && OnPath(kDialogProgram);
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
    // Nothing written counts as no choice, even after exit status 0.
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

// Confirming an empty entry still answers true, with an empty string; on a cancel the caller's
// answer keeps its old value.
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

bool host::OpenModelessDialog(const ModelessDialogRequest& request)
{
    CloseModelessDialog();
    if (!FileDialogsAvailable())
        return false;
    if (!StartDialogProcess(ModelessArguments(request), &s_modeless))
        return false;
    // Polling must not stall its caller while the dialog is open, so reads return at once when the
    // pipe is empty. The flag is added to those already set.
    fcntl(s_modeless.output, F_SETFL, fcntl(s_modeless.output, F_GETFL) | O_NONBLOCK);
    s_modelessOutput.clear();
    return true;
}

bool host::PollModelessDialog(ModelessDialogAnswer* answer)
{
    if (s_modeless.pid < 0)
        return false;
    // Draining on each poll keeps the program from blocking on a full pipe.
    ReadSome(s_modeless.output, &s_modelessOutput);
    int status = 0;
    pid_t ended;
    do
        ended = waitpid(s_modeless.pid, &status, WNOHANG);
    while (ended < 0 && errno == EINTR);
    // 0 means the process is still running; the text read so far stays stored for the next poll.
    if (ended == 0)
        return false;
    // The program has ended: what is left in the pipe is all there is.
    ReadSome(s_modeless.output, &s_modelessOutput);
    close(s_modeless.output);
    // With the pid back at -1 the answer is handed out once, and the next poll answers false.
    s_modeless = DialogProcess{};
    // A failed wait leaves -1 here and counts as an ended dialog that was not confirmed.
    answer->confirmed = ended > 0 && ExitedWithZero(status);
    answer->output = std::move(s_modelessOutput);
    s_modelessOutput.clear();
    if (!answer->output.empty() && answer->output.back() == '\n')
        answer->output.pop_back();
    return true;
}

void host::CloseModelessDialog()
{
    if (s_modeless.pid < 0)
        return;
    kill(s_modeless.pid, SIGTERM);
    // Waiting after the signal reaps the process, so no zombie is left; a wait interrupted by a
    // signal is repeated.
    while (waitpid(s_modeless.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(s_modeless.output);
    s_modeless = DialogProcess{};
    s_modelessOutput.clear();
}
