#include "Files/Networking/Network_Read.h"

#include "Files/Base/Console.h"
#include "Files/Base/StartFlags.h"
#include "Files/Networking/Network_Dump.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_WebSocketClient.h"
#include "Files/Networking/Network_WebSocketServer.h"
#include "Files/Networking/Network_Winsock.h"
#include "Host/Net/Socket.h"
#include "Host/Os/Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
// Game sockets: a read of up to 1 MiB and 512 packets per poll; at most one largest packet and
// one read may wait unhandled.
constexpr size_t GAME_READ_BUDGET = 1024u * 1024u;
// A read takes at most this much unless the socket holds a larger unit that has not fully arrived:
// reading far ahead of what the packet budget hands on only makes a backlog to carry and move.
constexpr size_t READ_AHEAD = 64u * 1024u;
// Room a carry keeps between bursts.
constexpr size_t KEPT_CAPACITY = 256u * 1024u;
constexpr uint32_t GAME_PACKET_BUDGET = 512;
constexpr uint32_t DATAGRAMS_PER_POLL = 4096;
// WebSocket frames looked at per packet of the budget: empty fragments and control frames are
// work too.
constexpr uint32_t FRAMES_PER_PACKET = 4;

// The packets one poll may still hand on: a count, the bytes they may take, and a clock time (0:
// none) after which no more are, so that a slow or busy machine spends a bounded part of each frame
// on a flood.
struct PollBudget {
    uint32_t packets;
    int64_t deadline;
    // Where the socket's own read bounds the bytes, none are counted here: a ws or wss client's
    // read is the messages its WebSocketClient already received, so there the packets count.
    size_t bytes = SIZE_MAX;
    uint32_t taken = 0;

    bool Left() const { return packets > 0; }
    void Take(size_t size)
    {
        // The clock is read every few packets: a packet costs far less than the deadline's grain.
        constexpr uint32_t kPacketsPerClockRead = 8;
        --packets;
        bytes = size < bytes ? bytes - size : 0;
        if (bytes == 0 ||
            (++taken % kPacketsPerClockRead == 0 && packets > 0 && deadline != 0 && Timing_Time() >= deadline))
            packets = 0;
    }
};

const char* kUnpackFailed = "Got a WebSocket message, but UnpackZVS() didn't like it, dropping!\n";

// Hands one packet on; false when the dispatch dropped the socket.
bool HandOn(kkSocket* socket, kkServer* server, const uint8_t* data, size_t size, int32_t messageType)
{
    if (server != nullptr)
        return kkServer_HandleClientData(server, socket, data, size, messageType);
    kkSocket_Deliver(socket, data, size, messageType);
    return true;
}

// Closes a script's client socket whose peer broke the framing: its stream cannot be split again.
void CloseBroken(kkSocket* socket, const char* why)
{
    DebugConsole.Output("Socket(%d): %s, closing the connection\n", socket->slot, why);
    kkSocket_Close(socket);
    socket->state = SOCKET_STATE_CLOSED;
    socket->packetCarry = ByteArea();
}

// The next cut of the carried bytes: a server's client that has not logged in sends its 16-byte
// reply first, which waits whole unless what arrived already differs from it.
PacketCut NextCut(const kkSocket* socket, const kkServer* server, const uint8_t* at, size_t r, const ReadLimits& limits)
{
    if (server == nullptr || socket->state != SOCKET_STATE_HANDSHAKE)
        return Packet_Next(at, r, socket->debuggerLink, limits.maxPacket);
    if (r >= HANDSHAKE_REPLY_SIZE)
        return {PacketCutKind::Packet, HANDSHAKE_REPLY_SIZE};
    uint8_t expected[12];
    Packet_PutWord(expected, HANDSHAKE_REPLY_WORD1);
    Packet_PutWord(expected + 4, HANDSHAKE_REPLY_WORD2);
    Packet_PutWord(expected + 8, HANDSHAKE_REPLY_SIZE);
    const bool prefix = std::memcmp(at, expected, r < sizeof(expected) ? r : sizeof(expected)) == 0;
    return prefix ? PacketCut{PacketCutKind::Wait, 0} : PacketCut{PacketCutKind::Packet, r};
}

