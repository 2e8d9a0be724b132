#pragma once
// What the socket tests share: a loaded game whose instance logs every Networking event (with the
// text of its buffer as "text"), a pump that runs the network pass and the asynchronous pass until
// a condition holds or time runs out.

#include "support/InstanceGame.h"
#include "support/NetPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using EventValues = std::map<std::string, std::string>;

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the network and asynchronous passes until done() holds or seconds pass.
    bool Pump(const std::function<bool()>& done, double seconds = 60.0);
    // Networking events delivered so far, in order.
    std::vector<EventValues> Events() const;
    // Those of the type.
    std::vector<EventValues> EventsOfType(int type) const;
    // Counted in place: a flood test asks after every poll, over tens of thousands of events.
    size_t CountOfType(int type) const;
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
