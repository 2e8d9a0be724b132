#pragma once
// The network layer's calls to the system's sockets, with the error lines its callers print. All
// addresses are IPv4; handles are non-blocking once connected or bound for a server.

#include <cstddef>
#include <cstdint>

struct kkSocket;

// "Error (NAME): text" of a socket error code, when it is one the table names.
void Network_PrintWinsockError(int code);
// "localhost" is 127.0.0.1, dotted text is used as it stands, other names go to the resolver.
bool Network_ResolveHost(const char* host, uint32_t* address);
// Dotted text of the resolved host into text (16 bytes); false when it does not resolve.
bool Network_ResolveToText(const char* host, char* text);

// A datagram handle for kind 1, a stream handle otherwise; -1 on failure.
int kkSocket_CreateHandle(kkSocket* socket);
// A server's listening handle with its options; 0, or -1.
int32_t kkSocket_CreateForServer(kkSocket* socket);
// Binds to any address at the port, retrying once with SO_REUSEADDR; 0 or -1.
int32_t kkSocket_Bind(kkSocket* socket, int32_t port);
// Sets a bound stream handle listening; 0, or -1 after "Error: Can't listen to socket".
int32_t kkSocket_Listen(kkSocket* socket, int32_t backlog);
// One waiting connection of a listening socket: its handle, with the peer's address text (at most
// addressSize bytes) and port; -1 when none waits, a failure printing its error's text.
int kkSocket_Accept(kkSocket* listening, char* address, size_t addressSize, int* port);
// Bytes read (> 0), 0 when the peer closed, -1 when nothing waits, -2 on failure.
int64_t kkSocket_Recv(kkSocket* socket, void* data, size_t size);
// One datagram, cut to size, with its sender's address text and port; as kkSocket_Recv otherwise.
int64_t kkSocket_RecvFrom(kkSocket* socket, void* data, size_t size, char* address, size_t addressSize, int* port);
// A stream connect to host:port: synchronous up to the connect time-out, or started in the
// background when the non-blocking setting is on. 0, or negative.
int32_t kkSocket_ConnectWrap(kkSocket* socket, const char* host, int32_t port);
// 1 connected, -1 failed, 0 not yet.
int32_t kkSocket_ConnectDone(kkSocket* socket);
int64_t kkSocket_BytesAvailable(kkSocket* socket);
// 0, -2 failure, -3 not all sent, -1 host not resolved (or no broadcast handle).
int32_t kkSocket_SendTo(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size);
int32_t kkSocket_SendBroadcast(kkSocket* socket, int32_t port, const void* data, int32_t size);
// Stores and applies the receive and send time-outs; 0 or -1.
int32_t kkSocket_SetTimeouts(kkSocket* socket, int32_t receiveMs, int32_t sendMs);
// SO_LINGER on with a time-out of 0; 0 or -1.
int32_t kkSocket_AvoidTimeWait(kkSocket* socket);
void kkSocket_Close(kkSocket* socket);
// The peer's address text and port into address and otherPort.
void kkSocket_GetPeerAddress(kkSocket* socket);
