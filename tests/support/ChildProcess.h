#pragma once
// Running built programs from tests: a scratch folder removed afterwards, whole-file text helpers,
// and a child process run with argv (no shell) whose output lands in files of the scratch folder.

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A fresh folder under the temporary directory, named prefix_XXXXXX, removed with its contents.
class TempDir {
public:
    explicit TempDir(const char* prefix = "zv_test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

void WriteText(const std::filesystem::path& path, std::string_view text);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The file's bytes; none when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);

// How long a child may run before it is killed: a hung child must not stall the suite, but the
// window tests' scripts wait minutes for each stage of a game on a busy machine, so the bound lies
// well beyond the sum of their waits.
constexpr std::chrono::seconds kChildTimeLimit{600};

struct ChildResult {
    bool started = false;
    bool timedOut = false; // killed at the time limit
    int waitStatus = 0;    // as waitpid gave it
    std::string out;
    std::string err;
};

// Starts program as a shell started from a terminal would, whatever the test's own signal state:
// every signal at its default action and none blocked (a test run as a background job ignores
// SIGINT, and an ignored signal would stay ignored in the child). The child leads a process group of
// its own, so that what it starts in turn (xvfb-run's X server and game, a script's background jobs)
// can be ended with it. -1 when it cannot be started.
pid_t SpawnChild(const char* program, char* const argv[], char* const envp[],
                 const posix_spawn_file_actions_t* actions);

// Kills a child that SpawnChild started, with everything it started in turn that is still in its
// process group, and reaps the child; its wait status.
int KillChildGroup(pid_t pid);

struct ChildEnd {
    int waitStatus = 0;    // as waitpid gave it
    bool timedOut = false; // killed at the time limit
};

// Waits for a child that SpawnChild started to end; past the limit it is ended with its group.
ChildEnd WaitForChild(pid_t pid, std::chrono::milliseconds limit);

// Runs program with args; stdout and stderr go to stdout.txt and stderr.txt in scratch and are read
// back. workingDirectory empty: the caller's. environment null: the caller's environment.
ChildResult RunChild(const char* program, const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::filesystem::path& workingDirectory = {},
                     const std::vector<std::string>* environment = nullptr);
