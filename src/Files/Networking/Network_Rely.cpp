/*
 * Adds acknowledgement and resending to datagram sockets, using two lists shared by every slot.
 * Rely_Send seals a payload with an id and checksum, writes it and keeps a copy in g_Pending until
 * Rely_Receive sees the matching acknowledgement. In the other direction, Rely_Receive checks each
 * datagram, records the ids of reliable ones per peer and returns the payload unless the id is a
 * repeat. Rely_Timers has to run regularly, since it sends gathered acknowledgements and repeats
 * unanswered packets. Entries refer to their socket by slot number, so Rely_ForgetSocket must run
 * when a slot is given up.
 */
#include "Files/Networking/Network_Rely.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Packet.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"
#include "Host/Os/Clock.h"
#include "Platform/CRC32.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {
constexpr int RING_SIZE = 255;

// One remote sender as seen from one local slot. The ids from head up to tail still await
// acknowledgement; older entries stay in the ring so that repeats can be recognised.
struct RelyPeer {
    std::string address;
    int32_t port = 0;
    int32_t socket = -1;
    uint32_t ids[RING_SIZE] = {};
    uint8_t head = 0;
    uint8_t tail = 0;
    int64_t lastAck = 0;
    int64_t lastHeard = 0;
};

// The sealed datagram is kept whole, so a resend carries the same id and the receiver can tell it
// is a repeat.
struct RelyPending {
    uint32_t id = 0;
    std::vector<uint8_t> datagram;
    std::string address; // dotted text of the destination
    int32_t port = 0;
    int32_t socket = -1;
    int64_t sent = 0;
};

std::list<RelyPeer> g_Peers;
// Ordered by sent time, oldest first, because new and resent packets both go to the back.
// Rely_Timers relies on this to look only at the front.
std::list<RelyPending> g_Pending;
// Starts at 1 because 0 marks an unused ring entry.
uint32_t g_NextId = 1;

float Seconds(int64_t microseconds)
{
    return static_cast<float>(microseconds) / 1000000.0f;
}

// The payload must already be in place: the checksum covers everything after its own four bytes,
// so it is written last.
void Seal(std::vector<uint8_t>& datagram, uint8_t type, uint32_t id)
{
    std::memset(datagram.data(), 0, RELY_HEADER_SIZE);
    datagram[4] = type;
    Packet_PutWord(datagram.data() + 8, id);
    Packet_PutWord(datagram.data(), CRC32_Buffer(datagram.data() + 4, static_cast<int32_t>(datagram.size() - 4)));
}

// With head 250 and tail 5 this gives 5 + 255 - 250 = 10. Equal indexes mean empty, so the ring
// may hold at most 254 unacknowledged ids.
int Unacknowledged(const RelyPeer& peer)
{
    return peer.tail >= peer.head ? peer.tail - peer.head : peer.tail + RING_SIZE - peer.head;
}

int32_t SendOn(int32_t slot, const std::string& address, int32_t port, const std::vector<uint8_t>& datagram)
{
    kkSocket* socket = Socket_Get(slot);
    if (socket == nullptr)
        return -1;
    return kkSocket_WritePacket(socket, address.c_str(), port, datagram.data(), static_cast<int32_t>(datagram.size()),
                                false);
}

void SendAcks(RelyPeer& peer)
{
    const int n = Unacknowledged(peer);
    if (n == 0)
        return;
    std::vector<uint8_t> datagram(RELY_HEADER_SIZE + 4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        Packet_PutWord(datagram.data() + RELY_HEADER_SIZE + 4 * i, peer.ids[(peer.head + i) % RING_SIZE]);
    Seal(datagram, RELY_ACK, g_NextId++);
    SendOn(peer.socket, peer.address, peer.port, datagram);
    // Cleared whether or not the write succeeded. A lost acknowledgement is not resent; the sender
    // repeats its packet and RecordReceived queues the id again.
    peer.head = peer.tail;
    peer.lastAck = Timing_Time();
}

RelyPeer* FindPeer(int32_t slot, const char* address, int32_t port)
{
    for (RelyPeer& peer : g_Peers)
        if (peer.socket == slot && peer.port == port && peer.address == address)
            return &peer;
    return nullptr;
}

RelyPeer& PeerOf(int32_t slot, const char* address, int32_t port)
{
    if (RelyPeer* peer = FindPeer(slot, address, port); peer != nullptr)
        return *peer;
    if (g_Peers.size() >= RELY_MAX_PEERS) {
        // The table is full, so the peer heard from longest ago makes room, and its ring goes with
        // it.
        auto quietest = g_Peers.begin();
        for (auto at = g_Peers.begin(); at != g_Peers.end(); ++at)
            if (at->lastHeard < quietest->lastHeard)
                quietest = at;
        g_Peers.erase(quietest);
    }
    RelyPeer& peer = g_Peers.emplace_back();
    peer.address = address;
    peer.port = port;
    peer.socket = slot;
    peer.lastAck = Timing_Time();
    return peer;
}

// Puts the id in the peer's ring for the next acknowledgement. False when it had been received
// before: the copy is not delivered, but acknowledged again, since the first acknowledgement may
// have been lost.
bool RecordReceived(RelyPeer& peer, uint32_t id)
{
    bool seen = false;
    for (uint32_t known : peer.ids)
        seen = seen || (known == id && id != 0);
    if (seen)
        DebugConsole.Output("Already received packet %u from %s:%d\n", id, peer.address.c_str(), peer.port);
    peer.ids[peer.tail] = id;
    peer.tail = static_cast<uint8_t>((peer.tail + 1) % RING_SIZE);
    // Flushes at 254 ids, since one more would make tail meet head and the full ring would look
    // empty.
    if (Unacknowledged(peer) >= RING_SIZE - 1)
        SendAcks(peer);
    return !seen;
}

// Only the peer a packet went to may acknowledge it.
void Acknowledge(int32_t slot, const char* address, int32_t port, uint32_t id)
{
    for (auto at = g_Pending.begin(); at != g_Pending.end(); ++at) {
        if (at->id == id && at->socket == slot && at->port == port && at->address == address) {
            g_Pending.erase(at);
            return;
        }
    }
}
} // namespace

