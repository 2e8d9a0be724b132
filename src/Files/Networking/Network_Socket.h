#pragma once
// The socket layer's endpoint record (a script's client socket, a socket a server accepted, or a
// server's listening socket), the socket table of 1024 slots that scripts see as ids, and the
// writers. "SocketMutex" guards all of it and is re-entrant for its holder.

#include "Files/Networking/Network_Packet.h"
#include "Files/Networking/Network_WebSocketFrame.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class IBuffer;
struct kkServer;
struct WebSocketURL;
class WebSocketClient;

constexpr int32_t SOCKET_TABLE_SIZE = 1024;

enum SocketKind : uint32_t {
    SOCKET_TCP = 0,
    SOCKET_UDP = 1,
    SOCKET_BLUETOOTH = 2,
    SOCKET_STREAM = 3,        // a stream that no server may be made of
    SOCKET_STREAM_DGRAM = 4,  // datagram reads over a stream handle
    SOCKET_STREAM_DGRAM2 = 5, // the same
    SOCKET_WS = 6,
    SOCKET_WSS = 7,
};

enum SocketState : uint32_t {
    SOCKET_STATE_NEW = 0,
    SOCKET_STATE_HANDSHAKE = 1, // an accepted client that has not answered the greeting yet
    SOCKET_STATE_CONNECTED = 2,
    SOCKET_STATE_CLOSED = 3,
    SOCKET_STATE_UPGRADE = 4, // an accepted WebSocket client that has not sent its upgrade request
};

// Growing a byte area leaves the new bytes as they are: a read fills them, so memory is touched
// only as bytes arrive.
template <typename T> struct UninitializedAllocator : std::allocator<T> {
    using value_type = T;
    UninitializedAllocator() = default;
    template <typename U> UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using ByteArea = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

bool Socket_IsStreamKind(uint32_t kind);
bool Socket_IsWebSocketKind(uint32_t kind);

// A WebSocket message whose packets are handed on over several reads: frames' current message on
// an accepted client, or the message a ws or wss client's WebSocketClient handed out last. Either
// keeps the bytes until the next message is asked for.
struct OpenMessage {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int32_t type = 0; // 1 binary, 2 text
    size_t at = 0;    // bytes of its packets handed on so far
    bool open = false;
};

struct kkSocket {
    explicit kkSocket(uint32_t kind);
    // Around an accepted handle; withReadBuffer gives it the accepted sockets' 4096-byte read area.
    kkSocket(int handle, uint32_t kind, bool withReadBuffer = false);
    kkSocket(const kkSocket&) = delete;
    kkSocket& operator=(const kkSocket&) = delete;
    // Deletes the WebSocket client and the URL, closes both handles and frees the buffers.
    ~kkSocket();

    int handle = -1;
    int broadcastHandle = -1;
    uint32_t kind = SOCKET_TCP;
    uint32_t state = SOCKET_STATE_NEW;
    bool debuggerLink = false;
    bool connectPending = false;
    bool webSocketConnecting = false;
    bool handshakeWanted = false;
    bool handshakePending = false;
    bool reliable = false;
    uint32_t handshakeStep = 0;
    int64_t handshakeStart = 0;
    int64_t connectStart = 0;
    IBuffer* receiveObject = nullptr; // datagram servers' and debugger clients' buffer object
    std::vector<uint8_t> readBuffer;  // raw receive area; empty for sockets that are not read
    std::vector<uint8_t> sendBuffer;
    ByteArea packetCarry;        // bytes that arrived but are not handled yet
    WebSocketReader frames;      // WebSocket frames of an accepted WebSocket client
    OpenMessage message;         // a WebSocket message still holding packets to hand on
    bool peerClosed = false;     // the peer closed; what it sent before is still being handed on
    bool sendFailed = false;     // a send could not hand over all its bytes: the peer stopped reading
    std::vector<uint8_t> unsent; // bytes a game socket's sends could not hand over yet, oldest first
    size_t unsentAt = 0;         // of those, the bytes already handed over (dropped in one go later)
    int32_t slot = -1;
    char address[64] = {};
    uint32_t port = 0;
    uint32_t otherPort = 0;
    uint32_t receiveTimeout = 120;
    uint32_t sendTimeout = 120;
    WebSocketURL* url = nullptr;
    WebSocketClient* webSocket = nullptr;
    kkServer* server = nullptr;
};

// Sends the bytes on a stream; the count taken or a negative error. A game socket keeps what the
// system cannot take at once and hands it over in later frames, in order, so that a stream never
// carries part of a packet (up to SEND_QUEUE_CAP; past it the send fails). On the debugger link a
// send waits a little for room, and one that cannot hand over every byte marks the socket, which
// its server then drops.
int32_t kkSocket_Send(kkSocket* socket, const void* data, int32_t size);
// Hands over what a game socket kept from earlier sends, as far as the system takes it.
void kkSocket_Flush(kkSocket* socket);
constexpr size_t SEND_QUEUE_CAP = 64u * 1024u * 1024u;
// PacketHeader plus payload in one send on a stream; what the send returned.
int32_t kkSocket_WriteFramed(kkSocket* socket, const void* data, int32_t size);
// One datagram to host:port, behind a PacketHeader when framed; the bytes handed over (header
// included) or a negative result.
int32_t kkSocket_WritePacket(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size,
                             bool framed);
// One WebSocket message (behind a PacketHeader inside it when framed): size on success, -1 on
// failure or on a socket with neither a server nor a WebSocket client.
int32_t kkSocket_WriteWebSocket(kkSocket* socket, const void* data, int32_t size, bool framed, bool text);

// The table. Slots are taken lowest first; -1 when all are in use.
struct SocketSlot {
    bool inUse = false;
    bool serverClient = false;
    kkSocket* socket = nullptr;
    kkServer* server = nullptr;
};
SocketSlot* Socket_Slot(int32_t id);
int32_t Socket_AllocSlot();
// One past the highest slot in use (0 when none is): a pass over the slots in use stops there.
int32_t Socket_SlotsEnd();
// The socket of a slot, or null for an id outside the table, a free slot or a server's slot.
kkSocket* Socket_Get(int32_t id);
// The socket a function works on: the slot's socket, or a server's listening socket.
kkSocket* Socket_GetAny(int32_t id);
// Frees one slot with its socket or server (and a server's clients); no events.
void Socket_FreeSlot(int32_t index);
// Frees the slot that holds the socket; its index, or -1 when no slot holds it.
int32_t Socket_FreeBySocket(kkSocket* socket);
// Frees every slot (shutdown).
void Socket_FreeAll();
// "SocketMutex".
void Socket_Lock();
void Socket_Unlock();
class SocketLock {
public:
    SocketLock() { Socket_Lock(); }
    ~SocketLock() { Socket_Unlock(); }
    SocketLock(const SocketLock&) = delete;
    SocketLock& operator=(const SocketLock&) = delete;
};

// A socket of the kind (1 = UDP) in the lowest free slot, as "network_create_socket" makes it,
// for the debugger link's ping socket; negative on failure.
int32_t network_create_socket(int32_t type);
