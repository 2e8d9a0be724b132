#include "Files/Networking/Network_Socket.h"

#include "Files/Buffer/IBuffer.h"
#include "Host/Net/Socket.h"
#include "Platform/Mutex.h"

#include <cstring>

namespace {
// Longest wait for room in the peer's window; a peer that reads makes room much sooner.
constexpr int SEND_WAIT_MS = 250;

kkSocket* g_Sockets[SOCKET_TABLE_SIZE] = {};

Mutex& SocketMutex()
{
    static Mutex mutex("SocketMutex");
    return mutex;
}

void PutWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

kkSocket::kkSocket(uint32_t kind) : kind(kind) {}

kkSocket::kkSocket(int handle, uint32_t kind) : handle(handle), kind(kind) {}

kkSocket::~kkSocket()
{
    delete receiveObject;
    host::Close(handle);
}

int32_t kkSocket_Send(kkSocket* socket, const void* data, int32_t size)
{
    if (socket == nullptr || socket->handle < 0 || data == nullptr || size < 0)
        return -1;
    const int64_t sent = host::Send(socket->handle, data, static_cast<size_t>(size), SEND_WAIT_MS);
    if (sent < size)
        socket->sendFailed = true;
    return static_cast<int32_t>(sent);
}

int32_t kkSocket_WritePacket(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size,
                             bool framed)
{
    if (socket == nullptr || socket->handle < 0 || size < 0 || (data == nullptr && size > 0))
        return -1;
    const size_t header = framed ? PACKET_HEADER_SIZE : 0;
    socket->sendBuffer.resize(header + static_cast<size_t>(size));
    uint8_t* out = socket->sendBuffer.data();
    if (framed) {
        PutWord(out, PACKET_HEADER_MAGIC);
        PutWord(out + 4, PACKET_HEADER_SIZE);
        PutWord(out + 8, static_cast<uint32_t>(size));
    }
    if (size > 0)
        std::memcpy(out + header, data, static_cast<size_t>(size));
    const int64_t sent = host::SendTo(socket->handle, host, port, out, socket->sendBuffer.size());
    return sent < 0 ? -1 : static_cast<int32_t>(sent);
}

int32_t network_create_socket(int32_t type)
{
    if (type != SOCKET_UDP)
        return -1;
    MutexGuard guard(SocketMutex());
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id) {
        if (g_Sockets[id] != nullptr)
            continue;
        const int handle = host::UdpOpen();
        if (handle < 0)
            return -1;
        auto* socket = new kkSocket(handle, SOCKET_UDP);
        socket->slot = id;
        g_Sockets[id] = socket;
        return id;
    }
    return -1;
}

kkSocket* Socket_Get(int32_t id)
{
    if (id < 0 || id >= SOCKET_TABLE_SIZE)
        return nullptr;
    return g_Sockets[id];
}

void Network_DestroySocket(int32_t id)
{
    MutexGuard guard(SocketMutex());
    if (id < 0 || id >= SOCKET_TABLE_SIZE)
        return;
    delete g_Sockets[id];
    g_Sockets[id] = nullptr;
}

void Socket_FreeAll()
{
    for (int32_t id = 0; id < SOCKET_TABLE_SIZE; ++id)
        Network_DestroySocket(id);
}

void Socket_Lock()
{
    SocketMutex().Lock();
}

void Socket_Unlock()
{
    SocketMutex().Unlock();
}
