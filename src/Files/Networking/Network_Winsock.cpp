/*
 * Wraps the host socket calls for kkSocket, turning their results into the network layer's return
 * codes and printing errors. A stream client goes through kkSocket_ConnectWrap, and with
 * asyncConnect on, kkSocket_ConnectDone then tells how the connect went; a server socket is
 * created, bound, set listening and then accepted from, in that order. A negative handle means no
 * open socket, which several methods test before calling the host. g_NetworkSettings is shared by
 * all sockets and read at connect time.
 */
#include "Files/Networking/Network_Winsock.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"
#include "Host/Net/Socket.h"
#include "Host/Os/Clock.h"

#include <cstdio>
#include <cstring>

NetworkSettings g_NetworkSettings;

int64_t Network_ConnectTimeoutUs()
{
    // Widened first so that the product is computed in 64 bits; 5000 ms gives 5000000.
    return static_cast<int64_t>(g_NetworkSettings.connectTimeoutMs) * 1000;
}

namespace {
struct ErrorText {
    int code;
    const char* name;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {10004, "WSAEINTR", "interrupted system call"},
    {10009, "WSAEBADF", "bad file number"},
    {10013, "WSAEACCES", "permission denied"},
    {10014, "WSAEFAULT", "bad address"},
    {10022, "WSAEINVAL", "invalid argument"},
    {10024, "WSAEMFILE", "too many open files"},
    {10035, "WSAEWOULDBLOCK", "operation would block"},
    {10036, "WSAEINPROGRESS", "operation now in progress"},
    {10037, "WSAEALREADY", "operation already in progress"},
    {10038, "WSAENOTSOCK", "socket operation on non-socket"},
    {10039, "WSAEDESTADDRREQ", "destination address required"},
    {10040, "WSAEMSGSIZE", "message too long"},
    {10041, "WSAEPROTOTYPE", "protocol wrong type for socket"},
    {10042, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
    {10043, "WSAEPROTONOSUPPORT", "protocol not suppported"},
    {10045, "WSAEOPNOTSUPP", "operation not supported on socket"},
    {10060, "WSAETIMEDOUT", "Connection timed out."},
    {10061, "WSAECONNREFUSED", "Connection refused."},
    {10108, "WSASERVICE_NOT_FOUND", "(Winsock2)"},
};
} // namespace

void Network_PrintWinsockError(int code)
{
    // A code missing from the table prints nothing.
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            DebugConsole.Output("Error (%s): %s\n", entry.name, entry.text);
}

bool Network_ResolveHost(const char* host, uint32_t* address)
{
    if (host == nullptr)
        return false;
    return host::ResolveIPv4(std::strcmp(host, "localhost") == 0 ? "127.0.0.1" : host, address);
}

bool Network_ResolveToText(const char* host, char* text)
{
    uint32_t address = 0;
    if (!Network_ResolveHost(host, &address))
        return false;
    host::FormatIPv4(address, text, 16);
    return true;
}

int kkSocket_CreateHandle(kkSocket* socket)
{
    if (socket->kind == SOCKET_UDP)
        return host::UdpOpen();
    const int handle = host::TcpOpen();
    if (handle >= 0)
        host::SetNonBlocking(handle, true);
    return handle;
}

int32_t kkSocket_CreateForServer(kkSocket* socket)
{
    const uint32_t kind = socket->kind;
    const bool stream = kind == SOCKET_TCP || kind == SOCKET_WS || kind == SOCKET_WSS;
    if (!stream && kind != SOCKET_UDP)
        return -1;
    // An existing handle is kept and only gets its options set again.
    if (socket->handle < 0) {
        socket->handle = stream ? host::TcpOpen() : host::UdpOpen();
        if (socket->handle < 0) {
            DebugConsole.Output("Error: Can't create socket\n");
            return -1;
        }
    }
    // These options belong to stream sockets, so datagram ones skip them. Linger with a zero
    // time-out makes a close reset the connection, here only for a debuggerLink socket.
    if (stream) {
        if (host::SetNoDelay(socket->handle) != 0 || host::SetLinger(socket->handle, socket->debuggerLink, 0) != 0) {
            DebugConsole.Output("Error (0x%08x): Could not set socket option\n", host::LastError());
            return -1;
        }
    }
    // A failure here is only printed; the result comes from setting the time-outs.
    if (host::SetNonBlocking(socket->handle, true) != 0)
        DebugConsole.Output("Error: Can't put socket into ASYNC mode\n");
    return host::SetTimeouts(socket->handle, socket->receiveTimeout, socket->sendTimeout);
}

int32_t kkSocket_Bind(kkSocket* socket, int32_t port)
{
    if (host::Bind(socket->handle, nullptr, port) == 0)
        return 0;
    // Reuse is left off for the first try, so a port still held shows up in the output before the
    // option is applied.
    DebugConsole.Output("Error (0x%8x): Can't bind port\n", host::LastError());
    DebugConsole.Output("Setting SO_REUSEADDR and retrying...");
    host::SetReuseAddress(socket->handle);
    if (host::Bind(socket->handle, nullptr, port) == 0)
        return 0;
    DebugConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", host::LastError());
    return -1;
}

int32_t kkSocket_ConnectWrap(kkSocket* socket, const char* host, int32_t port)
{
    uint32_t address = 0;
    if (!Network_ResolveHost(host, &address))
        return -1;
    host::FormatIPv4(address, socket->address, sizeof(socket->address));
    socket->port = static_cast<uint32_t>(port);
    if (socket->handle < 0)
        socket->handle = host::TcpOpen();
    if (socket->handle < 0)
        return -1;
    host::SetNoDelay(socket->handle);
    if (host::SetLinger(socket->handle, true, 0) != 0)
        DebugConsole.Output("Error (0x%08x): Could not set socket option\n", host::LastError());
    // Must come before ConnectStart, since a connect on a blocking handle holds up the caller
    // until it finishes.
    if (host::SetNonBlocking(socket->handle, true) != 0)
        DebugConsole.Output("ioctlsocket failed with error: %ld\n", static_cast<long>(host::LastError()));
    const int started = host::ConnectStart(socket->handle, address, port);
    if (started < 0) {
        DebugConsole.Output("Error (0x%8x): Could not set socket option\n", host::LastError());
        kkSocket_Close(socket);
        return -1;
    }
    // Tested before started == 1, so even a connect that finished at once is marked pending and
    // confirmed in the same way as a slow one. The 0 returned means started, not connected;
    // connectStart records when the wait began.
    if (g_NetworkSettings.asyncConnect) {
        socket->connectPending = true;
        socket->connectStart = Timing_Time();
        return 0;
    }
    if (started == 1)
        return 0;
    // Back to milliseconds, so 5000000 gives 5000, and capped because the value is passed on as an
    // int.
    const int64_t waitMs = Network_ConnectTimeoutUs() / 1000;
    const int done = host::ConnectWait(socket->handle, static_cast<int>(waitMs > 0x7FFFFFFF ? 0x7FFFFFFF : waitMs));
    if (done == 1)
        return 0;
    // A negative result is a socket error and 0 a time-out. Closing sets the handle to -1, so a
    // retry opens a new one.
    DebugConsole.Output(done < 0 ? "Socket error connecting\n" : "Socket timeout connecting\n");
    kkSocket_Close(socket);
    return -1;
}

int32_t kkSocket_ConnectDone(kkSocket* socket)
{
    // No handle counts as failed, so polling a closed socket ends instead of reporting not yet.
    return socket->handle < 0 ? -1 : host::ConnectDone(socket->handle);
}

int64_t kkSocket_BytesAvailable(kkSocket* socket)
{
    return socket->handle < 0 ? 0 : host::BytesAvailable(socket->handle);
}

namespace {
int32_t SendDatagram(int handle, uint32_t address, int32_t port, const void* data, int32_t size)
{
    char text[16];
    host::FormatIPv4(address, text, sizeof(text));
    const int64_t sent = host::SendTo(handle, text, port, data, static_cast<size_t>(size));
    if (sent < 0) {
        Network_PrintWinsockError(host::LastError());
        return -2;
    }
    // Sending less than asked for is reported apart from a socket error, and without a printed
    // line.
    return sent < size ? -3 : 0;
}
} // namespace

int32_t kkSocket_SendTo(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size)
{
    uint32_t address = 0;
    // The host is resolved on every call, so a name may cost a lookup for each datagram.
    if (!Network_ResolveHost(host, &address))
        return -1;
    return SendDatagram(socket->handle, address, port, data, size);
}

int32_t kkSocket_SendBroadcast(kkSocket* socket, int32_t port, const void* data, int32_t size)
{
    if (socket->broadcastHandle < 0) {
        socket->broadcastHandle = host::UdpOpen();
        if (socket->broadcastHandle < 0)
            return -1;
        host::SetBroadcast(socket->broadcastHandle);
    }
    return SendDatagram(socket->broadcastHandle, 0xFFFFFFFFu, port, data, size);
}

int32_t kkSocket_SetTimeouts(kkSocket* socket, int32_t receiveMs, int32_t sendMs)
{
    // Stored even without a handle, so that kkSocket_CreateForServer can apply them later.
    // Negative values become 0 before the cast, as -1 would turn into 4294967295.
    socket->receiveTimeout = static_cast<uint32_t>(receiveMs < 0 ? 0 : receiveMs);
    socket->sendTimeout = static_cast<uint32_t>(sendMs < 0 ? 0 : sendMs);
    if (socket->handle < 0)
        return 0;
    return host::SetTimeouts(socket->handle, socket->receiveTimeout, socket->sendTimeout);
}

int32_t kkSocket_AvoidTimeWait(kkSocket* socket)
{
    if (socket->handle < 0)
        return -1;
    // Closing then resets the connection instead of leaving it in TIME_WAIT, at the price of
    // losing data not yet sent.
    if (host::SetLinger(socket->handle, true, 0) == 0)
        return 0;
    DebugConsole.Output("Error (0x%08x): Could not set socket option\n", host::LastError());
    return -1;
}

void kkSocket_Close(kkSocket* socket)
{
    host::Close(socket->handle);
    // Marks the socket closed for the checks on a negative handle, and lets a new connect open its
    // own.
    socket->handle = -1;
    // What the old connection left unread does not belong to a next one.
    socket->peerClosed = false;
    socket->packetCarry = ByteArea();
}

void kkSocket_GetPeerAddress(kkSocket* socket)
{
    int port = 0;
    // On failure otherPort keeps its old value.
    if (host::PeerAddress(socket->handle, socket->address, sizeof(socket->address), &port))
        socket->otherPort = static_cast<uint32_t>(port);
}

int32_t kkSocket_Listen(kkSocket* socket, int32_t backlog)
{
    if (host::Listen(socket->handle, backlog) == 0)
        return 0;
    DebugConsole.Output("Error: Can't listen to socket\n");
    return -1;
}

int kkSocket_Accept(kkSocket* listening, char* address, size_t addressSize, int* port)
{
    const int handle = host::TcpAccept(listening->handle, address, addressSize, port);
    // Would-block (10035) is the usual answer of a poll with nobody waiting, not an error.
    if (handle < 0 && host::LastError() != 10035)
        Network_PrintWinsockError(host::LastError());
    return handle;
}

int64_t kkSocket_Recv(kkSocket* socket, void* data, size_t size)
{
    return host::Recv(socket->handle, data, size);
}

int64_t kkSocket_RecvFrom(kkSocket* socket, void* data, size_t size, char* address, size_t addressSize, int* port)
{
    return host::RecvFrom(socket->handle, data, size, address, addressSize, port);
}
