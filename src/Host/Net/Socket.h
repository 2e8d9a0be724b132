#pragma once
// POSIX sockets for the engine's socket layer: non-blocking TCP listeners and connections, UDP
// datagrams and a zero-wait readiness poll (poll(), so descriptors above 1024 work). Handles are
// plain descriptors; -1 is none. Every failing call leaves its error as a Winsock-style code
// (LastError), so the socket layer prints the error texts its callers know.

#include <cstddef>
#include <cstdint>

namespace host {
constexpr int INVALID_SOCKET_HANDLE = -1;

// The error of the calling thread's last failed socket call, as a Winsock code (10035 would
// block, 10061 refused...); errno values without a Winsock twin pass through unchanged.
int LastError();
// The Winsock code of an errno value.
int ErrorCodeOf(int errnoValue);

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
// A TCP socket, blocking until SetNonBlocking; -1 on failure.
int TcpOpen();

// Socket options; each returns 0 or -1.
int SetNonBlocking(int handle, bool on);
int SetNoDelay(int handle);
int SetLinger(int handle, bool on, int seconds);
int SetReuseAddress(int handle);
int SetBroadcast(int handle);
// Receive and send time-outs in milliseconds (0: none); normalised into whole seconds and
// microseconds below a million.
int SetTimeouts(int handle, uint32_t receiveMs, uint32_t sendMs);
// Binds to the IPv4 address text (null or "" for any) and port.
int Bind(int handle, const char* address, int port);
int Listen(int handle, int backlog);

// Starts a connect to the IPv4 address (network byte order) and port on a non-blocking handle:
// 1 connected, 0 under way, -1 failed.
int ConnectStart(int handle, uint32_t address, int port);
// The outcome of a connect under way, without waiting: 1 connected, -1 failed, 0 not yet.
int ConnectDone(int handle);
// Waits up to timeoutMs for a connect under way: 1 connected, -1 failed, 0 timed out.
int ConnectWait(int handle, int timeoutMs);

// Marks each handle readable (data, a waiting connection or a closed peer) without waiting
// longer than timeoutMs; returns the number of readable handles, -1 on failure.
int PollReadable(const int* handles, int count, bool* readable, int timeoutMs);
// True when the handle has bytes, a waiting connection or a closed peer within timeoutMs.
bool WaitReadable(int handle, int timeoutMs);
// Bytes waiting to be read (the size of the next datagram on a UDP socket); 0 when none or on failure.
int64_t BytesAvailable(int handle);
// Bytes read (> 0), 0 when the peer closed the connection, -1 when nothing waits, -2 on failure.
int64_t Recv(int handle, void* data, size_t size);
// One datagram: bytes read (the datagram is cut to size), -1 when nothing waits, -2 on failure;
// the sender's dotted address and port are filled in.
int64_t RecvFrom(int handle, void* data, size_t size, char* address, size_t addressSize, int* port);
// Sends all bytes, waiting for room up to timeoutMs at a time; returns the bytes sent, or -1 when
// nothing could be sent.
int64_t Send(int handle, const void* data, size_t size, int timeoutMs);
// One datagram to the IPv4 address text and port; bytes sent or -1.
int64_t SendTo(int handle, const char* address, int port, const void* data, size_t size);
// The peer's dotted address and port of a connected socket; false on failure.
bool PeerAddress(int handle, char* address, size_t addressSize, int* port);
void Close(int handle);

// The first IPv4 address of a host name or dotted text (network byte order); false when the name
// does not resolve, with the resolver's error as LastError.
bool ResolveIPv4(const char* host, uint32_t* address);
// Dotted text of an IPv4 address in network byte order; at least 16 bytes of room.
void FormatIPv4(uint32_t address, char* text, size_t size);
} // namespace host