// Hands on the whole packets of the carry within the budget, reading it through an offset; what
// is left is moved to the front once. Dropped when the dispatch dropped the socket, Closed when
// the framing broke.
StreamRead SplitCarry(kkSocket* socket, kkServer* server, const ReadLimits& limits, PollBudget* budget)
{
    ByteArea& bytes = socket->packetCarry;
    size_t at = 0;
    while (at < bytes.size() && budget->Left()) {
        const size_t r = bytes.size() - at;
        const PacketCut cut = NextCut(socket, server, bytes.data() + at, r, limits);
        if (cut.kind == PacketCutKind::Wait)
            break;
        if (cut.kind == PacketCutKind::Bad) {
            DebugConsole.Output("Socket(%d) sent a packet of impossible size %llu\n",
                                socket->debuggerLink ? -1 : socket->slot, static_cast<unsigned long long>(cut.size));
            if (server != nullptr) {
                kkServer_DropClient(server, socket, true);
                return StreamRead::Dropped;
            }
            CloseBroken(socket, "bad packet header");
            return StreamRead::Closed;
        }
        if (cut.kind == PacketCutKind::Packet) {
            budget->Take(cut.size);
            // Nothing the dispatch does reads this socket, so the packet is handed on in place.
            if (!HandOn(socket, server, bytes.data() + at, cut.size, 0))
                return StreamRead::Dropped;
        }
        at += cut.size;
    }
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return StreamRead::Read;
}

// Hands on the packets of the socket's open message within the budget; false when the dispatch
// dropped the socket. The message stays open while packets are left.
[[nodiscard]] bool SplitOpenMessage(kkSocket* socket, kkServer* server, PollBudget* budget)
{
    OpenMessage& message = socket->message;
    const ReadLimits limits = kkSocket_Limits(socket);
    while (message.at < message.size && budget->Left()) {
        const uint8_t* at = message.data + message.at;
        const size_t r = message.size - message.at;
        const PacketCut cut = Packet_Next(at, r, socket->debuggerLink, limits.maxPacket);
        if (cut.kind == PacketCutKind::Wait || cut.kind == PacketCutKind::Bad) {
            // A message holds whole packets: one that does not fit in it cannot be completed.
            DebugConsole.Output("%s", kUnpackFailed);
            message.at = message.size;
            break;
        }
        if (cut.kind == PacketCutKind::Packet) {
            budget->Take(cut.size);
            if (!HandOn(socket, server, at, cut.size, message.type))
                return false;
        }
        message.at += cut.size;
    }
    message.open = message.at < message.size;
    return true;
}

// Starts handing on the packets of a received message (which its holder keeps until the next is
// asked for), within the budget; false when the dispatch dropped the socket.
[[nodiscard]] bool SplitMessage(kkSocket* socket, kkServer* server, const uint8_t* data, size_t size, bool isText,
                                PollBudget* budget)
{
    if (size == 0) {
        // An empty message is work too: a flood of them stays within the budget.
        budget->Take(0);
        DebugConsole.Output("%s", kUnpackFailed);
        return true;
    }
    socket->message = OpenMessage{data, size, isText ? 2 : 1, 0, true};
    return SplitOpenMessage(socket, server, budget);
}

void AnswerPing(kkSocket* socket)
{
    // A peer that does not read what it is sent gets no more pongs; RFC 6455 lets a pong answer
    // only the latest ping.
    if (!socket->unsent.empty())
        return;
    std::vector<uint8_t> pong;
    WebSocketFrame_Write(pong, WS_PONG, socket->frames.payload, socket->frames.size, false);
    kkSocket_Send(socket, pong.data(), static_cast<int32_t>(pong.size()));
}

