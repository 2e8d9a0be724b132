/*
 * Runs the server end of the sockets: it opens the listening socket, accepts or refuses
 * connections, takes clients through their handshake and hands received data on. A poll enters at
 * kkServer_Process, which goes by the socket kind to the datagram loop or to the stream pass;
 * kkServer_HandleClientData then uses the client's state to choose between login, upgrade and
 * delivery. The client list, its count and the socket table must agree, so a client leaves through
 * kkServer_DropClient. That call destroys the client, so a false result means the caller must not
 * touch the pointer again. Without a successful kkServer_Listen a poll returns at once.
 */
#include "Files/Networking/Network_Server.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Settings.h"
#include "Host/Os/Clock.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Read.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_WebSocketServer.h"
#include "Files/Networking/Network_Winsock.h"
#include "Host/Net/Socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Connections the system may queue between two polls; the number of accepted clients is limited by
// maxClients instead.
constexpr int32_t LISTEN_BACKLOG = 5;
// Bounds one poll's datagram loop, so that a steady flood cannot keep it running; what is left
// waits in the system's buffer.
constexpr uint32_t DATAGRAMS_PER_POLL = 4096;

// These kinds have no connections: the listening socket itself receives the data and no client
// records are made, so polling, listening and dispatch all branch on this.
bool IsDatagramKind(uint32_t kind)
{
    return kind == SOCKET_UDP || kind == SOCKET_STREAM_DGRAM || kind == SOCKET_STREAM_DGRAM2;
}

// The number used in log lines; a debugger client has no slot and shows as -1.
int32_t ClientId(const kkSocket* client)
{
    return client->debuggerLink ? -1 : client->slot;
}

// Takes over a handle that has no kkSocket yet and closes it whether or not the refusal went out,
// so the caller must not use it afterwards.
void Refuse(int handle, const char* address)
{
    DebugConsole.Output("Client Refused: %s\n", address);
    if (host::Send(handle, HANDSHAKE_REFUSAL, HANDSHAKE_REFUSAL_SIZE, 100) < HANDSHAKE_REFUSAL_SIZE)
        DebugConsole.Output("send error\n");
    host::Close(handle);
}

// Accepts one waiting connection; false when none waited.
bool Accept(kkServer* server)
{
    char address[64] = {};
    int peerPort = 0;
    const int handle = kkSocket_Accept(server->listenSocket, address, sizeof(address), &peerPort);
    if (handle < 0)
        return false;
    // A refused connection still counts as taken, hence true: the accept loop goes on to the next
    // one waiting.
    if (server->clientCount >= server->maxClients) {
        Refuse(handle, address);
        return true;
    }
    const bool debugger = server->listenSocket->debuggerLink;
    int32_t slot = -1;
    if (!debugger) {
        // The slot is reserved before the kkSocket is built, so a full table leaves just the bare
        // handle to refuse.
        slot = Socket_AllocSlot();
        if (slot < 0) {
            Refuse(handle, address);
            return true;
        }
    }
    // The new kkSocket owns the handle from here on; its destructor closes it.
    auto* client = new kkSocket(handle, server->kind, true);
    client->server = server;
    // Starts the clock that DropLateHandshakes measures the handshake time-out against.
    client->connectStart = Timing_Time();
    client->debuggerLink = debugger;
    client->slot = slot;
    // The client is known both here and in the server's list. The serverClient mark lets
    // Socket_FreeSlot find and delete it when the server itself is freed.
    if (!debugger) {
        SocketSlot* entry = Socket_Slot(slot);
        entry->serverClient = true;
        entry->socket = client;
    }
    std::snprintf(client->address, sizeof(client->address), "%s", address);
    client->otherPort = static_cast<uint32_t>(peerPort);
    client->port = server->listenSocket->port;
    // The client must be in the list before the greeting is sent, because kkServer_DropClient does
    // nothing for a client it does not find there.
    server->clients.push_back(client);
    ++server->clientCount;
    DebugConsole.Output("Client(%d) Connected: %s\n", ClientId(client), address);
    if (!server->raw && server->kind != SOCKET_WS) {
        client->state = SOCKET_STATE_HANDSHAKE;
        if (kkSocket_Send(client, HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) < HANDSHAKE_GREETING_SIZE) {
            DebugConsole.Output("send error\n");
            // Not announced, since no connect event has been queued yet. The result is still true,
            // as a connection was taken from the queue.
            kkServer_DropClient(server, client, false);
            return true;
        }
    }
    if (debugger)
        client->receiveObject = new IBuffer(static_cast<int32_t>(server->receiveObjectSize), BUFFER_GROW, 1);
    // The kind is tested before raw, so a raw WebSocket server also waits for the upgrade. A
    // greeted client gets no connect event here; HandleLogin queues it once the reply is right.
    if (server->kind == SOCKET_WS) {
        client->state = SOCKET_STATE_UPGRADE;
    } else if (server->raw) {
        client->state = SOCKET_STATE_CONNECTED;
        Network_QueueClientEvent(NETWORK_EVENT_CONNECT, server->slot, slot, client->port, client->otherPort, address);
    }
    return true;
}

