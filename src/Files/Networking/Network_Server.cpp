#include "Files/Networking/Network_Server.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Socket.h"
#include "Host/Net/Socket.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
constexpr int32_t LISTEN_BACKLOG = 5;

uint32_t WordAt(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void PutWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// True when the r bytes (r < 8) could be the start of a header that has not fully arrived.
bool IsHeaderPrefix(const uint8_t* at, size_t r)
{
    uint8_t debug[8];
    uint8_t framed[8];
    PutWord(debug, DEBUG_PACKET_MAGIC);
    PutWord(debug + 4, DEBUG_PACKET_MARK);
    PutWord(framed, PACKET_HEADER_MAGIC);
    PutWord(framed + 4, PACKET_HEADER_SIZE);
    return std::memcmp(at, debug, r) == 0 || std::memcmp(at, framed, r) == 0;
}

// Where the next debugger packet may begin after a run of bytes that belong to none: the next
// occurrence of the magic, or the last three bytes (a magic cut by the read).
size_t ResyncPoint(const uint8_t* data, size_t from, size_t end)
{
    for (size_t at = from + 1; at + 4 <= end; ++at) {
        if (WordAt(data + at) == DEBUG_PACKET_MAGIC)
            return at;
    }
    return end > from + 3 ? end - 3 : end;
}

void DropClient(kkServer* server, kkSocket* client, bool announce)
{
    auto at = std::find(server->clients.begin(), server->clients.end(), client);
    if (at == server->clients.end())
        return;
    server->clients.erase(at);
    --server->clientCount;
    const bool loggedIn = client->state == SOCKET_STATE_CONNECTED;
    client->state = SOCKET_STATE_CLOSED;
    if (announce && loggedIn && client->debuggerLink && server->debugLink != nullptr)
        server->debugLink->OnDisconnect(client);
    delete client;
}

void Accept(kkServer* server)
{
    char address[64] = {};
    int peerPort = 0;
    const int handle = host::TcpAccept(server->listenSocket->handle, address, sizeof(address), &peerPort);
    if (handle < 0)
        return;
    if (server->clientCount >= server->maxClients) {
        DebugConsole.Output("Client Refused: %s\n", address);
        if (host::Send(handle, HANDSHAKE_REFUSAL, HANDSHAKE_REFUSAL_SIZE, 100) < HANDSHAKE_REFUSAL_SIZE)
            DebugConsole.Output("send error\n");
        host::Close(handle);
        return;
    }
    auto* client = new kkSocket(handle, server->kind);
    client->server = server;
    client->debuggerLink = server->debugger;
    std::snprintf(client->address, sizeof(client->address), "%s", address);
    client->otherPort = static_cast<uint32_t>(peerPort);
    client->port = server->listenSocket->port;
    server->clients.push_back(client);
    ++server->clientCount;
    DebugConsole.Output("Client(%d) Connected: %s\n", client->debuggerLink ? -1 : client->slot, address);
    if (server->raw) {
        client->state = SOCKET_STATE_CONNECTED;
    } else {
        client->state = SOCKET_STATE_HANDSHAKE;
        if (kkSocket_Send(client, HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) < HANDSHAKE_GREETING_SIZE) {
            DebugConsole.Output("send error\n");
            DropClient(server, client, false);
            return;
        }
    }
    if (client->debuggerLink)
        client->receiveObject = new IBuffer(static_cast<int32_t>(server->receiveObjectSize), BUFFER_GROW, 1);
}

// The reply to the greeting at the front of the bytes. Returns the bytes it used, 0 when it has
// not fully arrived, -1 when it is wrong (the client is then dropped).
int64_t HandleLogin(kkServer* server, kkSocket* client, const uint8_t* data, size_t r)
{
    if (r < HANDSHAKE_REPLY_SIZE)
        return 0;
    if (WordAt(data) != HANDSHAKE_REPLY_WORD1 || WordAt(data + 4) != HANDSHAKE_REPLY_WORD2 ||
        WordAt(data + 8) != HANDSHAKE_REPLY_SIZE) {
        DebugConsole.Output("ERROR: login failed\n");
        DropClient(server, client, false);
        return -1;
    }
    uint8_t final[HANDSHAKE_FINAL_SIZE];
    PutWord(final, HANDSHAKE_FINAL_WORD1);
    PutWord(final + 4, HANDSHAKE_FINAL_WORD2);
    PutWord(final + 8, HANDSHAKE_FINAL_SIZE);
    kkSocket_Send(client, final, HANDSHAKE_FINAL_SIZE);
    client->state = SOCKET_STATE_CONNECTED;
    if (client->debuggerLink && server->debugLink != nullptr)
        server->debugLink->OnLogin(client);
    return HANDSHAKE_REPLY_SIZE;
}

bool IsDebugHeader(const uint8_t* at)
{
    return WordAt(at) == DEBUG_PACKET_MAGIC && WordAt(at + 4) == DEBUG_PACKET_MARK;
}

bool IsFramedHeader(const uint8_t* at)
{
    return WordAt(at) == PACKET_HEADER_MAGIC && WordAt(at + 4) == PACKET_HEADER_SIZE;
}

// Where the debugger packet that starts at `from` ends: at the next debugger header among the bytes
// that have arrived, else at their end. The header's third word is the editor's own business and
// says nothing about the size.
size_t DebugPacketEnd(const uint8_t* data, size_t from, size_t end)
{
    for (size_t at = from + DEBUG_PACKET_HEADER_SIZE; at + 8 <= end; ++at)
        if (IsDebugHeader(data + at))
            return at;
    return end;
}

// Splits the client's bytes into packets, handing on at most CLIENT_PACKET_BUDGET of them; what is
// left stays in the client's carry for the next poll. Returns false when the client was dropped.
bool SplitPackets(kkServer* server, kkSocket* client, const uint8_t* data, size_t end)
{
    size_t at = 0;
    uint32_t handed = 0;
    while (at < end && handed < CLIENT_PACKET_BUDGET) {
        const size_t r = end - at;
        const uint8_t* p = data + at;
        if (client->state == SOCKET_STATE_HANDSHAKE) {
            const int64_t used = HandleLogin(server, client, p, r);
            if (used < 0)
                return false;
            if (used == 0)
                break;
            at += static_cast<size_t>(used);
            continue;
        }
        const bool debugHeader = client->debuggerLink && r >= 8 && IsDebugHeader(p);
        const bool framedHeader = r >= 8 && IsFramedHeader(p);
        // A header cut by the read waits for the rest of it.
        if ((r < 8 && IsHeaderPrefix(p, r)) || (debugHeader && r < DEBUG_PACKET_HEADER_SIZE) ||
            (framedHeader && r < PACKET_HEADER_SIZE))
            break;
        if (debugHeader) {
            const size_t size = DebugPacketEnd(data, at, end) - at;
            if (client->state == SOCKET_STATE_CONNECTED && server->debugLink != nullptr &&
                client->receiveObject != nullptr) {
                client->receiveObject->Seek(0, 0);
                server->debugLink->OnPacket(client, client->receiveObject, p, static_cast<int32_t>(size));
                ++handed;
                if (client->sendFailed) {
                    DebugConsole.Output("Client(%d) does not read its replies, dropping it\n",
                                        client->debuggerLink ? -1 : client->slot);
                    DropClient(server, client, true);
                    return false;
                }
            }
            at += size;
            continue;
        }
        if (framedHeader) {
            const uint64_t size = uint64_t{PACKET_HEADER_SIZE} + WordAt(p + 8);
            if (size > CLIENT_RECEIVE_CAP) {
                DebugConsole.Output("Client(%d) sent a packet of impossible size %llu, dropping it\n",
                                    client->debuggerLink ? -1 : client->slot, static_cast<unsigned long long>(size));
                DropClient(server, client, true);
                return false;
            }
            if (r < size)
                break;
            at += static_cast<size_t>(size);
            ++handed;
            continue;
        }
        if (!client->debuggerLink) {
            // Unframed data of an ordinary client is one block; no ordinary data path exists here.
            at = end;
            break;
        }
        // Bytes that start no packet: skip to where the next one may begin.
        at = ResyncPoint(data, at, end);
    }
    client->packetCarry.erase(client->packetCarry.begin(),
                              client->packetCarry.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

// Reads what waits on the client, up to the read budget, behind the bytes still carried, and
// hands on the packets. Returns false when the client was dropped.
bool ReadClient(kkServer* server, kkSocket* client)
{
    std::vector<uint8_t>& bytes = client->packetCarry;
    const size_t carried = bytes.size();
    bytes.resize(carried + CLIENT_READ_BUDGET);
    size_t got = 0;
    bool closed = false;
    while (got < CLIENT_READ_BUDGET) {
        const int64_t n = host::Recv(client->handle, bytes.data() + carried + got, CLIENT_READ_BUDGET - got);
        if (n <= 0) {
            closed = n == 0 || n == -2;
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(carried + got);
    if (!bytes.empty() && !SplitPackets(server, client, bytes.data(), bytes.size()))
        return false;
    if (closed) {
        DebugConsole.Output("Client(%d) Disconnected: %s\n", client->debuggerLink ? -1 : client->slot, client->address);
        DropClient(server, client, true);
        return false;
    }
    if (bytes.size() > CLIENT_RECEIVE_CAP) {
        DebugConsole.Output("Client(%d) sends faster than it is served (%zu bytes waiting), dropping it\n",
                            client->debuggerLink ? -1 : client->slot, bytes.size());
        DropClient(server, client, true);
        return false;
    }
    // A burst that has been handled gives its memory back.
    if (bytes.empty())
        bytes.shrink_to_fit();
    return true;
}
} // namespace

kkServer::kkServer(bool raw) : raw(raw) {}

kkServer::~kkServer()
{
    for (kkSocket* client : clients)
        delete client;
    delete listenSocket;
}

int32_t kkServer_Create(kkServer* server, int32_t type, int32_t port, int32_t maxClients, bool debugger)
{
    if (server == nullptr || type != SOCKET_TCP || maxClients < 1)
        return -1;
    server->maxClients = static_cast<uint32_t>(maxClients);
    server->kind = static_cast<uint32_t>(type);
    server->debugger = debugger;
    delete server->listenSocket;
    server->listenSocket = nullptr;
    const int handle = host::TcpListen(server->bindAddress, port, LISTEN_BACKLOG);
    if (handle < 0) {
        DebugConsole.Output("cannot listen on selected port\n");
        return -1;
    }
    server->listenSocket = new kkSocket(SOCKET_TCP);
    server->listenSocket->handle = handle;
    server->listenSocket->debuggerLink = debugger;
    server->listenSocket->port = static_cast<uint32_t>(host::LocalPort(handle));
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
    Socket_Lock();
    server->processing = true;
    std::vector<int> handles;
    handles.push_back(server->listenSocket->handle);
    std::vector<kkSocket*> polled(server->clients);
    for (kkSocket* client : polled)
        handles.push_back(client->handle);
    std::unique_ptr<bool[]> readable(new bool[handles.size()]());
    if (host::PollReadable(handles.data(), static_cast<int>(handles.size()), readable.get(), 0) >= 0) {
        // Packets left over by the last poll's budget are served even when nothing new arrived.
        for (size_t i = 0; i < polled.size(); ++i) {
            kkSocket* client = polled[i];
            if (std::find(server->clients.begin(), server->clients.end(), client) != server->clients.end() &&
                (readable[i + 1] || !client->packetCarry.empty()))
                ReadClient(server, client);
        }
        if (readable[0])
            Accept(server);
    }
    server->processing = false;
    Socket_Unlock();
}
