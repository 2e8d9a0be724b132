#pragma once
// The client side of WebSocket for sockets of the ws and wss kinds: the address parser and the
// client interface the socket layer drives. The client runs its connection on its own thread;
// the main thread polls it once per frame, and lets it go through WebSocketClient_Release.

#include <cstddef>
#include <cstdint>
#include <string>

struct WebSocketURL {
    bool secure = false;
    std::string host;
    uint16_t port = 0;
    std::string path = "/";
};

// Parses "ws://host:port/path" (the scheme may be left out: then defaultSecure decides). False on a
// bad address.
bool WebSocketURL_Parse(const char* text, bool defaultSecure, WebSocketURL* out);

enum WebSocketState : int32_t {
    WEBSOCKET_CONNECTING = 0,
    WEBSOCKET_OPEN = 1,
    WEBSOCKET_FAILED = 2,
};

class WebSocketClient {
public:
    virtual ~WebSocketClient() = default;
    virtual int32_t GetState() = 0;
    // Waits up to ms (negative: without limit) for the connection's outcome; the state then.
    virtual int32_t WaitForConnection(int32_t ms) = 0;
    // Queues one message; false when the connection is not open.
    virtual bool Send(const void* data, size_t size, bool text) = 0;
    // One whole received message, valid until the next call; false when none is ready.
    virtual bool Receive(const uint8_t** data, size_t* size, bool* isText) = 0;
    // True once the server closed the connection.
    virtual bool IsClosed() = 0;
};

// A client for the socket's slot that starts connecting at once.
WebSocketClient* WebSocketClient_Create(int32_t slot, const WebSocketURL& url);

// The game lets the client go: its own thread sends what is queued and the close, waits (bounded by
// the settings' close wait) for the server's close and ends the connection; the caller never
// waits. Clients that finished closing are freed here too.
void WebSocketClient_Release(WebSocketClient* client);

// Ends every closing connection at once, without waiting for the servers' answers (shutdown).
void WebSocketClient_DropClosing();
