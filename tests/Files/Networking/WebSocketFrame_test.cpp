// WebSocket frames and the upgrade, against the examples of RFC 6455.
#include "Files/Networking/Network_WebSocketFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// The size sets the length, so a payload needs no terminator and may hold zero bytes.
std::string Text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Returns the reason for a refusal, or null when the request is accepted. The key is copied out in
// both cases, so a caller that passes one should look at the reason first.
const char* Parse(const std::string& request, std::string* key = nullptr)
{
    std::vector<char> found;
    const char* reason =
        WebSocket_ParseUpgrade(reinterpret_cast<const uint8_t*>(request.data()), request.size(), &found);
    if (key != nullptr)
        key->assign(found.begin(), found.end());
    return reason;
}
} // namespace

TEST(WebSocketUpgrade, TheRfcSampleHandshakeGivesItsAcceptValue)
{
    // RFC 6455, section 1.3, with a Connection header that lists keep-alive first.
    const std::string request = "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\n"
                                "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Origin: http://example.com\r\nSec-WebSocket-Version: 13\r\n\r\n";
    std::string key;
    EXPECT_EQ(Parse(request, &key), nullptr);
    EXPECT_EQ(key, "dGhlIHNhbXBsZSBub25jZQ==");
    // An accept value is the Base64 text of a 20-byte SHA-1 hash: 28 characters, and one more for
    // the terminator that EXPECT_STREQ needs.
    char accept[29];
    WebSocket_AcceptValue(key.data(), key.size(), accept);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketUpgrade, BadRequestsGiveTheirReasons)
{
    // The line brings its own line end, so the "\r\n" added after it in the rows below is the
    // blank line that ends the headers.
    const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // The rows also fix details of the parser. Header names are matched by case, so "upgrade:"
    // counts as not sent, and so is the value "websocket". A wrong value is reported before a
    // missing header: the last row has neither Upgrade nor a key, yet gets the Connection reason.
    // When both the key and Connection are missing, as in the request cut at "Conn", the key is
    // named.
    struct Case {
        std::string request;
        const char* reason;
    } cases[] = {
        {"GE", "first packet isn't a HTTP request"},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
        {"GET / HTTP/1.1\r\nupgrade: websocket\r\nConnection: Upgrade\r\n" + key + "\r\n", "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n" + key + "\r\n",
         "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: keep-alive\r\n" + key + "\r\n",
         "'Connection' does not contain 'Upgrade'"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\n" + key + "\r\n", "'Connection' was not sent"},
        // The first half of a request that arrives in two reads.
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConn", "'Sec-WebSocket-Key' was not sent"},
        // Values that end at the colon are read within the line.
        {"GET / HTTP/1.1\r\nUpgrade:", "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nConnection:", "'Connection' does not contain 'Upgrade'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const char* reason = Parse(c.request);
        ASSERT_NE(reason, nullptr);
        EXPECT_STREQ(reason, c.reason);
    }
}

TEST(WebSocketFrames, TheRfcExamplesAreRead)
{
    // RFC 6455, section 5.7.
    struct Case {
        const char* name;
        // In the masked rows the second byte, 0x85, is the mask bit plus length 5, and the next
        // four bytes are the key. Each payload byte is XORed with the key byte at its place modulo
        // 4: 0x7f ^ 0x37 is 0x48, 'H'.
        Bytes bytes;
        WebSocketEvent event;
        std::string payload;
        bool isText;
    } cases[] = {
        {"unmasked text", {0x81, 0x05, 'H', 'e', 'l', 'l', 'o'}, WebSocketEvent::Message, "Hello", true},
        {"masked text",
         {0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58},
         WebSocketEvent::Message,
         "Hello",
         true},
        {"fragmented text", {0x01, 0x03, 'H', 'e', 'l', 0x80, 0x02, 'l', 'o'}, WebSocketEvent::Message, "Hello", true},
        {"unmasked ping", {0x89, 0x05, 'H', 'e', 'l', 'l', 'o'}, WebSocketEvent::Ping, "Hello", false},
        {"masked pong",
         {0x8a, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58},
         WebSocketEvent::Pong,
         "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each row, since a reader keeps partial frames and open fragments
        // between calls.
        WebSocketReader reader;
        // Byte by byte: nothing comes out before the frame is whole.
        for (size_t i = 0; i + 1 < c.bytes.size(); ++i) {
            reader.Add(&c.bytes[i], 1);
            // In the fragmented row this also holds after the fifth byte: the first frame is whole
            // by then, but its FIN bit is clear, so there is no message yet.
            EXPECT_EQ(reader.Next(), WebSocketEvent::None);
        }
        reader.Add(&c.bytes.back(), 1);
        EXPECT_EQ(reader.Next(), c.event);
        // The pong row expects an empty payload although its frame carries "Hello": the reader
        // reports a pong without its bytes.
        EXPECT_EQ(Text(reader.payload, reader.size), c.payload);
        if (c.event == WebSocketEvent::Message) {
            EXPECT_EQ(reader.isText, c.isText);
        }
        // An event is handed out once; with the input used up, the next call has nothing to give.
        EXPECT_EQ(reader.Next(), WebSocketEvent::None);
    }
}

// A length up to 125 sits in the second byte itself. 0x7E there announces a 16-bit length and 0x7F
// a 64-bit one, both big-endian: 300 is 0x012C, and 70000 is 0x11170. 65536 is the first size that
// no longer fits 16 bits.
TEST(WebSocketFrames, LengthFormsFollowTheSize)
{
    struct Case {
        size_t size;
        Bytes header;
    } cases[] = {
        {125, {0x82, 125}},
        {256, {0x82, 0x7E, 0x01, 0x00}},
        {300, {0x82, 0x7E, 0x01, 0x2C}},
        {65536, {0x82, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00}},
        {70000, {0x82, 0x7F, 0, 0, 0, 0, 0, 0x01, 0x11, 0x70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes payload(c.size, 0xAB);
        Bytes frame;
        WebSocketFrame_Write(frame, WS_BINARY, payload.data(), payload.size(), false);
        // Must hold before the header is compared, as the range taken below would otherwise run
        // past the end of a short frame.
        ASSERT_EQ(frame.size(), c.header.size() + c.size);
        EXPECT_EQ(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(c.header.size())), c.header);
        WebSocketReader reader;
        reader.Add(frame.data(), frame.size());
        ASSERT_EQ(reader.Next(), WebSocketEvent::Message);
        EXPECT_EQ(Bytes(reader.payload, reader.payload + reader.size), payload);
    }
}

TEST(WebSocketFrames, MaskedFramesUseFreshKeysAndReadBack)
{
    const std::string text = "masked by the client";
    Bytes first;
    Bytes second;
    WebSocketFrame_Write(first, WS_TEXT, text.data(), text.size(), true);
    WebSocketFrame_Write(second, WS_TEXT, text.data(), text.size(), true);
    ASSERT_EQ(first.size(), 2 + 4 + text.size());
    // The text has 20 characters, so the byte is 0x80 | 20 = 0x94: the mask bit and the length
    // share it.
    EXPECT_EQ(first[1], 0x80 | text.size());
    // Bytes 2 to 5 hold the masking key, right after the two header bytes. The same text written
    // twice must still get two different keys.
    EXPECT_NE(Bytes(first.begin() + 2, first.begin() + 6), Bytes(second.begin() + 2, second.begin() + 6));
    EXPECT_NE(Text(first.data() + 6, text.size()), text);
    WebSocketReader reader;
    reader.Add(first.data(), first.size());
    // Both frames wait in one reader, so the second must be unmasked with its own key and not with
    // the one left from the first.
    reader.Add(second.data(), second.size());
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(reader.Next(), WebSocketEvent::Message);
        EXPECT_EQ(Text(reader.payload, reader.size), text);
    }
}

TEST(WebSocketFrames, CloseFramesCarryTheirStatusBigEndian)
{
    Bytes normal;
    WebSocketFrame_WriteClose(normal, WS_CLOSE_NORMAL, false);
    // 1000 is 0x03E8, high byte first. The extra parentheses keep the macro from splitting the
    // braced list at its commas.
    EXPECT_EQ(normal, (Bytes{0x88, 0x02, 0x03, 0xE8}));

    Bytes masked;
    WebSocketFrame_WriteClose(masked, WS_CLOSE_PROTOCOL_ERROR, true);
    ASSERT_EQ(masked.size(), 2u + 4u + 2u);
    // The mask bit plus length 2. The status code is masked like any other payload, so the reader
    // has to unmask it before it can decode 1002.
    EXPECT_EQ(masked[1], 0x82);
    WebSocketReader reader;
    reader.Add(masked.data(), masked.size());
    ASSERT_EQ(reader.Next(), WebSocketEvent::Close);
    EXPECT_EQ(reader.closeCode, 1002);
}

TEST(WebSocketFrames, ThreeFramesMakeOneMessageAndControlFramesInterleave)
{
    Bytes bytes;
    const Bytes a(100, 'a'), b(50, 'b'), c(25, 'c');
    // Builds unmasked frames by hand, so that FIN and opcode can be chosen freely. The length goes
    // into a single byte, so a payload must stay at 125 bytes or less.
    auto frame = [&](uint8_t first, const Bytes& payload) {
        bytes.push_back(first);
        bytes.push_back(static_cast<uint8_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    };
    frame(0x02, a);
    // A ping between two fragments: it must neither end the open message nor add its 'p' to it.
    frame(0x89, {'p'});
    frame(0x00, b);
    frame(0x80, c);
    frame(0x81, {'t'});
    WebSocketReader reader;
    reader.Add(bytes.data(), bytes.size());
    // The ping comes out first, although the message began before it, because the message is
    // complete only with the 0x80 frame.
    ASSERT_EQ(reader.Next(), WebSocketEvent::Ping);
    EXPECT_EQ(Text(reader.payload, reader.size), "p");
    ASSERT_EQ(reader.Next(), WebSocketEvent::Message);
    EXPECT_EQ(reader.size, 175u);
    // The kind comes from the first fragment, 0x02 for binary; continuation frames have opcode 0
    // and don't tell.
    EXPECT_FALSE(reader.isText);
    EXPECT_EQ(Text(reader.payload, reader.size), std::string(100, 'a') + std::string(50, 'b') + std::string(25, 'c'));
    ASSERT_EQ(reader.Next(), WebSocketEvent::Message);
    EXPECT_EQ(Text(reader.payload, reader.size), "t");
    EXPECT_TRUE(reader.isText);
    EXPECT_EQ(reader.Next(), WebSocketEvent::None);
}

TEST(WebSocketFrames, AnAssembledMessageStaysValidBesideTheBytesAfterIt)
{
    // A last continuation without a first frame, then a whole frame in the same read: the message
    // handed out must not move when the bytes after it are kept.
    const Bytes bytes = {0x80, 0x02, 'o', 'k', 0x81, 0x01, 'y', 0x00, 0x01};
    WebSocketReader reader;
    reader.Add(bytes.data(), bytes.size());
    ASSERT_EQ(reader.Next(), WebSocketEvent::Message);
    EXPECT_EQ(Text(reader.payload, reader.size), "ok");
    ASSERT_EQ(reader.Next(), WebSocketEvent::Message);
    EXPECT_EQ(Text(reader.payload, reader.size), "y");
    // The trailing 0x00 0x01 announces one payload byte that has not arrived, so it stays held and
    // gives no event.
    EXPECT_EQ(reader.Next(), WebSocketEvent::None);
}

TEST(WebSocketFrames, AFrameBudgetLeavesTheRestHeldForTheNextCall)
{
    // 3,000 one-byte messages, the second half behind an open fragmented message, in one read.
    Bytes bytes;
    for (int i = 0; i < 3000; ++i) {
        const uint8_t value = static_cast<uint8_t>(i);
        // Frames 0 to 1499 are whole binary messages (0x82). Frame 1500 opens a fragmented message
        // (0x02), 1501 to 2998 continue it (0x00) and 2999 ends it (0x80).
        const uint8_t first = i == 1500 ? 0x02 : i > 1500 && i < 2999 ? 0x00 : i == 2999 ? 0x80 : 0x82;
        bytes.insert(bytes.end(), {first, 0x01, value});
    }
    WebSocketReader reader;
    reader.Add(bytes.data(), bytes.size());
    EXPECT_EQ(reader.Held(), bytes.size());
    std::vector<uint8_t> seen;
    uint32_t calls = 0;
    for (;;) {
        // Next counts the budget down for each frame it looks at, including fragments that
        // complete no message.
        uint32_t budget = 100;
        WebSocketEvent event = WebSocketEvent::None;
        while ((event = reader.Next(&budget)) == WebSocketEvent::Message)
            seen.insert(seen.end(), reader.payload, reader.payload + reader.size);
        ASSERT_EQ(event, WebSocketEvent::None);
        ++calls;
        // None alone doesn't say why the reading stopped. Budget left over means that the input
        // ran out; a budget of 0 means that frames may still be held, so another call is needed.
        if (budget > 0)
            break;
        EXPECT_LT(reader.Held(), bytes.size()) << "what was looked at is no longer held";
    }
    // Thirty calls use up 30 x 100 frames and end with a budget of 0. The 31st finds nothing,
    // keeps its budget and ends the loop.
    EXPECT_EQ(calls, 31u) << "100 frames per call";
    ASSERT_EQ(seen.size(), 3000u) << "1,500 messages of one byte and one of 1,500";
    // Each payload byte is the low byte of its frame's index, so a lost, doubled or swapped frame
    // shows up here.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], static_cast<uint8_t>(i)) << "in order, at " << i;
    EXPECT_EQ(reader.Held(), 0u);
}

TEST(WebSocketFrames, BadFramesStopTheRead)
{
    {
        SCOPED_TRACE("opcode 3 and what follows it");
        const Bytes bytes = {0x83, 0x01, 'x', 0x81, 0x01, 'y'};
        WebSocketReader reader;
        reader.Add(bytes.data(), bytes.size());
        EXPECT_EQ(reader.Next(), WebSocketEvent::BadOpcode);
        EXPECT_EQ(reader.header, 0x83);
        // Counts from the refused frame's first byte to the end of the input: its own 3 bytes and
        // the 3 of the text frame.
        EXPECT_EQ(reader.remaining, 6u);
        // The valid text frame behind the bad one is not read: after the error the reader gives
        // nothing more.
        EXPECT_EQ(reader.Next(), WebSocketEvent::None);
    }
    {
        SCOPED_TRACE("a frame of 2^40 bytes announced");
        const Bytes bytes = {0x82, 0x7F, 0, 0, 0x01, 0, 0, 0, 0, 0};
        WebSocketReader reader;
        reader.Add(bytes.data(), bytes.size());
        // Only the ten header bytes were added, so the announced length is refused without waiting
        // for any payload.
        EXPECT_EQ(reader.Next(), WebSocketEvent::TooLarge);
    }
    {
        // Each fragment is 8 MiB and passes alone. Two of them, 16 MiB, are still accepted; the
        // third would make 24 MiB and is refused. The cap therefore applies to the assembled
        // message as well as to single frames.
        SCOPED_TRACE("fragments that together pass the cap");
        WebSocketReader reader;
        const Bytes chunk(8 * 1024 * 1024, 'z');
        Bytes frame;
        WebSocketFrame_Write(frame, WS_BINARY, chunk.data(), chunk.size(), false);
        frame[0] = 0x02; // first fragment, FIN clear
        reader.Add(frame.data(), frame.size());
        EXPECT_EQ(reader.Next(), WebSocketEvent::None);
        frame[0] = 0x00; // continuation
        reader.Add(frame.data(), frame.size());
        EXPECT_EQ(reader.Next(), WebSocketEvent::None);
        reader.Add(frame.data(), frame.size());
        EXPECT_EQ(reader.Next(), WebSocketEvent::TooLarge);
    }
    {
        SCOPED_TRACE("close with a status code");
        const Bytes bytes = {0x88, 0x02, 0x03, 0xE9, 0x81, 0x01, 'y'};
        WebSocketReader reader;
        reader.Add(bytes.data(), bytes.size());
        EXPECT_EQ(reader.Next(), WebSocketEvent::Close);
        EXPECT_EQ(reader.closeCode, 1001);
        // A close ends the reading too: the text frame after it is dropped.
        EXPECT_EQ(reader.Next(), WebSocketEvent::None);
    }
}
