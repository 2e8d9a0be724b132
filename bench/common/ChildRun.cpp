/*
 * Runs a program to its end with its output discarded and collects its wall time, processor time
 * and peak memory. The caller prepares the environment and passes it in, and can reduce the times
 * of repeated runs to a best or median figure.
 */
#include "ChildRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {
double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The pointers borrow the strings' own storage, so texts must outlive the result and stay
// unchanged. The closing null is how posix_spawn finds the end of each list.
std::vector<char*> Pointers(const std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (const std::string& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}
} // namespace

double Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int RunChild(const std::vector<std::string>& args, const std::vector<std::string>& environment, ChildTimes* times)
{
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = Now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage would add up all children waited
    // for so far.
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    if (times != nullptr) {
        times->wall = Now() - start;
        times->cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
        times->peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    }
    // A child ended by a signal also gives -1, though its times have been filled in by then.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> HeadlessEnvironment(const std::string& home)
{
    std::vector<std::string> environment;
    // The equals sign is part of each comparison, so a variable such as HOMEPAGE is kept. The old
    // HOME is dropped so that the one added below is the only one.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "WAYLAND_DISPLAY=", 16) != 0 &&
            std::strncmp(*entry, "HOME=", 5) != 0)
            environment.emplace_back(*entry);
    environment.push_back("HOME=" + home);
    return environment;
}

// The list must not be empty, since the result of min_element is read directly.
double Best(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// Sorts its own copy, so the caller's order is kept. An even count gives the upper middle value:
// 4, 1, 3, 2 gives 3. The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
