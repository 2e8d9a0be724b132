/*
 * Keeps the table of socket slots and does the sending for sockets. Sends end in kkSocket_Send, or
 * in kkSocket_SendTo for datagrams, after the writers have put header and payload together. What a
 * stream peer has no room for goes into the socket's unsent queue, and kkSocket_Flush moves it out
 * later in order. A slot refers to a socket or a server and owns it, so freeing the slot deletes
 * that object and, for a server, its clients too. Changes to the table are made under the socket
 * lock.
 */
#include "Files/Networking/Network_Socket.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Networking/Network_Dump.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_WebSocketClient.h"
#include "Files/Networking/Network_Winsock.h"
#include "Host/Net/Socket.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <cstring>

namespace {
// Longest wait for room in the peer's window; a peer that reads makes room much sooner.
constexpr int SEND_WAIT_MS = 250;
// Accepted clients start with this small buffer; a socket from network_create_socket gets 65536
// bytes.
constexpr size_t ACCEPTED_READ_BUFFER = 4096;

SocketSlot g_SocketTable[SOCKET_TABLE_SIZE];
// One past the highest slot in use, so that the frame's pass over the sockets costs nothing in a
// game that has none.
int32_t g_SlotsEnd = 0;

// With slots 0, 2 and 5 in use the end is 6; once 5 is freed it falls to 3, past the gap at 3 and
// 4.
void ShrinkSlotsEnd()
{
    while (g_SlotsEnd > 0 && !g_SocketTable[g_SlotsEnd - 1].inUse)
        --g_SlotsEnd;
}

// Built on first use, so the lock also works for code that runs before this file's globals are set
// up.
Mutex& SocketMutex()
{
    static Mutex mutex("SocketMutex");
    return mutex;
}
} // namespace

bool Socket_IsStreamKind(uint32_t kind)
{
    return kind == SOCKET_TCP || kind == SOCKET_STREAM || kind == SOCKET_WS || kind == SOCKET_WSS;
}

bool Socket_IsWebSocketKind(uint32_t kind)
{
    return kind == SOCKET_WS || kind == SOCKET_WSS;
}

kkSocket::kkSocket(uint32_t kind) : kind(kind) {}

// Takes over the handle: the destructor closes it.
kkSocket::kkSocket(int handle, uint32_t kind, bool withReadBuffer) : handle(handle), kind(kind)
{
    if (withReadBuffer)
        readBuffer.resize(ACCEPTED_READ_BUFFER);
}

kkSocket::~kkSocket()
{
    WebSocketClient_Release(webSocket);
    delete receiveObject;
    host::Close(handle);
    host::Close(broadcastHandle);
    delete url;
}

// For sockets other than the debugger's, the payload size as result means accepted, not sent: of
// 1000 bytes, 600 may go out now and 400 wait in the queue. The debugger link has no queue; it
// waits up to SEND_WAIT_MS and marks the socket when the data did not go whole.
int32_t kkSocket_Send(kkSocket* socket, const void* data, int32_t size)
{
    if (socket == nullptr || socket->handle < 0 || (data == nullptr && size > 0) || size < 0)
        return -1;
    if (socket->debuggerLink) {
        const int64_t sent = host::Send(socket->handle, data, static_cast<size_t>(size), SEND_WAIT_MS);
        if (sent < size)
            socket->sendFailed = true;
        return static_cast<int32_t>(sent);
    }
    // Older bytes go first. If some remain, the new data is queued behind them without a send, or
    // the stream would get out of order.
    kkSocket_Flush(socket);
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t sent = 0;
    if (socket->unsent.empty()) {
        sent = host::Send(socket->handle, bytes, static_cast<size_t>(size), 0);
        // 10035 is Winsock's would-block code: the send buffer is full, which is no failure, so
        // the data is queued.
        if (sent < 0 && host::LastError() != 10035)
            return -1;
        if (sent < 0)
            sent = 0;
    }
    const size_t rest = static_cast<size_t>(size - sent);
    if (rest == 0)
        return size;
    // The bytes before unsentAt have already gone out and do not count against the cap. Past the
    // cap the rest is not queued and the socket is marked failed.
    if (socket->unsent.size() - socket->unsentAt + rest > SEND_QUEUE_CAP) {
        socket->sendFailed = true;
        return sent > 0 ? static_cast<int32_t>(sent) : -1;
    }
    socket->unsent.insert(socket->unsent.end(), bytes + sent, bytes + size);
    return size;
}

