/*
 * Collects a client's HTTP upgrade request in packetCarry and answers it or drops the client.
 * kkServer_GatherUpgrade finds the end of the request and passes that much to
 * kkServer_UpgradeWebSocket, which checks it, sends the 101 answer and moves the socket to its
 * next state. Bytes behind the request are kept for whoever reads the carry next.
 */
#include "Files/Networking/Network_WebSocketServer.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr char kAnswer[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";

bool Refuse(kkServer* server, kkSocket* socket, const char* reason)
{
    DebugConsole.Output("Socket(%d): WS handshake failed (%s).\n", socket->slot, reason);
    kkServer_DropClient(server, socket, false);
    return false;
}

// The length of the request up to and with its blank line; 0 while it has not ended.
size_t RequestEnd(const uint8_t* bytes, size_t size)
{
    // The CR LF form is tried first, bare line feeds second. "GET / HTTP/1.1" with two CR LF pairs
    // gives 14 + 4 = 18; since a found end is at least 2, 0 is free to mean not ended.
    static constexpr uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
    const uint8_t* end = std::search(bytes, bytes + size, kEnd, kEnd + sizeof(kEnd));
    if (end != bytes + size)
        return static_cast<size_t>(end - bytes) + sizeof(kEnd);
    static constexpr uint8_t kBareEnd[] = {'\n', '\n'};
    end = std::search(bytes, bytes + size, kBareEnd, kBareEnd + sizeof(kBareEnd));
    return end != bytes + size ? static_cast<size_t>(end - bytes) + sizeof(kBareEnd) : 0;
}

void PrintRequest(const uint8_t* block, size_t size)
{
    std::string text = "Request data:";
    char part[8];
    for (size_t i = 0; i < size; ++i) {
        if (block[i] < 32 || block[i] > 127)
            std::snprintf(part, sizeof(part), " %02x", block[i]);
        else
            std::snprintf(part, sizeof(part), " %c", block[i]);
        text += part;
    }
    DebugConsole.Output("%s\n", text.c_str());
}
} // namespace

bool kkServer_UpgradeWebSocket(kkServer* server, kkSocket* socket, const uint8_t* block, size_t size)
{
    std::vector<char> key;
    const char* reason = WebSocket_ParseUpgrade(block, size, &key);
    if (reason != nullptr) {
        // Only a block that is no GET request at all is dumped, the same case the parser refuses
        // first.
        if (size < 4 || block[0] != 'G' || block[1] != 'E' || block[2] != 'T')
            PrintRequest(block, size);
        return Refuse(server, socket, reason);
    }
    char accept[29];
    WebSocket_AcceptValue(key.data(), key.size(), accept);
    std::string answer = kAnswer;
    answer += accept;
    answer += "\r\n\r\n";
    kkSocket_Send(socket, answer.data(), static_cast<int32_t>(answer.size()));
    DebugConsole.Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", socket->slot);
    // A raw server counts the client as connected at once; otherwise the greeting opens a further
    // handshake, and it must follow the HTTP answer.
    if (server->raw) {
        socket->state = SOCKET_STATE_CONNECTED;
        Network_QueueClientEvent(NETWORK_EVENT_CONNECT, server->slot, socket->slot, socket->port, socket->otherPort,
                                 socket->address);
    } else {
        socket->state = SOCKET_STATE_HANDSHAKE;
        kkSocket_WriteWebSocket(socket, HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE, false, false);
    }
    return true;
}

UpgradeProgress kkServer_GatherUpgrade(kkServer* server, kkSocket* socket)
{
    ByteArea& bytes = socket->packetCarry;
    const size_t looked = std::min(bytes.size(), WEBSOCKET_UPGRADE_MAX);
    size_t end = RequestEnd(bytes.data(), looked);
    // Passing on everything lets the parser refuse it with its own reason, instead of waiting for
    // a blank line that may never come.
    if (end == 0 && bytes.size() >= 4 && std::memcmp(bytes.data(), "GET", 3) != 0)
        end = bytes.size();
    if (end == 0) {
        // At exactly 16384 bytes it still waits; one more fails.
        if (bytes.size() <= WEBSOCKET_UPGRADE_MAX)
            return UpgradeProgress::Waiting;
        Refuse(server, socket, "the request is longer than 16384 bytes");
        return UpgradeProgress::Dropped;
    }
    if (!kkServer_UpgradeWebSocket(server, socket, bytes.data(), end))
        return UpgradeProgress::Dropped;
    // Done only now, since the block just parsed pointed into these bytes.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    return UpgradeProgress::Answered;
}
