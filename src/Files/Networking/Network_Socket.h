#pragma once
// The socket layer's endpoint record, its raw and framed writers, and the socket table with its
// lock. Only what the debugger link needs is here: stream clients of a server and UDP sockets.

#include <cstdint>
#include <vector>

class IBuffer;
struct kkServer;

// PacketHeader: {u32 0xDEADC0DE, u32 12, u32 payload size} before a framed payload.
constexpr uint32_t PACKET_HEADER_MAGIC = 0xDEADC0DEu;
constexpr uint32_t PACKET_HEADER_SIZE = 12;
// DebugPacketHeader: {u32 0xBE11C0DE, u32 44, u32 whole packet size, ...} of the debugger link.
constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DEu;
constexpr uint32_t DEBUG_PACKET_MARK = 44;

constexpr int32_t SOCKET_TABLE_SIZE = 1024;

enum SocketKind : uint32_t {
    SOCKET_TCP = 0,
    SOCKET_UDP = 1,
};

enum SocketState : uint32_t {
    SOCKET_STATE_NEW = 0,
    SOCKET_STATE_HANDSHAKE = 1, // an accepted client that has not answered the greeting yet
    SOCKET_STATE_CONNECTED = 2,
    SOCKET_STATE_CLOSED = 3,
};

struct kkSocket {
    explicit kkSocket(uint32_t kind);
    kkSocket(int handle, uint32_t kind);
    kkSocket(const kkSocket&) = delete;
    kkSocket& operator=(const kkSocket&) = delete;
    // Closes the handle and frees the buffers.
    ~kkSocket();

    int handle = -1;
    uint32_t kind = SOCKET_TCP;
    uint32_t state = SOCKET_STATE_NEW;
    bool debuggerLink = false;
    IBuffer* receiveObject = nullptr; // debugger clients: the buffer replies are built in
    std::vector<uint8_t> packetCarry; // bytes that arrived but are not handled yet
    bool sendFailed = false;          // a send could not hand over all its bytes: the peer stopped reading
    std::vector<uint8_t> sendBuffer;
    int32_t slot = -1;
    char address[64] = {};
    uint32_t port = 0;
    uint32_t otherPort = 0;
    kkServer* server = nullptr;
};

// Sends the bytes on the connection; returns the count sent or a negative error. A send that cannot
// hand over every byte (the peer does not read) marks the socket, and its server then drops it.
int32_t kkSocket_Send(kkSocket* socket, const void* data, int32_t size);
// One datagram to host:port, behind a PacketHeader when framed; returns the bytes handed over
// (header included) or a negative error.
int32_t kkSocket_WritePacket(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size,
                             bool framed);

// A socket of the kind (1 = UDP) in the lowest free slot of the table; negative on failure.
int32_t network_create_socket(int32_t type);
// The socket of a slot, or null for an id outside the table or a free slot.
kkSocket* Socket_Get(int32_t id);
// Destroys the socket of the slot under the socket lock; nothing for a free slot.
void Network_DestroySocket(int32_t id);
// Destroys every socket of the table (shutdown).
void Socket_FreeAll();
// "SocketMutex", re-entrant for its holder.
void Socket_Lock();
void Socket_Unlock();
