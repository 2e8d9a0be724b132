#pragma once
// The server side of WebSocket: the answer to a client's upgrade request, which may arrive over
// several reads.

#include <cstddef>
#include <cstdint>

struct kkServer;
struct kkSocket;

// Answers the upgrade request of a client in state 4, or drops the client without an event when
// the request is bad. False when the client was dropped.
bool kkServer_UpgradeWebSocket(kkServer* server, kkSocket* socket, const uint8_t* block, size_t size);

// The longest upgrade request a client may send.
constexpr size_t WEBSOCKET_UPGRADE_MAX = 16384;

enum class UpgradeProgress {
    Waiting,  // the request has not fully arrived
    Answered, // the upgrade was answered; bytes after the request stay in the packet carry
    Dropped,  // the request was bad or too long: the client is gone
};
// Looks at what a client in state 4 has sent so far (its packet carry): a request that does not
// begin like one fails at once, a whole one (up to its blank line) is answered, and one that grows
// past WEBSOCKET_UPGRADE_MAX without ending fails.
UpgradeProgress kkServer_GatherUpgrade(kkServer* server, kkSocket* socket);
