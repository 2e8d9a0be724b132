#pragma once
// The server side of WebSocket: the answer to a client's upgrade request.

#include <cstddef>
#include <cstdint>

struct kkServer;
struct kkSocket;

// Answers the upgrade request of a client in state 4, or drops the client without an event when
// the request is bad. False when the client was dropped.
bool kkServer_UpgradeWebSocket(kkServer* server, kkSocket* socket, const uint8_t* block, size_t size);