// The client's reply to the greeting; false when it is wrong (the client is then dropped).
bool HandleLogin(kkServer* server, kkSocket* client, const uint8_t* data, size_t size)
{
    // The reply is two fixed words followed by its own size. The length test stands first so that
    // no word is read beyond a short block; bytes after the twelfth are not looked at.
    if (size < 12 || Packet_WordAt(data) != HANDSHAKE_REPLY_WORD1 || Packet_WordAt(data + 4) != HANDSHAKE_REPLY_WORD2 ||
        Packet_WordAt(data + 8) != HANDSHAKE_REPLY_SIZE) {
        DebugConsole.Output("ERROR: login failed\n");
        kkServer_DropClient(server, client, false);
        return false;
    }
    uint8_t final[HANDSHAKE_FINAL_SIZE];
    Packet_PutWord(final, HANDSHAKE_FINAL_WORD1);
    Packet_PutWord(final + 4, HANDSHAKE_FINAL_WORD2);
    Packet_PutWord(final + 8, HANDSHAKE_FINAL_SIZE);
    // A WebSocket client gets the same bytes inside a binary frame, without the packet header.
    if (server->kind == SOCKET_WS)
        kkSocket_WriteWebSocket(client, final, HANDSHAKE_FINAL_SIZE, false, false);
    else
        kkSocket_Send(client, final, HANDSHAKE_FINAL_SIZE);
    // From here on kkServer_HandleClientData delivers this client's blocks instead of taking them
    // for a login reply.
    client->state = SOCKET_STATE_CONNECTED;
    if (client->debuggerLink) {
        if (server->debugLink != nullptr)
            server->debugLink->OnLogin(client);
    } else {
        Network_QueueClientEvent(NETWORK_EVENT_CONNECT, server->slot, client->slot, client->port, client->otherPort,
                                 client->address);
    }
    return true;
}

// A debugger packet goes to the debugger with the client's buffer object; a client that does not
// read its replies is dropped.
bool HandleDebugPacket(kkServer* server, kkSocket* client, const uint8_t* block, size_t size)
{
    // A block that is no debugger packet, or that nobody can take, is ignored and the client
    // stays.
    if (server->debugLink == nullptr || client->receiveObject == nullptr || !Packet_IsDebugHeader(block, size))
        return true;
    client->receiveObject->Seek(0, 0);
    server->debugLink->OnPacket(client, client->receiveObject, block, static_cast<int32_t>(size));
    // kkSocket_Send sets this flag when a reply did not go out whole. It is tested after OnPacket
    // has returned, so the client is not deleted while the handler still holds it.
    if (client->sendFailed) {
        DebugConsole.Output("Client(%d) does not read its replies, dropping it\n", ClientId(client));
        kkServer_DropClient(server, client, true);
        return false;
    }
    return true;
}

// Reads one waiting datagram per pass into the server's shared receive area. The sender's address
// and port are written onto the listening socket itself, so they describe just the datagram being
// handled and the next one overwrites them.
void ProcessDatagrams(kkServer* server)
{
    kkSocket* socket = server->listenSocket;
    if (!host::WaitReadable(socket->handle, 0))
        return;
    for (uint32_t count = 0; count < DATAGRAMS_PER_POLL; ++count) {
        const int64_t waiting = host::BytesAvailable(socket->handle);
        if (waiting <= 0)
            break;
        // The spare 32768 bytes save a new resize for each slightly larger amount: 70000 waiting
        // bytes in an area of 65536 grow it to 102768.
        if (static_cast<size_t>(waiting) > server->receiveArea.size())
            server->receiveArea.resize(static_cast<size_t>(waiting) + 32768);
        int port = 0;
        const int64_t got = kkSocket_RecvFrom(socket, server->receiveArea.data(), server->receiveArea.size(),
                                              socket->address, sizeof(socket->address), &port);
        if (got <= 0)
            break;
        socket->port = socket->otherPort = static_cast<uint32_t>(port);
        kkServer_HandleClientData(server, socket, server->receiveArea.data(), static_cast<size_t>(got), 0);
    }
}

