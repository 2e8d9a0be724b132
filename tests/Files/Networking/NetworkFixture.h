#pragma once
// What the socket tests share: a loaded game whose instance logs every Networking event (with the
// text of its buffer as "text"), a pump that runs the network pass and the asynchronous pass until
// a condition holds or time runs out, and python3 peers on loopback.

#include "support/ChildProcess.h"
#include "support/InstanceGame.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using EventValues = std::map<std::string, std::string>;

// A python3 peer of tests/Files/Networking/peers/net_peer.py, killed when it goes out of scope.
class Peer {
public:
    Peer(const std::string& mode, const std::vector<std::string>& args = {});
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    // The port the peer listens on (0 when it did not say within 10 seconds).
    int Port();
    // Waits up to seconds for the peer to end; its standard output so far.
    std::string Output(double seconds = 0);
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

private:
    TempDir m_dir{"zv_net_peer"};
    pid_t m_pid = -1;
    bool m_ended = false;
};

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the network and asynchronous passes until done() holds or seconds pass.
    bool Pump(const std::function<bool()>& done, double seconds = 10.0);
    // Networking events delivered so far, in order.
    std::vector<EventValues> Events() const;
    // Those of the type.
    std::vector<EventValues> EventsOfType(int type) const;
    size_t CountOfType(int type) const { return EventsOfType(type).size(); }
    // The debug console lines written while the test ran.
    bool ConsoleHas(const std::string& text) const;
    // A data event whose buffer held the text arrived.
    bool HasData(const std::string& text) const;

    std::unique_ptr<InstanceGame> m_game;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_console;
};

// A fresh buffer holding the text; its id.
int32_t TextBuffer(const std::string& text);
// Quoted, as the event log writes texts.
std::string Quoted(const std::string& text);
