#pragma once
// The session's UDP transport: one non-blocking socket, traffic counters, and the poll list through
// which the back end pumps the transport and its endpoints once per Poll. Datagrams that begin with
// the relay magic go to the relay client, all others to the peer endpoints.

#include "Host/Net/Datagram.h"

#include <cstdint>
#include <memory>
#include <vector>

struct PeerAddress {
    uint32_t address = 0; // network byte order
    uint16_t port = 0;    // host byte order
    bool operator==(const PeerAddress& other) const { return address == other.address && port == other.port; }
};

// Dotted text of an address in network byte order (log lines).
const char* PeerAddress_Text(uint32_t address, char* buffer, int size);

class IPollSink {
public:
    virtual ~IPollSink() = default;
    virtual bool OnLoopPoll() { return true; }
};

class Poll {
public:
    void Register(IPollSink* sink) { _sinks.push_back(sink); }
    bool Pump();

private:
    std::vector<IPollSink*> _sinks;
};

constexpr int UDP_MAX_DATAGRAM = 1200;
constexpr uint8_t RELAY_MAGIC[8] = {'t', 'q', 'x', 'r', 'e', 'l', 'a', 'y'};

class Udp : public IPollSink {
public:
    class Callbacks {
    public:
        virtual ~Callbacks() = default;
        virtual void OnMsg(const PeerAddress& from, const uint8_t* message, int length) = 0;
        virtual void OnRelayMsg(const PeerAddress&, const uint8_t*, int) {}
    };

    void Init(uint16_t port, Poll* poll, Callbacks* callbacks);
    void SendTo(const uint8_t* message, int length, const PeerAddress& to);
    bool OnLoopPoll() override;
    uint16_t BoundPort() const { return _socket.BoundPort(); }

    uint32_t datagrams_sent = 0;
    uint32_t datagrams_received = 0;
    uint32_t bytes_sent = 0;
    uint32_t bytes_received = 0;

private:
    host::Datagram _socket;
    Callbacks* _callbacks = nullptr;
};