void kkSocket_Flush(kkSocket* socket)
{
    if (socket->unsent.empty() || socket->handle < 0)
        return;
    std::vector<uint8_t>& unsent = socket->unsent;
    const int64_t sent =
        host::Send(socket->handle, unsent.data() + socket->unsentAt, unsent.size() - socket->unsentAt, 0);
    if (sent > 0)
        socket->unsentAt += static_cast<size_t>(sent);
    // With 1000 bytes queued, 400 sent just move unsentAt; at 600 the front is erased and the
    // remaining 400 move down. An emptied queue gives its memory back.
    if (socket->unsentAt == unsent.size()) {
        unsent.clear();
        unsent.shrink_to_fit();
        socket->unsentAt = 0;
    } else if (socket->unsentAt >= unsent.size() / 2) {
        // Dropping what went out only once it is half the queue keeps a slow peer's many small
        // hand-overs from moving the whole queue each time.
        unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(socket->unsentAt));
        socket->unsentAt = 0;
    }
}

int32_t kkSocket_WriteFramed(kkSocket* socket, const void* data, int32_t size)
{
    if (socket == nullptr || size < 0 || (data == nullptr && size > 0))
        return -1;
    if (g_NetworkDebug) {
        DebugConsole.Output("WRI : ");
        kkSocket_HexDump(static_cast<const uint8_t*>(data), size);
    }
    // Header and payload go out in one send. The data must not point into sendBuffer itself, as
    // the resize may move it.
    socket->sendBuffer.resize(PACKET_HEADER_SIZE + static_cast<size_t>(size));
    Packet_WriteHeader(socket->sendBuffer.data(), static_cast<uint32_t>(size));
    if (size > 0)
        std::memcpy(socket->sendBuffer.data() + PACKET_HEADER_SIZE, data, static_cast<size_t>(size));
    return kkSocket_Send(socket, socket->sendBuffer.data(), static_cast<int32_t>(socket->sendBuffer.size()));
}

int32_t kkSocket_WritePacket(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size,
                             bool framed)
{
    if (socket == nullptr || socket->handle < 0 || size < 0 || (data == nullptr && size > 0))
        return -1;
    const size_t header = framed ? PACKET_HEADER_SIZE : 0;
    // Both parts share one buffer because each kkSocket_SendTo makes a datagram of its own; the
    // result counts the header too.
    socket->sendBuffer.resize(header + static_cast<size_t>(size));
    uint8_t* out = socket->sendBuffer.data();
    if (framed)
        Packet_WriteHeader(out, static_cast<uint32_t>(size));
    if (size > 0)
        std::memcpy(out + header, data, static_cast<size_t>(size));
    const int32_t total = static_cast<int32_t>(socket->sendBuffer.size());
    const int32_t result = kkSocket_SendTo(socket, host, port, out, total);
    return result < 0 ? result : total;
}

int32_t kkSocket_WriteWebSocket(kkSocket* socket, const void* data, int32_t size, bool framed, bool text)
{
    if (socket == nullptr || size < 0 || (data == nullptr && size > 0))
        return -1;
    std::vector<uint8_t> block;
    const void* payload = data;
    size_t payloadSize = static_cast<size_t>(size);
    // The packet header becomes part of the WebSocket payload, inside the frame.
    if (framed) {
        block.resize(PACKET_HEADER_SIZE + payloadSize);
        Packet_WriteHeader(block.data(), static_cast<uint32_t>(size));
        if (size > 0)
            std::memcpy(block.data() + PACKET_HEADER_SIZE, data, payloadSize);
        payload = block.data();
        payloadSize = block.size();
    }
    // A server's client gets its frame written here, while a connecting socket hands the payload
    // to its webSocket. Success gives the caller's size, without header or frame.
    if (socket->server != nullptr) {
        socket->sendBuffer.clear();
        WebSocketFrame_Write(socket->sendBuffer, text ? WS_TEXT : WS_BINARY, payload, payloadSize, false);
        const int32_t frameSize = static_cast<int32_t>(socket->sendBuffer.size());
        return kkSocket_Send(socket, socket->sendBuffer.data(), frameSize) == frameSize ? size : -1;
    }
    if (socket->webSocket != nullptr)
        return socket->webSocket->Send(payload, payloadSize, text) ? size : -1;
    return -1;
}

// Checks just the range: the slot returned may be free, so callers look at inUse.
SocketSlot* Socket_Slot(int32_t id)
{
    if (id < 0 || id >= SOCKET_TABLE_SIZE)
        return nullptr;
    return &g_SocketTable[id];
}