void Disconnect(kkServer* server, kkSocket* client)
{
    // Logged before the drop, because the address belongs to the client that the drop destroys.
    DebugConsole.Output("Client(%d) Disconnected: %s\n", ClientId(client), client->address);
    kkServer_DropClient(server, client, true);
}

bool InHandshake(const kkSocket* client)
{
    return client->state == SOCKET_STATE_HANDSHAKE || client->state == SOCKET_STATE_UPGRADE;
}

// Closes the clients that have held a slot too long without finishing their handshake.
void DropLateHandshakes(kkServer* server)
{
    // The setting is in milliseconds and the clock in microseconds, so 10000 ms becomes 10000000.
    // Widening before the multiplication keeps large settings from overflowing 32 bits.
    const int64_t limit = static_cast<int64_t>(g_NetworkSettings.handshakeTimeoutMs) * 1000;
    const int64_t now = Timing_Time();
    // Walks a copy, since dropping a client erases it from server->clients.
    const std::vector<kkSocket*> clients(server->clients);
    for (kkSocket* client : clients)
        if (InHandshake(client) && now - client->connectStart > limit) {
            DebugConsole.Output("Client(%d) did not finish its handshake within %d ms: %s\n", ClientId(client),
                                g_NetworkSettings.handshakeTimeoutMs, client->address);
            kkServer_DropClient(server, client, false);
        }
}

// Reads one client within its share of the packets and bytes; false when it went away or was
// dropped.
bool ReadClient(kkServer* server, kkSocket* client, uint32_t share, size_t byteShare, int64_t deadline, size_t* held)
{
    // Taken before the read, because the client may no longer exist afterwards and its bytes must
    // still come off the total.
    const size_t before = kkSocket_HeldBytes(client);
    const StreamRead read = kkSocket_ReadStream(client, server, share, byteShare, deadline);
    // Dropped means the client is already destroyed and must not be touched; Closed means the
    // connection ended but the client is still here to be disconnected.
    if (read == StreamRead::Dropped) {
        *held -= before;
        return false;
    }
    if (read == StreamRead::Closed) {
        *held -= before;
        Disconnect(server, client);
        return false;
    }
    // Replaces the client's old share of the total by its new one: 1000 held, with this client
    // going from 300 to 500, becomes 1200. When it shrinks, the unsigned difference wraps and the
    // addition wraps it back to the right sum.
    const size_t after = kkSocket_HeldBytes(client);
    *held += after - before;
    // The client whose read took the total past the cap is the one dropped, and its bytes come off
    // at once, so the clients read after it are not blamed for them. A debugger client is exempt.
    if (!client->debuggerLink && *held > g_NetworkSettings.serverHoldCap) {
        DebugConsole.Output("Client(%d) would take the server past %zu bytes held for its clients, dropping it\n",
                            ClientId(client), g_NetworkSettings.serverHoldCap);
        *held -= after;
        kkServer_DropClient(server, client, true);
        return false;
    }
    return true;
}

