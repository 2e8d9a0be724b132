#include "Files/Networking/Network_WebSocketServer.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"

#include <string>

namespace {
constexpr char kAnswer[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";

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
        if (size < 4 || block[0] != 'G' || block[1] != 'E' || block[2] != 'T')
            PrintRequest(block, size);
        DebugConsole.Output("Socket(%d): WS handshake failed (%s).\n", socket->slot, reason);
        kkServer_DropClient(server, socket, false);
        return false;
    }
    char accept[29];
    WebSocket_AcceptValue(key.data(), key.size(), accept);
    std::string answer = kAnswer;
    answer += accept;
    answer += "\r\n\r\n";
    kkSocket_Send(socket, answer.data(), static_cast<int32_t>(answer.size()));
    DebugConsole.Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", socket->slot);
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
