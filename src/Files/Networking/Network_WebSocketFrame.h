#pragma once
// RFC 6455 frames: the writer both ends use (servers unmasked, clients masked with a random key)
// and the reader that turns received bytes into whole messages, control frames and errors. Sizes
// come from the peer, so frames and messages are capped at NETWORK_MAX_PACKET plus a header.

#include <cstddef>
#include <cstdint>
#include <vector>

enum WebSocketOpcode : uint8_t {
    WS_CONTINUATION = 0,
    WS_TEXT = 1,
    WS_BINARY = 2,
    WS_CLOSE = 8,
    WS_PING = 9,
    WS_PONG = 10,
};

// The largest frame payload and assembled message accepted: a framed packet of the largest size.
constexpr uint64_t WEBSOCKET_MAX_MESSAGE = 16u * 1024u * 1024u + 12u;

// Close status codes sent by either end.
constexpr uint16_t WS_CLOSE_NORMAL = 1000;
constexpr uint16_t WS_CLOSE_PROTOCOL_ERROR = 1002;

// Appends one whole frame (FIN set) of the opcode and payload; masked frames get a fresh random key.
void WebSocketFrame_Write(std::vector<uint8_t>& out, uint8_t opcode, const void* data, size_t size, bool masked);
// Appends a close frame carrying the status code.
void WebSocketFrame_WriteClose(std::vector<uint8_t>& out, uint16_t status, bool masked);

enum class WebSocketEvent {
    None,      // nothing complete in what has arrived
    Message,   // a whole text or binary message
    Ping,      // a ping; payload holds its data, to be answered with a pong
    Pong,      // a pong, to be ignored
    Close,     // a close frame; closeCode is its status (-1 when it carried none)
    BadOpcode, // an opcode RFC 6455 does not define; what arrived after it is discarded
    TooLarge,  // a frame or message over the cap; what arrived after it is discarded
};

// Gathers received bytes and hands out what they hold, one event at a time. Frames that have not
// fully arrived wait in the carry, read through a position and compacted once per Add; messages of
// several frames are assembled in partial.
class WebSocketReader {
public:
    // Appends received bytes.
    void Add(const uint8_t* data, size_t size);
    // The next event; for Message and Ping, payload and size are valid until the next call of Next
    // or Add. With frameBudget, each frame looked at counts against it, and None comes once it is
    // spent (the rest waits for the next call).
    WebSocketEvent Next(uint32_t* frameBudget = nullptr);
    // Drops what is waiting (after an error or a close, the rest of the read is not looked at).
    void DiscardPending();
    bool Empty() const { return m_position >= m_carry.size(); }
    // Bytes received but not handed out yet: frames not looked at and a message being assembled.
    size_t Held() const { return m_carry.size() - m_position + m_partial.size(); }

    const uint8_t* payload = nullptr;
    size_t size = 0;
    bool isText = false;
    int32_t closeCode = -1;
    uint8_t header = 0;   // first byte of the last frame looked at (for messages about it)
    size_t remaining = 0; // bytes left when a bad opcode was found

private:
    std::vector<uint8_t> m_carry;
    size_t m_position = 0;
    std::vector<uint8_t> m_partial;
    bool m_partialOpen = false;
    bool m_partialHandedOut = false; // partial is the message handed out last
    bool m_messageIsText = false;
};

// The upgrade request of a client: checks the request within its bounds and finds the key. Returns
// null and the key when it is acceptable, else the reason it is not.
const char* WebSocket_ParseUpgrade(const uint8_t* block, size_t size, std::vector<char>* key);
// The Sec-WebSocket-Accept value of a key: Base64 of the SHA-1 of the key and the protocol's GUID.
void WebSocket_AcceptValue(const char* key, size_t keyLength, char out[29]);
