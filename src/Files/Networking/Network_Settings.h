#pragma once
// The process-wide network settings that network_set_config and the reliable-UDP timers use.

#include <cstddef>
#include <cstdint>

struct NetworkSettings {
    int32_t connectTimeoutMs = 50000;
    bool asyncConnect = false; // network_connect_async sets it for the length of its call
    float resendTime = 3.0f;   // seconds before an unacknowledged reliable packet goes again
    float ackTime = 1.0f;      // seconds between acknowledgements to a peer
    // Milliseconds a server's client has, from its accept, to finish the connect handshake or the
    // WebSocket upgrade before it is closed.
    int32_t handshakeTimeoutMs = 10000;
    // Milliseconds a WebSocket client that the game let go waits for the server to answer its close
    // before it ends the connection anyway.
    int32_t webSocketCloseWaitMs = 5000;
    // Bytes a game server may hold for all its clients together that arrived but are not handed on
    // yet; the client whose bytes would pass it is dropped with its disconnect event.
    size_t serverHoldCap = 128u * 1024u * 1024u;
};

extern NetworkSettings g_NetworkSettings;

// The connect time-out in microseconds (64-bit, so every millisecond value fits).
int64_t Network_ConnectTimeoutUs();