// One pass over a stream server: find who has work, share out the budgets, read from a rotating
// start, close late handshakes, then accept.
void ProcessStreams(kkServer* server)
{
    std::vector<int> handles;
    // The listening socket sits at index 0, so the client at polled[i] has its flag at readable[i
    // + 1].
    handles.push_back(server->listenSocket->handle);
    // A copy, so that the positions keep matching the flags when clients are dropped during the
    // pass.
    std::vector<kkSocket*> polled(server->clients);
    for (kkSocket* client : polled)
        handles.push_back(client->handle);
    std::unique_ptr<bool[]> readable(new bool[handles.size()]());
    if (host::PollReadable(handles.data(), static_cast<int>(handles.size()), readable.get(), 0) < 0) {
        Network_PrintWinsockError(host::LastError());
        return;
    }
    // Work left over by the last poll's budget is served even when nothing new arrived.
    size_t held = 0;
    uint32_t working = 0;
    for (size_t i = 0; i < polled.size(); ++i) {
        held += kkSocket_HeldBytes(polled[i]);
        readable[i + 1] = readable[i + 1] || kkSocket_HasWaitingWork(polled[i]);
        working += readable[i + 1] ? 1 : 0;
    }
    // Ten working clients get 512 / 10 = 51 packets each; a hundred would get 5 and are raised to
    // the minimum of 16, so the total may then pass the budget. Without work the shares are 0,
    // which also avoids dividing by zero.
    const uint32_t share = working == 0 ? 0 : std::max(SERVER_PACKET_SHARE_MIN, SERVER_PACKET_BUDGET / working);
    const size_t byteShare = working == 0 ? 0 : std::max(SERVER_READ_SHARE_MIN, SERVER_READ_BUDGET / working);
    // The remainder is needed because the number of clients may have changed since the last poll.
    // With first at 3 and four clients the order is 3, 0, 1, 2.
    const size_t first = polled.empty() ? 0 : server->nextFirst % polled.size();
    server->nextFirst = first + 1;
    const int64_t deadline = Timing_Time() + SERVER_POLL_TIME_US;
    for (size_t n = 0; n < polled.size(); ++n) {
        const size_t i = (first + n) % polled.size();
        kkSocket* client = polled[i];
        // Handling one client can drop another that comes later in the copy. The search compares
        // pointers without reading through them, so a deleted client is skipped.
        if (!readable[i + 1] ||
            std::find(server->clients.begin(), server->clients.end(), client) == server->clients.end())
            continue;
        if (Timing_Time() >= deadline) {
            // The clients not reached are read first in the next poll.
            server->nextFirst = first + n;
            break;
        }
        ReadClient(server, client, share, byteShare, deadline, &held);
    }
    DropLateHandshakes(server);
    // Every connection waiting now is taken; the bound only keeps a connect flood from holding
    // the poll.
    if (readable[0])
        for (int32_t i = 0; i < SOCKET_TABLE_SIZE && Accept(server); ++i) {
        }
}
} // namespace

kkServer::kkServer(bool raw) : raw(raw) {}

kkServer::~kkServer()
{
    // Reads through each pointer still in the list. Socket_FreeSlot therefore takes the script
    // clients out before it deletes them and then the server.
    for (kkSocket* client : clients)
        if (client->debuggerLink)
            delete client;
    delete listenSocket;
}