// Decodes the WebSocket frames of a server's accepted client within the budget and hands on each
// message's packets; a message whose packets outlast the budget is finished in later polls.
StreamRead ReadFrames(kkSocket* socket, kkServer* server, PollBudget* budget)
{
    WebSocketReader& frames = socket->frames;
    if (socket->message.open && !SplitOpenMessage(socket, server, budget))
        return StreamRead::Dropped;
    uint32_t frameBudget = budget->packets * FRAMES_PER_PACKET;
    while (!socket->message.open && budget->Left()) {
        switch (frames.Next(&frameBudget)) {
        case WebSocketEvent::None:
            // Frames left over once their budget is spent count as a backlog: nothing more is
            // read until they are looked at.
            if (frameBudget == 0)
                budget->packets = 0;
            return StreamRead::Read;
        case WebSocketEvent::Message:
            if (!SplitMessage(socket, server, frames.payload, frames.size, frames.isText, budget))
                return StreamRead::Dropped;
            break;
        case WebSocketEvent::Ping:
            budget->Take(frames.size);
            AnswerPing(socket);
            break;
        case WebSocketEvent::Pong:
            break;
        case WebSocketEvent::Close: {
            if (frames.closeCode >= 0)
                DebugConsole.Output("Socket(%d): Connection closed, error code %d.\n", socket->slot, frames.closeCode);
            else
                DebugConsole.Output("Socket(%d): Connection closed, no error.\n", socket->slot);
            // Answering the close completes the closing handshake; the server then ends the
            // connection, as the client waits for it to, and the game sees the disconnect. What
            // the client sends after its close is not read.
            std::vector<uint8_t> reply;
            WebSocketFrame_WriteClose(reply, WS_CLOSE_NORMAL, false);
            kkSocket_Send(socket, reply.data(), static_cast<int32_t>(reply.size()));
            return StreamRead::Closed;
        }
        case WebSocketEvent::BadOpcode:
            DebugConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n",
                                socket->slot, frames.header & 0x0F, frames.header,
                                static_cast<int32_t>(frames.remaining));
            return StreamRead::Read;
        case WebSocketEvent::TooLarge:
            DebugConsole.Output("Socket(%d): WebSocket frame or message over %llu bytes, dropping the client\n",
                                socket->slot, static_cast<unsigned long long>(WEBSOCKET_MAX_MESSAGE));
            kkServer_DropClient(server, socket, true);
            return StreamRead::Dropped;
        }
    }
    return StreamRead::Read;
}

// Hands on the packets of the messages a ws or wss client received, within the budget, as a
// server's client does with its frames: a message partly handed on is finished first, and what the
// budget does not reach waits in the client, in order, for the next read.
StreamRead ReadWebSocketClient(kkSocket* socket, PollBudget* budget)
{
    WebSocketClient* client = socket->webSocket;
    if (client == nullptr)
        return StreamRead::Nothing;
    StreamRead result = StreamRead::Nothing;
    if (socket->message.open) {
        if (!SplitOpenMessage(socket, nullptr, budget))
            return StreamRead::Dropped;
        result = StreamRead::Read;
    }
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool isText = false;
    while (!socket->message.open && budget->Left() && client->Receive(&data, &size, &isText)) {
        if (!SplitMessage(socket, nullptr, data, size, isText, budget))
            return StreamRead::Dropped;
        result = StreamRead::Read;
    }
    return result;
}

// Work left from earlier polls: whole packets the budget did not reach, a WebSocket message partly
// handed on, or frames not looked at.
StreamRead ServeWaiting(kkSocket* socket, kkServer* server, const ReadLimits& limits, PollBudget* budget)
{
    if (server != nullptr && socket->kind == SOCKET_WS) {
        if (socket->state == SOCKET_STATE_UPGRADE)
            return StreamRead::Read;
        return ReadFrames(socket, server, budget);
    }
    if (socket->packetCarry.empty())
        return StreamRead::Read;
    return SplitCarry(socket, server, limits, budget);
}