int32_t Rely_Send(kkSocket* socket, const char* host, int32_t port, const void* data, int32_t size)
{
    char address[16];
    // Acknowledge compares address text, so the packet is stored under the resolved address and
    // not the host name.
    if (!Network_ResolveToText(host, address))
        return -1;
    RelyPending pending;
    pending.datagram.resize(RELY_HEADER_SIZE + static_cast<size_t>(size));
    if (size > 0)
        std::memcpy(pending.datagram.data() + RELY_HEADER_SIZE, data, static_cast<size_t>(size));
    pending.id = g_NextId++;
    Seal(pending.datagram, RELY_RELIABLE, pending.id);
    pending.address = address;
    pending.port = port;
    pending.socket = socket->slot;
    pending.sent = Timing_Time();
    const int32_t result = kkSocket_WritePacket(socket, address, port, pending.datagram.data(),
                                                static_cast<int32_t>(pending.datagram.size()), false);
    // Queued even when the first write failed, so Rely_Timers tries it again.
    g_Pending.push_back(std::move(pending));
    if (result < 0)
        return result;
    return result <= static_cast<int32_t>(RELY_HEADER_SIZE) ? -4 : result - static_cast<int32_t>(RELY_HEADER_SIZE);
}

const uint8_t* Rely_Receive(kkSocket* socket, const uint8_t* datagram, size_t size, const char* address, int32_t port,
                            size_t* payloadSize)
{
    // The length is checked before the type byte is read. Only the unreliable type may be shorter
    // than the full header, as it carries no id.
    if (size < RELY_SHORT_HEADER_SIZE || (datagram[4] != RELY_UNRELIABLE && size < RELY_HEADER_SIZE)) {
        DebugConsole.Output("RELY: short packet from %s:%d, discarding!\n", address, port);
        return nullptr;
    }
    if (CRC32_Buffer(datagram + 4, static_cast<int32_t>(size - 4)) != Packet_WordAt(datagram)) {
        DebugConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address, port);
        return nullptr;
    }
    switch (datagram[4]) {
    case RELY_UNRELIABLE:
        *payloadSize = size - RELY_SHORT_HEADER_SIZE;
        return datagram + RELY_SHORT_HEADER_SIZE;
    case RELY_RELIABLE: {
        RelyPeer& peer = PeerOf(socket->slot, address, port);
        peer.lastHeard = Timing_Time();
        if (!RecordReceived(peer, Packet_WordAt(datagram + 8)))
            return nullptr;
        *payloadSize = size - RELY_HEADER_SIZE;
        return datagram + RELY_HEADER_SIZE;
    }
    case RELY_ACK:
        for (size_t at = RELY_HEADER_SIZE; at + 4 <= size; at += 4)
            Acknowledge(socket->slot, address, port, Packet_WordAt(datagram + at));
        return nullptr;
    default:
        DebugConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        return nullptr;
    }
}

void Rely_Timers()
{
    const int64_t now = Timing_Time();
    for (RelyPeer& peer : g_Peers)
        if (Seconds(now - peer.lastAck) > g_NetworkSettings.ackTime)
            SendAcks(peer);
    while (!g_Pending.empty()) {
        RelyPending& oldest = g_Pending.front();
        // Everything behind a packet that is not yet due was sent later, so the search can stop.
        if (Seconds(now - oldest.sent) <= g_NetworkSettings.resendTime)
            break;
        // A packet whose socket is gone or whose write fails is given up, and the next oldest is
        // tried.
        if (SendOn(oldest.socket, oldest.address, oldest.port, oldest.datagram) < 0) {
            g_Pending.pop_front();
            continue;
        }
        oldest.sent = now;
        // Moves the node without copying the datagram and keeps the list ordered. The loop then
        // ends, so at most one packet is successfully resent per call.
        g_Pending.splice(g_Pending.end(), g_Pending, g_Pending.begin());
        break;
    }
}

void Rely_ForgetSocket(int32_t slot)
{
    g_Peers.remove_if([slot](const RelyPeer& peer) { return peer.socket == slot; });
    g_Pending.remove_if([slot](const RelyPending& pending) { return pending.socket == slot; });
}

// g_NextId is not reset, so later packets do not reuse ids that peers may still remember.
void Rely_FreeAll()
{
    g_Peers.clear();
    g_Pending.clear();
}

size_t Rely_PeerCount()
{
    return g_Peers.size();
}

size_t Rely_PendingCount()
{
    return g_Pending.size();
}
