/*
 * Runs a python3 script as a child process and learns that it is ready by polling for a file the
 * script leaves in the scratch folder. The constructor spawns the child, WaitReady polls for the
 * file and notices an early end, and the destructor kills the child's group. They share m_pid,
 * where zero or less means there is nothing to wait for or kill.
 */
#include "support/LoopbackPeer.h"

#include "support/ChildProcess.h"
#include "support/TestPaths.h"

#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

LoopbackPeer::LoopbackPeer(const std::filesystem::path& script, const std::filesystem::path& scratch,
                           const std::vector<std::string>& args)
    : m_scratch(scratch)
{
    const std::string log = (scratch / "server.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order added, so descriptor 1 must be on the log before 2 is made its
    // copy.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words = {kTestPathPython3, script.string(), scratch.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    // The pointers lead into words, which must not grow from here on.
    argv.push_back(nullptr);
    m_pid = SpawnChild(kTestPathPython3, argv.data(), environ, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

LoopbackPeer::~LoopbackPeer()
{
    if (m_pid > 0)
        KillChildGroup(m_pid);
}

bool LoopbackPeer::WaitReady(std::vector<std::string>& args)
{
    const std::filesystem::path ready = m_scratch / "server.args";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
        if (std::filesystem::exists(ready)) {
            std::istringstream words(ReadText(ready));
            for (std::string word; words >> word;)
                args.push_back(word);
            return true;
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // The child is reaped now and its id may be reused, so the destructor must not signal
            // it.
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
