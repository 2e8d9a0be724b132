#pragma once
// python3 peers of the network tests (tests/Files/Networking/peers/net_peer.py) on loopback, and
// the self-signed certificate that TLS peers use, made with openssl at test time.

#include "support/ChildProcess.h"

#include <filesystem>
#include <string>
#include <vector>

// A python3 peer of tests/Files/Networking/peers/net_peer.py, killed when it goes out of scope.
class Peer {
public:
    Peer(const std::string& mode, const std::vector<std::string>& args = {});
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    // The port the peer listens on (0 when it did not say within 60 seconds).
    int Port();
    // Waits up to seconds for the peer to end; its standard output so far.
    std::string Output(double seconds = 0);
    // Waits until the peer's standard output holds the text that many times; false after a minute.
    bool WaitForOutput(const std::string& text, int times = 1) const;
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

private:
    TempDir m_dir{"zv_net_peer"};
    pid_t m_pid = -1;
    bool m_ended = false;
};

// A certificate and key for 127.0.0.1 and localhost ("cert.pem", "key.pem") in the folder; false
// when openssl failed.
bool MakeTestCertificate(const std::filesystem::path& folder);
