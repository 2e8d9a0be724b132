#pragma once
// The readers of the socket layer: received bytes split into packets and delivered as buffers and
// data events, or handed to a server's per-client dispatch.

#include <cstddef>
#include <cstdint>

struct kkSocket;
struct kkServer;

enum class StreamRead {
    Nothing, // nothing was waiting
    Read,    // bytes were read and handed on
    Closed,  // the peer closed the connection or it failed
    Dropped, // the dispatch dropped the socket: it no longer exists
};

// Reads what waits on a stream socket (through its WebSocket client for a ws or wss client) and
// hands on its whole packets: to the server's dispatch when server is given, else as data events.
// At most packetBudget packets (0: the socket's own budget) are handed on, and at most byteBudget
// bytes read (0: the socket's own budget; on a ws or wss client, the bytes of the packets handed
// on), per call, and none once the clock (Timing_Time) reaches deadline (0: no deadline); what is
// left waits in the socket (or its WebSocket client), and nothing more is read while it does
// (except on the debugger link), so the peer is held back and every packet arrives in order. A
// peer that closed is reported only once all it sent has been handed on.
StreamRead kkSocket_ReadStream(kkSocket* socket, kkServer* server, uint32_t packetBudget = 0, size_t byteBudget = 0,
                               int64_t deadline = 0);
// Bytes the socket holds that arrived but are not handed on yet.
size_t kkSocket_HeldBytes(const kkSocket* socket);
// The socket holds work for the next read even when nothing new arrives.
bool kkSocket_HasWaitingWork(const kkSocket* socket);
// Reads every waiting datagram of a script's datagram socket and delivers each.
void kkSocket_ReadDatagrams(kkSocket* socket);
// One block as a buffer and a data event; a block that begins with a PacketHeader delivers its
// payload. messageType 0 for none, 1 binary, 2 text.
void kkSocket_Deliver(kkSocket* socket, const uint8_t* block, size_t size, int32_t messageType);
// 2 when exactly n bytes were read into out, 1 when they have not all arrived, 0 when what
// arrived cannot be the expected message.
uint32_t kkSocket_ReadExact(kkSocket* socket, uint8_t* out, size_t n);

// What one socket may make the layer hold and do in one poll.
struct ReadLimits {
    size_t readBudget;  // bytes read per poll
    uint32_t packets;   // packets handed on per poll
    size_t receiveCap;  // bytes that arrived but are not handled yet
    uint32_t maxPacket; // the largest payload a header may announce
};
ReadLimits kkSocket_Limits(const kkSocket* socket);