// Reads what waits straight into the carry, up to READ_AHEAD, or up to the read budget while a
// large unit is arriving; the bytes read. Sets peerClosed when the peer closed or the connection
// failed.
size_t ReadIntoCarry(kkSocket* socket, const ReadLimits& limits)
{
    constexpr size_t kProbe = 4096; // when nothing is counted yet: a close, or bytes just arriving
    ByteArea& bytes = socket->packetCarry;
    const int64_t waiting = host::BytesAvailable(socket->handle);
    const size_t ahead = std::min(READ_AHEAD, limits.readBudget);
    const size_t budget = kkSocket_HeldBytes(socket) >= READ_AHEAD ? limits.readBudget : ahead;
    const size_t want = waiting > 0 ? std::min(static_cast<size_t>(waiting), budget) : kProbe;
    const size_t carried = bytes.size();
    bytes.resize(carried + want);
    size_t got = 0;
    while (got < want) {
        const int64_t n = kkSocket_Recv(socket, bytes.data() + carried + got, want - got);
        if (n <= 0) {
            socket->peerClosed = n == 0 || n == -2;
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(carried + got);
    return got;
}

// Hands on what a read brought: through the upgrade and the frame reader on a WebSocket server,
// else split into packets.
StreamRead HandleRead(kkSocket* socket, kkServer* server, const ReadLimits& limits, PollBudget* budget)
{
    if (server == nullptr || socket->kind != SOCKET_WS)
        return SplitCarry(socket, server, limits, budget);
    if (socket->state == SOCKET_STATE_UPGRADE) {
        const UpgradeProgress upgrade = kkServer_GatherUpgrade(server, socket);
        if (upgrade == UpgradeProgress::Dropped)
            return StreamRead::Dropped;
        if (upgrade == UpgradeProgress::Waiting)
            return StreamRead::Read;
    }
    socket->frames.Add(socket->packetCarry.data(), socket->packetCarry.size());
    socket->packetCarry.clear();
    return ReadFrames(socket, server, budget);
}
} // namespace

ReadLimits kkSocket_Limits(const kkSocket* socket)
{
    if (socket->debuggerLink)
        return {CLIENT_READ_BUDGET, CLIENT_PACKET_BUDGET, CLIENT_RECEIVE_CAP, CLIENT_RECEIVE_CAP - PACKET_HEADER_SIZE};
    return {GAME_READ_BUDGET, GAME_PACKET_BUDGET, NETWORK_MAX_PACKET + PACKET_HEADER_SIZE + GAME_READ_BUDGET,
            NETWORK_MAX_PACKET};
}

size_t kkSocket_HeldBytes(const kkSocket* socket)
{
    return socket->packetCarry.size() + socket->frames.Held();
}

bool kkSocket_HasWaitingWork(const kkSocket* socket)
{
    return !socket->packetCarry.empty() || !socket->frames.Empty() || socket->message.open || socket->peerClosed;
}

StreamRead kkSocket_ReadStream(kkSocket* socket, kkServer* server, uint32_t packetBudget, size_t byteBudget,
                               int64_t deadline)
{
    ReadLimits limits = kkSocket_Limits(socket);
    if (byteBudget > 0 && byteBudget < limits.readBudget)
        limits.readBudget = byteBudget;
    PollBudget budget{packetBudget > 0 && packetBudget < limits.packets ? packetBudget : limits.packets, deadline};
    if (Socket_IsWebSocketKind(socket->kind) && server == nullptr) {
        budget.bytes = limits.readBudget;
        return ReadWebSocketClient(socket, &budget);
    }
    if (socket->handle < 0)
        return StreamRead::Nothing;
    if (const StreamRead waiting = ServeWaiting(socket, server, limits, &budget); waiting != StreamRead::Read)
        return waiting;
    // Packets that waited used the whole budget: the rest, and whatever else the peer sends, waits
    // in the system for a later poll. The debugger link reads on, so that an editor link that sends
    // faster than it is served reaches its receive cap and is dropped.
    if (!budget.Left() && !socket->debuggerLink)
        return StreamRead::Read;
    const size_t got = socket->peerClosed ? 0 : ReadIntoCarry(socket, limits);
    if (got > 0) {
        if (const StreamRead handled = HandleRead(socket, server, limits, &budget); handled != StreamRead::Read)
            return handled;
    }
    // Once all the peer sent before closing has been handed on, the connection is over.
    if (socket->peerClosed && budget.Left())
        return StreamRead::Closed;
    if (kkSocket_HeldBytes(socket) > limits.receiveCap) {
        DebugConsole.Output("Socket(%d) sends faster than it is served (%zu bytes waiting)\n",
                            socket->debuggerLink ? -1 : socket->slot, kkSocket_HeldBytes(socket));
        if (server != nullptr) {
            kkServer_DropClient(server, socket, true);
            return StreamRead::Dropped;
        }
        CloseBroken(socket, "too much unhandled data");
        return StreamRead::Closed;
    }
    // A burst that has been handled gives its memory back.
    if (socket->packetCarry.empty() && socket->packetCarry.capacity() > KEPT_CAPACITY)
        socket->packetCarry = ByteArea();
    return got > 0 ? StreamRead::Read : StreamRead::Nothing;
}

void kkSocket_ReadDatagrams(kkSocket* socket)
{
    for (uint32_t count = 0; count < DATAGRAMS_PER_POLL && socket->handle >= 0; ++count) {
        const int64_t waiting = host::BytesAvailable(socket->handle);
        if (waiting <= 0)
            break;
        if (static_cast<size_t>(waiting) > socket->readBuffer.size())
            socket->readBuffer.resize(static_cast<size_t>(waiting) + 32768);
        int port = 0;
        const int64_t got = kkSocket_RecvFrom(socket, socket->readBuffer.data(), socket->readBuffer.size(),
                                              socket->address, sizeof(socket->address), &port);
        if (got <= 0)
            break;
        socket->port = static_cast<uint32_t>(port);
        const uint8_t* data = socket->readBuffer.data();
        size_t size = static_cast<size_t>(got);
        if (socket->reliable) {
            const uint8_t* payload = Rely_Receive(socket, data, size, socket->address, port, &size);
            if (payload != nullptr)
                kkSocket_Deliver(socket, payload, size, 0);
            continue;
        }
        kkSocket_Deliver(socket, data, size, 0);
    }
}

void kkSocket_Deliver(kkSocket* socket, const uint8_t* block, size_t size, int32_t messageType)
{
    if (g_NetworkDebug) {
        DebugConsole.Output("RCV : ");
        kkSocket_HexDump(block, static_cast<int32_t>(size));
    }
    if (size >= PACKET_HEADER_SIZE && Packet_IsFramedHeader(block, size)) {
        const uint32_t payload = Packet_WordAt(block + 8);
        if (payload > size - PACKET_HEADER_SIZE) {
            DebugConsole.Output("Socket(%d): packet announces %u bytes but holds %zu, dropping it\n", socket->slot,
                                payload, size - PACKET_HEADER_SIZE);
            return;
        }
        block += PACKET_HEADER_SIZE;
        size = payload;
    }
    Network_QueueDataEvent(socket, block, size, messageType);
}

uint32_t kkSocket_ReadExact(kkSocket* socket, uint8_t* out, size_t n)
{
    if (Socket_IsWebSocketKind(socket->kind) && socket->server == nullptr) {
        const uint8_t* data = nullptr;
        size_t size = 0;
        bool isText = false;
        if (socket->webSocket == nullptr || !socket->webSocket->Receive(&data, &size, &isText))
            return 1;
        if (size != n)
            return 0;
        std::memcpy(out, data, n);
        return 2;
    }
    if (socket->handle < 0)
        return 0;
    const int64_t waiting = host::BytesAvailable(socket->handle);
    if (static_cast<size_t>(waiting) < n) {
        // Readable with nothing waiting: the peer closed, and the message can never complete.
        return waiting == 0 && host::WaitReadable(socket->handle, 0) ? 0 : 1;
    }
    const int64_t got = kkSocket_Recv(socket, out, n);
    return got == static_cast<int64_t>(n) ? 2 : 0;
}
