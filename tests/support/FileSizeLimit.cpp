/*
 * Forks, caps the child's file size, runs the body there and reads its result back from the exit
 * status.
 */
#include "support/FileSizeLimit.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

int RunWithFileSizeLimit(rlim_t bytes, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        // 254 tells that the limit could not be set, so a body's own 254 looks the same. _exit
        // skips the exit handlers and stream flushing the child inherited from the parent.
        _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() & 0xFF : 254);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
