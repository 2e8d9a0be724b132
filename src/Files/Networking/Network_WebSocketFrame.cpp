/*
 * Writes WebSocket frames and reads them back, and handles the HTTP upgrade that comes before
 * them. Received bytes go through Add into m_carry; Next parses them at m_position, unmasks them
 * in place and returns one event, gathering split messages in m_partial. Because payload points
 * into one of those two buffers, Next releases their memory at the start of the following call and
 * not when it hands out an event. The upgrade functions keep no state between calls.
 */
#include "Files/Networking/Network_WebSocketFrame.h"

#include "Files/Support/Support_Base64.h"
#include "Files/Support/Support_Digest.h"
#include "Host/Net/Random.h"

#include <cstring>

namespace {
// Fixed by RFC 6455: the client appends the same text to its key, so any change here makes it
// reject the accept value.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool IsControl(uint8_t opcode)
{
    return opcode >= WS_CLOSE;
}

// Empties a block, giving its memory back when it grew large (after a big message or a burst).
void ReleaseBlock(std::vector<uint8_t>& block)
{
    constexpr size_t kKeptCapacity = 64u * 1024u;
    block.clear();
    if (block.capacity() > kKeptCapacity)
        block.shrink_to_fit();
}

bool IsKnown(uint8_t opcode)
{
    return opcode <= WS_BINARY || (opcode >= WS_CLOSE && opcode <= WS_PONG);
}

// The header line's name and value bounds; false when the line has no colon.
bool SplitHeader(const uint8_t* line, size_t length, size_t* nameLength, const uint8_t** value, size_t* valueLength)
{
    const void* colon = std::memchr(line, ':', length);
    if (colon == nullptr)
        return false;
    *nameLength = static_cast<size_t>(static_cast<const uint8_t*>(colon) - line);
    size_t at = *nameLength + 1;
    while (at < length && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    *value = line + at;
    *valueLength = length - at;
    return true;
}

bool NameIs(const uint8_t* name, size_t length, const char* expected)
{
    return length == std::strlen(expected) && std::memcmp(name, expected, length) == 0;
}

bool Contains(const uint8_t* text, size_t length, const char* word)
{
    const size_t n = std::strlen(word);
    // Adding n to at, instead of subtracting it from length, avoids an unsigned wrap when the text
    // is shorter than the word.
    for (size_t at = 0; at + n <= length; ++at)
        if (std::memcmp(text + at, word, n) == 0)
            return true;
    return false;
}
} // namespace

void WebSocketFrame_Write(std::vector<uint8_t>& out, uint8_t opcode, const void* data, size_t size, bool masked)
{
    // Kept as an offset because the resize may move the buffer; for the same reason data must not
    // point into out.
    const size_t start = out.size();
    // A masked payload of 300 bytes takes 4 + 4 header bytes, 308 in all; its length is written as
    // 126, then 0x01 0x2C.
    const size_t header = (size <= 125 ? 2 : size <= 65535 ? 4 : 10) + (masked ? 4 : 0);
    out.resize(start + header + size);
    uint8_t* at = out.data() + start;
    at[0] = static_cast<uint8_t>(0x80 | (opcode & 0x0F));
    const uint8_t maskBit = masked ? 0x80 : 0;
    size_t pos = 2;
    if (size <= 125) {
        at[1] = static_cast<uint8_t>(maskBit | size);
    } else if (size <= 65535) {
        at[1] = maskBit | 126;
        at[2] = static_cast<uint8_t>(size >> 8);
        at[3] = static_cast<uint8_t>(size);
        pos = 4;
    } else {
        at[1] = maskBit | 127;
        // Most significant byte first; the cast keeps a shift by 56 defined where size_t has 32
        // bits.
        for (int i = 0; i < 8; ++i)
            at[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (56 - 8 * i));
        pos = 10;
    }
    uint8_t key[4] = {};
    if (masked) {
        host::RandomBytes(key, sizeof(key));
        std::memcpy(at + pos, key, 4);
        pos += 4;
    }
    // Lets data be null for an empty payload.
    if (size > 0)
        std::memcpy(at + pos, data, size);
    if (masked)
        for (size_t i = 0; i < size; ++i)
            at[pos + i] ^= key[i & 3];
}

void WebSocketFrame_WriteClose(std::vector<uint8_t>& out, uint16_t status, bool masked)
{
    // Network byte order: 1000 becomes 0x03 0xE8.
    const uint8_t code[2] = {static_cast<uint8_t>(status >> 8), static_cast<uint8_t>(status & 0xFF)};
    WebSocketFrame_Write(out, WS_CLOSE, code, sizeof(code), masked);
}

void WebSocketReader::Add(const uint8_t* data, size_t size)
{
    // Moving the unread tail to the front invalidates a payload that points into the carry, so the
    // last event must be dealt with before more bytes are added.
    if (m_position > 0) {
        m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<std::ptrdiff_t>(m_position));
        m_position = 0;
    }
    m_carry.insert(m_carry.end(), data, data + size);
}

