#pragma once
// A listening endpoint with its accepted clients: accept with greeting and refusal, the server half
// of the connect handshake, the per-client dispatch, and the disconnect path with its events. The
// debugger link builds its TCP link to the editor from the same record; its one client reaches the
// debugger through a kkDebugLink and takes no slot of the socket table.

#include <cstddef>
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

// What a debugger client may make the server hold and do. Bytes that have arrived but are not handled
// yet stay at most CLIENT_RECEIVE_CAP; a client that sends faster than it is served, or announces a
// framed packet larger than that, is disconnected. Each poll reads at most CLIENT_READ_BUDGET bytes
// and hands on at most CLIENT_PACKET_BUDGET packets per client, so a flood cannot stall a frame;
// the rest waits for the next poll.
constexpr uint32_t CLIENT_RECEIVE_CAP = 1024u * 1024u;
constexpr uint32_t CLIENT_READ_BUDGET = 256u * 1024u;
constexpr uint32_t CLIENT_PACKET_BUDGET = 32;
// The most clients a server keeps.
constexpr int32_t SERVER_MAX_CLIENTS = 1014;
// The packets a game server hands on, and the bytes it reads, for all its clients together in one
// poll, shared out among the clients with work, each getting at least the share's minimum. (What it
// may hold for them all is the server hold cap of the network settings.)
constexpr uint32_t SERVER_PACKET_BUDGET = 512;
constexpr uint32_t SERVER_PACKET_SHARE_MIN = 16;
constexpr size_t SERVER_READ_BUDGET = 8u * 1024u * 1024u;
constexpr size_t SERVER_READ_SHARE_MIN = 64u * 1024u;
// Microseconds one poll of a server may spend handing on packets: a flood takes a bounded part of
// each frame however slow the machine, and the events it makes a bounded part of the next.
constexpr int64_t SERVER_POLL_TIME_US = 2000;

struct kkServer {
    explicit kkServer(bool raw = false);
    kkServer(const kkServer&) = delete;
    kkServer& operator=(const kkServer&) = delete;
    // Destroys the listening socket and the debugger's client; a script server's clients are
    // freed with their slots (Socket_FreeSlot).
    ~kkServer();

    kkSocket* listenSocket = nullptr;
    std::vector<kkSocket*> clients;
    std::vector<uint8_t> receiveArea; // datagram servers' receive area
    uint32_t receiveObjectSize = 131072;
    int32_t slot = -1;
    bool raw = false;
    uint32_t kind = 0;
    uint32_t maxClients = SERVER_MAX_CLIENTS;
    uint32_t clientCount = 0;
    kkDebugLink* debugLink = nullptr;
    bool processing = false; // a poll is running; a nested one (from a packet handler) does nothing
    size_t nextFirst = 0;    // the client read first in the next poll, so no client always goes last
    // IPv4 address the listening socket binds to; empty for any address.
    char bindAddress[64] = {};
};

// Opens the listening socket of the kind (0 tcp, 1 udp, 6 ws) at the port (0: any free one).
// Returns 0, or negative with "cannot bind port " or "cannot listen on selected port" printed.
int32_t kkServer_Listen(kkServer* server, int32_t kind, int32_t port, int32_t maxClients, bool debuggerLink);
// The port the listening socket is bound to; -1 without one.
int32_t kkServer_GetPort(const kkServer* server);
// One poll without waiting: reads and dispatches within the budgets, drops clients that went away
// and clients that have not finished their handshake within the handshake time-out (before
// accepting, so that a client reconnecting at once is not refused), then accepts every waiting
// connection.
void kkServer_Process(kkServer* server);
// One block a client sent; false when the client was dropped (it no longer exists).
bool kkServer_HandleClientData(kkServer* server, kkSocket* socket, const uint8_t* block, size_t size,
                               int32_t messageType);
// Takes the socket out of the client set; whether it was there.
bool kkServer_RemoveClient(kkServer* server, kkSocket* socket);
// Drops a client: out of the set, closed, its slot freed (a debugger client destroyed). With
// announce, a client that had connected raises its disconnect (event or debugger).
void kkServer_DropClient(kkServer* server, kkSocket* client, bool announce);
// Polls every server of the table (a synchronous connect lets a server of this game accept).
void Network_ProcessServers();
