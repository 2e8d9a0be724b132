#pragma once
// A loopback peer written in python3 ("python3 SCRIPT SCRATCH ARGS..."): a server that a game or a
// test talks to, or a client of a game's server. The script writes SCRATCH/server.args (the words a client needs, such
// as the URLs it serves) once it listens; the peer is killed when this object goes. Its output goes to
// SCRATCH/server.log.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

class LoopbackPeer {
public:
    LoopbackPeer(const std::filesystem::path& script, const std::filesystem::path& scratch,
                 const std::vector<std::string>& args = {});
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // Waits (at most 60 s) for the script to listen; false when it ended or did not answer in time.
    bool WaitReady(std::vector<std::string>& args);

private:
    std::filesystem::path m_scratch;
    pid_t m_pid = -1;
};