void WebSocketReader::DiscardPending()
{
    // A message under assembly in m_partial is left alone; the TooLarge branch of Next clears that
    // itself.
    m_carry.clear();
    m_position = 0;
}

WebSocketEvent WebSocketReader::Next(uint32_t* frameBudget)
{
    payload = nullptr;
    size = 0;
    // The previous call's message has been used by now; left in place it would still count in
    // Held.
    if (m_partialHandedOut) {
        m_partialHandedOut = false;
        ReleaseBlock(m_partial);
    }
    if (m_position >= m_carry.size() && m_position > 0) {
        m_position = 0;
        ReleaseBlock(m_carry);
    }
    for (;;) {
        const size_t r = m_carry.size() - m_position;
        if (r < 2 || (frameBudget != nullptr && *frameBudget == 0))
            return WebSocketEvent::None;
        uint8_t* at = m_carry.data() + m_position;
        header = at[0];
        const uint8_t opcode = at[0] & 0x0F;
        const bool fin = (at[0] & 0x80) != 0;
        if (!IsKnown(opcode)) {
            remaining = r;
            DiscardPending();
            return WebSocketEvent::BadOpcode;
        }
        const bool masked = (at[1] & 0x80) != 0;
        uint64_t length = at[1] & 0x7F;
        size_t pos = 2;
        // The values 126 and 127 announce a 2-byte or an 8-byte length. Returning None leaves
        // m_position alone, so the header is parsed afresh when more bytes have come.
        if (length == 126) {
            if (r < 4)
                return WebSocketEvent::None;
            length = static_cast<uint64_t>(at[2]) << 8 | at[3];
            pos = 4;
        } else if (length == 127) {
            if (r < 10)
                return WebSocketEvent::None;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = length << 8 | at[2 + i];
            pos = 10;
        }
        // Checked from the header alone, before waiting for the payload. With 16777200 bytes
        // gathered, a continuation of 29 makes 16777229, one over the cap. The sum may wrap for a
        // huge length, but then length itself is already over.
        const uint64_t assembled = m_partialOpen && opcode == WS_CONTINUATION ? m_partial.size() + length : length;
        if (length > WEBSOCKET_MAX_MESSAGE || assembled > WEBSOCKET_MAX_MESSAGE ||
            (IsControl(opcode) && length > 125)) {
            DiscardPending();
            m_partial.clear();
            m_partialOpen = false;
            return WebSocketEvent::TooLarge;
        }
        const size_t keyAt = pos;
        if (masked)
            pos += 4;
        // The whole frame must be present before unmasking: a second XOR pass over the same bytes
        // would mask them again.
        if (r < pos + length)
            return WebSocketEvent::None;
        uint8_t* data = at + pos;
        if (masked)
            for (size_t i = 0; i < length; ++i)
                data[i] ^= at[keyAt + (i & 3)];
        m_position += pos + static_cast<size_t>(length);
        // An unfinished frame costs nothing; only a complete one spends budget.
        if (frameBudget != nullptr)
            --*frameBudget;
        // Control frames may come between the fragments of a message, so a ping or pong returns
        // without touching m_partial.
        switch (opcode) {
        case WS_CLOSE:
            // A payload below two bytes holds no status; 0x03 0xE8 gives 1000.
            closeCode = length >= 2 ? (data[0] << 8 | data[1]) : -1;
            DiscardPending();
            return WebSocketEvent::Close;
        case WS_PING:
            payload = data;
            size = static_cast<size_t>(length);
            return WebSocketEvent::Ping;
        case WS_PONG:
            return WebSocketEvent::Pong;
        default:
            break;
        }
        // Continuations carry opcode 0, so the kind is remembered from the message's first frame.
        if (opcode == WS_TEXT || opcode == WS_BINARY)
            m_messageIsText = opcode == WS_TEXT;
        // A single-frame message is handed out straight from the carry without a copy, and drops
        // any unfinished assembly.
        if (fin && opcode != WS_CONTINUATION) {
            m_partial.clear();
            m_partialOpen = false;
            payload = data;
            size = static_cast<size_t>(length);
            isText = m_messageIsText;
            return WebSocketEvent::Message;
        }
        if (opcode != WS_CONTINUATION)
            m_partial.clear();
        m_partial.insert(m_partial.end(), data, data + length);
        m_partialOpen = true;
        if (fin) {
            // The assembled message is handed out from partial, which stays as it is until the
            // next call.
            m_partialOpen = false;
            m_partialHandedOut = true;
            payload = m_partial.data();
            size = m_partial.size();
            isText = m_messageIsText;
            return WebSocketEvent::Message;
        }
    }
}

