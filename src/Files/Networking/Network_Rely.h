#pragma once
// Reliable UDP: a small header with a checksum and a packet id in front of each datagram of a
// socket that has it on; packets are kept until the receiver acknowledges them and sent again
// after the resend time; received datagrams that are corrupted or seen before are dropped.
// Acknowledgements are plain datagrams: a duplicate is acknowledged again, so nothing needs to
// acknowledge an acknowledgement and two quiet sockets exchange nothing.

#include <cstddef>
#include <cstdint>

struct kkSocket;

enum RelyType : uint8_t {
    RELY_UNRELIABLE = 0,
    RELY_RELIABLE = 1,
    RELY_ACK = 2,
};
constexpr size_t RELY_HEADER_SIZE = 12;
constexpr size_t RELY_SHORT_HEADER_SIZE = 8;
// The most senders kept at once; the one heard from longest ago makes room for a new one.
constexpr size_t RELY_MAX_PEERS = 1024;

// Sends the payload as one reliable datagram to host:port and keeps it until acknowledged. The
// payload size on success, -4 when no more than the header went out, else the negative send result.
int32_t Rely_Send(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size);
// Checks one received datagram; the payload to deliver (and its size), or null when nothing is.
const uint8_t* Rely_Receive(kkSocket* socket, const uint8_t* datagram, size_t size, const char* address, int32_t port,
                            size_t* payloadSize);
// The timers of the per-frame pass: acknowledgements that are due, then one due resend.
void Rely_Timers();
// Forgets the peers and pending packets of a socket that goes away.
void Rely_ForgetSocket(int32_t slot);
void Rely_FreeAll();
// How many peers and unacknowledged packets are kept.
size_t Rely_PeerCount();
size_t Rely_PendingCount();