int32_t kkServer_Listen(kkServer* server, int32_t kind, int32_t port, int32_t maxClients, bool debuggerLink)
{
    if (server == nullptr || maxClients < 1)
        return -1;
    server->maxClients = static_cast<uint32_t>(maxClients);
    server->kind = static_cast<uint32_t>(kind);
    if (kind < 0 || kind > static_cast<int32_t>(SOCKET_WSS) || kind == static_cast<int32_t>(SOCKET_BLUETOOTH))
        return -1;
    // An earlier listening socket is closed first, which also gives up its port. When a later step
    // fails, the server is left without one and kkServer_Process does nothing.
    delete server->listenSocket;
    server->listenSocket = nullptr;
    auto* socket = new kkSocket(static_cast<uint32_t>(kind));
    socket->debuggerLink = debuggerLink;
    if (kkSocket_CreateForServer(socket) != 0 || socket->handle < 0) {
        DebugConsole.Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    // The address is reused just when the plain bind has failed.
    if (host::Bind(socket->handle, server->bindAddress, port) != 0) {
        DebugConsole.Output("Error (0x%8x): Can't bind port\n", host::LastError());
        DebugConsole.Output("Setting SO_REUSEADDR and retrying...");
        host::SetReuseAddress(socket->handle);
        if (host::Bind(socket->handle, server->bindAddress, port) != 0) {
            DebugConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", host::LastError());
            DebugConsole.Output("cannot bind port \n");
            delete socket;
            return -1;
        }
    }
    // A datagram socket is not put into listening; it receives the data itself and so gets the
    // buffers that stream clients have of their own.
    if (IsDatagramKind(socket->kind)) {
        socket->receiveObject = new IBuffer(static_cast<int32_t>(server->receiveObjectSize), BUFFER_GROW, 1);
        server->receiveArea.resize(65536);
    } else if (kkSocket_Listen(socket, LISTEN_BACKLOG) != 0) {
        DebugConsole.Output("cannot listen on selected port\n");
        delete socket;
        return -1;
    }
    // Set after the last step that can fail, so the server holds no half-opened socket. The port
    // is asked of the system because port 0 lets it choose one.
    server->listenSocket = socket;
    socket->port = static_cast<uint32_t>(host::LocalPort(socket->handle));
    return 0;
}

int32_t kkServer_GetPort(const kkServer* server)
{
    if (server == nullptr || server->listenSocket == nullptr)
        return -1;
    return static_cast<int32_t>(server->listenSocket->port);
}

void kkServer_Process(kkServer* server)
{
    if (server == nullptr || server->listenSocket == nullptr || server->processing)
        return;
    // Network_ProcessServers already holds this lock when it calls here, so one thread must be
    // able to take it twice.
    SocketLock lock;
    server->processing = true;
    if (IsDatagramKind(server->kind))
        ProcessDatagrams(server);
    else
        ProcessStreams(server);
    server->processing = false;
}

bool kkServer_HandleClientData(kkServer* server, kkSocket* socket, const uint8_t* block, size_t size,
                               int32_t messageType)
{
    // A datagram server has no handshake, so the state is not asked for there.
    if (IsDatagramKind(server->kind) || socket->state == SOCKET_STATE_CONNECTED) {
        if (socket->debuggerLink)
            return HandleDebugPacket(server, socket, block, size);
        kkSocket_Deliver(socket, block, size, messageType);
        return true;
    }
    if (socket->state == SOCKET_STATE_UPGRADE)
        return kkServer_UpgradeWebSocket(server, socket, block, size);
    if (socket->state == SOCKET_STATE_HANDSHAKE)
        return HandleLogin(server, socket, block, size);
    // A block that arrives in another state is ignored, and the client is kept.
    return true;
}

// The count changes just when an entry is erased, which keeps the two in step. The socket is
// neither closed nor freed; that stays with the caller.
bool kkServer_RemoveClient(kkServer* server, kkSocket* socket)
{
    auto at = std::find(server->clients.begin(), server->clients.end(), socket);
    if (at == server->clients.end())
        return false;
    server->clients.erase(at);
    --server->clientCount;
    return true;
}

void kkServer_DropClient(kkServer* server, kkSocket* client, bool announce)
{
    // Makes a second drop of the same client harmless: it is no longer in the list, and the search
    // does not read through the pointer.
    if (!kkServer_RemoveClient(server, client))
        return;
    // Kept before closing, as the state is overwritten below and still decides whether a
    // disconnect is raised.
    const uint32_t state = client->state;
    const bool connected = state == SOCKET_STATE_CONNECTED || state == SOCKET_STATE_UPGRADE;
    kkSocket_Close(client);
    client->state = SOCKET_STATE_CLOSED;
    // The debugger hears of the disconnect while the client object still exists, so this comes
    // before the delete.
    if (client->debuggerLink) {
        if (announce && state == SOCKET_STATE_CONNECTED && server->debugLink != nullptr)
            server->debugLink->OnDisconnect(client);
        delete client;
        return;
    }
    // Copied out because Socket_FreeBySocket deletes the client, and the event below needs these
    // values.
    const uint32_t port = client->port;
    const uint32_t otherPort = client->otherPort;
    char address[64];
    std::snprintf(address, sizeof(address), "%s", client->address);
    const int32_t slot = Socket_FreeBySocket(client);
    // No slot held the client, so nothing has deleted it yet.
    if (slot < 0)
        delete client;
    if (announce && connected)
        Network_QueueClientEvent(NETWORK_EVENT_DISCONNECT, server->slot, slot, port, otherPort, address);
}

void Network_ProcessServers()
{
    SocketLock lock;
    // The end is read again on each pass, since accepting or dropping clients inside a poll can
    // move it.
    for (int32_t id = 0; id < Socket_SlotsEnd(); ++id) {
        SocketSlot* slot = Socket_Slot(id);
        if (slot->inUse && slot->server != nullptr)
            kkServer_Process(slot->server);
    }
}