int32_t Socket_AllocSlot()
{
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        SocketSlot& slot = g_SocketTable[id];
        if (!slot.inUse) {
            // Clears what an earlier owner left. The slot is in use from here with no socket or
            // server, until the caller fills it in.
            slot = SocketSlot{};
            slot.inUse = true;
            g_SlotsEnd = std::max(g_SlotsEnd, id + 1);
            return id;
        }
    }
    return -1;
}

int32_t Socket_SlotsEnd()
{
    return g_SlotsEnd;
}

kkSocket* Socket_Get(int32_t id)
{
    SocketSlot* slot = Socket_Slot(id);
    return slot != nullptr && slot->inUse ? slot->socket : nullptr;
}

// For a server's slot this gives the listening socket, which is null before a successful listen.
kkSocket* Socket_GetAny(int32_t id)
{
    SocketSlot* slot = Socket_Slot(id);
    if (slot == nullptr || !slot->inUse)
        return nullptr;
    if (slot->socket != nullptr)
        return slot->socket;
    return slot->server != nullptr ? slot->server->listenSocket : nullptr;
}

void Socket_FreeSlot(int32_t index)
{
    if (index < 0 || index >= SOCKET_TABLE_SIZE) {
        DebugConsole.Output("FreeSocket: Specified socket %d invalid\n", index);
        return;
    }
    SocketLock lock;
    SocketSlot& slot = g_SocketTable[index];
    if (!slot.inUse)
        return;
    // Cleared first, so that the scans below skip this slot and a nested call for it returns at
    // once.
    slot.inUse = false;
    slot.serverClient = false;
    if (kkServer* server = slot.server; server != nullptr) {
        // Being in this server's list is what tells its clients from those of other servers. They
        // are deleted here, before the server, whose destructor reads through the pointers left in
        // its list.
        for (SocketSlot& other : g_SocketTable) {
            if (other.inUse && other.serverClient && other.socket != nullptr &&
                kkServer_RemoveClient(server, other.socket)) {
                Rely_ForgetSocket(static_cast<int32_t>(&other - g_SocketTable));
                delete other.socket;
                other = SocketSlot{};
            }
        }
        delete server;
    }
    if (kkSocket* socket = slot.socket; socket != nullptr) {
        // The socket may be a client of some server; its pointer must leave that list before the
        // object is deleted.
        for (SocketSlot& other : g_SocketTable)
            if (other.inUse && other.server != nullptr)
                kkServer_RemoveClient(other.server, socket);
        kkSocket_Close(socket);
        socket->state = SOCKET_STATE_CLOSED;
        delete socket;
    }
    Rely_ForgetSocket(index);
    slot = SocketSlot{};
    // Comes after the clearing, and also covers the client slots emptied above.
    ShrinkSlotsEnd();
}

// The id returned is already free again and serves just to name the slot. A debugger client has
// none and gives -1.
int32_t Socket_FreeBySocket(kkSocket* socket)
{
    SocketLock lock;
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        if (g_SocketTable[id].inUse && g_SocketTable[id].socket == socket) {
            Socket_FreeSlot(id);
            return id;
        }
    }
    return -1;
}

void Socket_FreeAll()
{
    {
        SocketLock lock;
        // Freeing a server also empties its clients' slots, so each slot is tested when its turn
        // comes.
        for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id)
            if (g_SocketTable[id].inUse)
                Socket_FreeSlot(id);
    }
    // The inner block has ended, so the lock taken there is released before these two calls.
    Rely_FreeAll();
    WebSocketClient_DropClosing();
}

void Socket_Lock()
{
    SocketMutex().Lock();
}

void Socket_Unlock()
{
    SocketMutex().Unlock();
}

int32_t network_create_socket(int32_t type)
{
    SocketLock lock;
    const int32_t id = Socket_AllocSlot();
    if (id < 0)
        return -1;
    auto* socket = new kkSocket(static_cast<uint32_t>(type));
    socket->slot = id;
    socket->readBuffer.resize(65536);
    // The datagram kinds get their system handle at once; for other kinds none is made here.
    if (type == SOCKET_UDP || type == SOCKET_STREAM_DGRAM || type == SOCKET_STREAM_DGRAM2)
        socket->handle = kkSocket_CreateHandle(socket);
    g_SocketTable[id].socket = socket;
    return id;
}
