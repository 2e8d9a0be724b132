/*
 * Runs net_peer.py as a child process and talks to it through files in a temporary folder: the
 * peer writes its port there, and its two output streams go to separate text files. The methods
 * poll these files against a deadline, so no pipe has to be drained. Output also reaps the child
 * and sets m_ended, which the destructor consults. The certificate helper at the end stands apart
 * and runs openssl.
 */
#include "support/NetPeer.h"

#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace {
std::string PeerScript()
{
    return std::string(kTestPathTests) + "/Files/Networking/peers/net_peer.py";
}
} // namespace

Peer::Peer(const std::string& mode, const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {kTestPathPython3, PeerScript(), mode, (m_dir.Path() / "port").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& arg : argv)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (m_dir.Path() / "stdout.txt").string();
    const std::string err = (m_dir.Path() / "stderr.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    m_pid = SpawnChild(raw[0], raw.data(), environ, &actions);
    posix_spawn_file_actions_destroy(&actions);
}

// Once Output has reaped the peer its process id may belong to another process, so only an
// unreaped child is killed.
Peer::~Peer()
{
    if (m_pid > 0 && !m_ended)
        KillChildGroup(m_pid);
}

int Peer::Port()
{
    const auto path = m_dir.Path() / "port";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Looks once more, since the loop also ends on its deadline; the peer's error text goes into
    // the test failure to tell why no port came.
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << "peer gave no port; stderr: " << ReadText(m_dir.Path() / "stderr.txt");
        return 0;
    }
    return std::stoi(ReadText(path));
}

std::string Peer::Output(double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (m_pid > 0 && !m_ended) {
        // The end of the peer is checked before the deadline, so the default of 0 seconds still
        // polls once and returns without sleeping.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string err = ReadText(m_dir.Path() / "stderr.txt");
    if (m_ended && !err.empty())
        std::printf("peer stderr:\n%s\n", err.c_str());
    return ReadText(m_dir.Path() / "stdout.txt");
}

bool Peer::WaitForOutput(const std::string& text, int times) const
{
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
        const std::string out = ReadText(m_dir.Path() / "stdout.txt");
        int found = 0;
        // The search resumes one character after each match, so overlapping matches count: "aa" is
        // found twice in "aaa". It stops as soon as enough are found.
        for (size_t at = out.find(text); at != std::string::npos && found < times; at = out.find(text, at + 1))
            ++found;
        if (found >= times)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool MakeTestCertificate(const std::filesystem::path& folder)
{
    // The key is left without a passphrase (-nodes), so openssl has nothing to prompt for.
    const ChildResult made =
        RunChild("/usr/bin/openssl",
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (folder / "key.pem").string(), "-out",
                  (folder / "cert.pem").string(), "-days", "1", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=IP:127.0.0.1,DNS:localhost"},
                 folder);
    // The exit code means something only for a normal exit, so WIFEXITED is asked before
    // WEXITSTATUS.
    return made.started && WIFEXITED(made.waitStatus) && WEXITSTATUS(made.waitStatus) == 0;
}
