#pragma once
// A loopback port that a test hands to a program it starts (a game that listens there, or a peer):
// free for TCP and UDP when taken, below the system's range of ports for outgoing connections (so
// no connection takes it meanwhile), and held through a lock file that every test process honours,
// so that suites running side by side never take the same one. It is let go with the object (or
// with the process).

class ReservedPort {
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    // 0 when no port could be reserved.
    int Number() const { return m_port; }

private:
    int m_port = 0;
    int m_lock = -1;
};
