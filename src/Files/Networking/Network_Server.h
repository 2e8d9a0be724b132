#pragma once
// A listening TCP endpoint with its accepted clients: accept with greeting and refusal, the
// server half of the connect handshake, and the splitting of each client's byte stream into
// packets. Clients of a debugger server hand their packets to the server's debug link.

#include <cstdint>
#include <vector>

class IBuffer;
struct kkSocket;

// What a debugger server tells the debugger about its one client.
class kkDebugLink {
public:
    virtual ~kkDebugLink() = default;
    // The client passed the login handshake.
    virtual void OnLogin(kkSocket* client) = 0;
    // One whole debugger packet; replyBuffer (the client's buffer object) is at position 0.
    virtual void OnPacket(kkSocket* client, IBuffer* replyBuffer, const uint8_t* data, int32_t size) = 0;
    // A client that had logged in went away.
    virtual void OnDisconnect(kkSocket* client) = 0;
};

// What one client may make the server hold and do. Bytes that have arrived but are not handled yet
// stay at most CLIENT_RECEIVE_CAP; a client that sends faster than it is served, or announces a
// framed packet larger than that, is disconnected. Each poll reads at most CLIENT_READ_BUDGET bytes
// and hands on at most CLIENT_PACKET_BUDGET packets per client, so a flood cannot stall a frame;
// the rest waits for the next poll. Debugger packets carry no size: one runs up to the next
// debugger header or to the end of what has arrived.
constexpr uint32_t CLIENT_RECEIVE_CAP = 1024u * 1024u;
constexpr uint32_t CLIENT_READ_BUDGET = 256u * 1024u;
constexpr uint32_t CLIENT_PACKET_BUDGET = 32;
// Magic, 44, a word the editor keeps for itself, and the command.
constexpr uint32_t DEBUG_PACKET_HEADER_SIZE = 16;

struct kkServer {
    explicit kkServer(bool raw = false);
    kkServer(const kkServer&) = delete;
    kkServer& operator=(const kkServer&) = delete;
    // Closes the listening socket and every client.
    ~kkServer();

    kkSocket* listenSocket = nullptr;
    std::vector<kkSocket*> clients;
    uint32_t receiveObjectSize = 131072;
    bool raw = false;
    uint32_t kind = 0;
    uint32_t maxClients = 1014;
    uint32_t clientCount = 0;
    bool debugger = false;
    kkDebugLink* debugLink = nullptr;
    bool processing = false; // a poll is running; a nested one (from a packet handler) does nothing
    // IPv4 address the listening socket binds to; empty for any address.
    char bindAddress[64] = {};
};

// Opens the listening socket: type 0 (TCP) only. Returns 0 on success, negative on failure
// ("cannot listen on selected port" on the debug console).
int32_t kkServer_Create(kkServer* server, int32_t type, int32_t port, int32_t maxClients, bool debugger);
// The port the listening socket is bound to; -1 without one.
int32_t kkServer_GetPort(const kkServer* server);
// One poll without waiting: reads and dispatches within the budgets, drops clients that went away
// (before accepting, so that a client reconnecting at once is not refused), then accepts.
void kkServer_Process(kkServer* server);
