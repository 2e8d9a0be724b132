#pragma once
// POSIX sockets for the engine's socket layer: non-blocking TCP listeners and connections, UDP
// datagrams and a zero-wait readiness poll. Handles are plain descriptors; -1 is none.

#include <cstddef>
#include <cstdint>

namespace host {
constexpr int INVALID_SOCKET_HANDLE = -1;

// A non-blocking listening TCP socket bound to the IPv4 address text (null or "" for any) and
// port (0 for an ephemeral one). -1 when the socket cannot be made, bound or set listening.
int TcpListen(const char* address, int port, int backlog);
// The local port a socket is bound to; -1 on failure.
int LocalPort(int handle);
// Accepts one waiting connection as a non-blocking socket; the peer's address text (at most
// addressSize bytes with the NUL) and port are filled in. -1 when nothing waits or on failure.
int TcpAccept(int listenHandle, char* address, size_t addressSize, int* port);
// A non-blocking TCP connection to address:port, waiting up to timeoutMs for it to complete.
int TcpConnect(const char* address, int port, int timeoutMs);
// A UDP socket; -1 on failure.
int UdpOpen();
// Marks each handle readable (data, a waiting connection or a closed peer) without waiting
// longer than timeoutMs; returns the number of readable handles, -1 on failure.
int PollReadable(const int* handles, int count, bool* readable, int timeoutMs);
// Bytes read (> 0), 0 when the peer closed the connection, -1 when nothing waits, -2 on failure.
int64_t Recv(int handle, void* data, size_t size);
// Sends all bytes, waiting for room up to timeoutMs at a time; returns the bytes sent, or -1 when
// nothing could be sent.
int64_t Send(int handle, const void* data, size_t size, int timeoutMs);
// One datagram to the IPv4 address text and port; bytes sent or -1.
int64_t SendTo(int handle, const char* address, int port, const void* data, size_t size);
void Close(int handle);
} // namespace host