const char* WebSocket_ParseUpgrade(const uint8_t* block, size_t size, std::vector<char>* key)
{
    if (size < 4 || std::memcmp(block, "GET", 3) != 0)
        return "first packet isn't a HTTP request";
    bool upgrade = false;
    bool connection = false;
    bool haveKey = false;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && block[end] != '\r' && block[end] != '\n')
            ++end;
        size_t nameLength = 0;
        const uint8_t* value = nullptr;
        size_t valueLength = 0;
        if (SplitHeader(block + at, end - at, &nameLength, &value, &valueLength)) {
            const uint8_t* name = block + at;
            if (NameIs(name, nameLength, "Upgrade")) {
                if (valueLength < 9 || std::memcmp(value, "websocket", 9) != 0)
                    return "'Upgrade' is not 'websocket'";
                upgrade = true;
            } else if (NameIs(name, nameLength, "Connection")) {
                if (!Contains(value, valueLength, "Upgrade"))
                    return "'Connection' does not contain 'Upgrade'";
                connection = true;
            } else if (NameIs(name, nameLength, "Sec-WebSocket-Key")) {
                key->assign(value, value + valueLength);
                haveKey = true;
            }
        }
        // Takes CR, LF or both. Each pass moves on, since an empty line stops at one of these
        // bytes, which is then skipped.
        at = end;
        if (at < size && block[at] == '\r')
            ++at;
        if (at < size && block[at] == '\n')
            ++at;
    }
    if (!haveKey)
        return "'Sec-WebSocket-Key' was not sent";
    if (!connection)
        return "'Connection' was not sent";
    if (!upgrade)
        return "'Upgrade' was not sent";
    return nullptr;
}

void WebSocket_AcceptValue(const char* key, size_t keyLength, char out[29])
{
    SHA1Context context;
    SHA1Reset(&context);
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(key), static_cast<uint32_t>(keyLength));
    SHA1Input(&context, reinterpret_cast<const uint8_t*>(kAcceptGuid), sizeof(kAcceptGuid) - 1);
    SHA1Result(&context);
    uint8_t digest[20];
    // Each 32-bit word is laid out high byte first, as SHA-1 defines; the 20 bytes then encode to
    // 28 characters, which leaves one byte of out for the terminator.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            digest[i * 4 + b] = static_cast<uint8_t>(context.intermediateHash[i] >> (24 - 8 * b));
    Base64_Encode(digest, sizeof(digest), out);
}
