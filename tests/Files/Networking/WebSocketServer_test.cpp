// A raw WebSocket server of the game against python3-websockets: the upgrade, text, binary and
// fragmented messages, a ping, messages from the server and the closing handshake, after which the
// server ends the connection.
#include "NetworkCalls.h"
#include "NetworkFixture.h"

#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_WebSocketFrame.h"
#include "Host/Net/Socket.h"

#include <thread>

namespace {
// The tests here share the fixture's game, event log and console. A server is created through the
// game's own functions, a client connects from outside, and Pump runs the game until an expected
// event or console line appears. Event type 1 is the connect, 3 is data and 2 is the disconnect.
class WebSocketServer : public NetworkTest {};
} // namespace

TEST_F(WebSocketServer, PythonClientExchangesMessagesAndClosesCleanly)
{
    const int32_t server = Call("network_create_server_raw", {6, 0, 4});
    ASSERT_EQ(server, 0);
    Peer peer("ws_client", {std::to_string(ServerPort(server))});
    // The fragmented message is the last one expected, so once it is here the checks below can
    // count on the earlier events too.
    ASSERT_TRUE(Pump([&] { return HasData("frag-mented"); }));
    ASSERT_EQ(CountOfType(1), 1u) << "the connect event follows the upgrade";
    EXPECT_TRUE(ConsoleHas("WebSocket handshake completed, switching to WS protocol."));
    // The connect event names the client under "socket"; data events carry the same number under
    // "id".
    const std::string client = EventsOfType(1)[0].at("socket");

    std::vector<std::pair<std::string, std::string>> messages;
    for (const EventValues& event : EventsOfType(3)) {
        EXPECT_EQ(event.at("id"), client);
        messages.emplace_back(event.at("text"), event.at("message_type"));
    }
    // Text arrives as message type 2 and binary as 1. The second literal is split because a hex
    // escape takes every hex digit after it, and the 'b' of "binary" would become part of \x03.
    const std::vector<std::pair<std::string, std::string>> expected = {{Quoted("hello text"), "2"},
                                                                       {Quoted("\x01\x02\x03"
                                                                               "binary"),
                                                                        "1"},
                                                                       {Quoted("frag-mented"), "1"}};
    EXPECT_EQ(messages, expected);

    // "from the game" has 13 characters, and the call returns the number of bytes sent. The last
    // argument is the same 2 that text messages report above.
    EXPECT_EQ(Call("network_send_raw", {std::stoi(client), TextBuffer("from the game"), 13, 2}), 13);
    // Wait for the disconnect before reading the client's output, so that its lines about the
    // reply and the close can be there.
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    const std::string out = peer.Output(60);
    EXPECT_NE(out.find("pong True"), std::string::npos) << out;
    EXPECT_NE(out.find("reply from the game"), std::string::npos) << out;
    EXPECT_NE(out.find("closed 1000"), std::string::npos) << "the server answered the close: " << out;
    EXPECT_TRUE(ConsoleHas("Connection closed, error code 1000."));
}

TEST_F(WebSocketServer, BadUpgradeRequestsAreDroppedWithTheirReason)
{
    const int32_t server = Call("network_create_server_raw", {6, 0, 4});
    struct Case {
        std::string request;
        const char* line;
    } cases[] = {
        {"HELLO", "WS handshake failed (first packet isn't a HTTP request)"},
        {"GET / HTTP/1.1\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: a\r\n\r\n",
         "WS handshake failed ('Upgrade' is not 'websocket')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const int handle = host::TcpConnect("127.0.0.1", ServerPort(server), 2000);
        ASSERT_GE(handle, 0);
        // The game has to run to take the connection in, so the request is sent only once the
        // console shows it.
        ASSERT_TRUE(Pump([&] { return ConsoleHas("Connected"); }));
        host::Send(handle, c.request.data(), c.request.size(), 1000);
        ASSERT_TRUE(Pump([&] { return ConsoleHas(c.line); }));
        // The server closed the connection.
        char byte;
        // A closed connection also counts as readable; Recv then returns 0, the orderly end of the
        // stream, where data would give a positive count.
        ASSERT_TRUE(host::WaitReadable(handle, 2000));
        EXPECT_EQ(host::Recv(handle, &byte, 1), 0);
        host::Close(handle);
        // Without this, the "Connected" of the first case would satisfy the wait of the second
        // before its connection was taken in.
        m_console.clear();
    }
    EXPECT_TRUE(Events().empty()) << "no connect and no disconnect";
}

// On a server that isn't raw, a WebSocket message is only a carrier for the game's packets: one
// message can hold several, and each raises its own data event. The connect event waits for the
// login exchange inside those messages.
TEST_F(WebSocketServer, FramedServerLogsInAPythonClientInsideMessages)
{
    const int32_t server = Call("network_create_server", {6, 0, 4});
    Peer peer("ws_framed_client", {std::to_string(ServerPort(server))});
    ASSERT_TRUE(Pump([&] { return HasData("second packet"); }));
    ASSERT_EQ(CountOfType(1), 1u) << "the connect event follows the reply";
    const std::string client = EventsOfType(1)[0].at("socket");
    std::vector<std::string> texts;
    for (const EventValues& event : EventsOfType(3)) {
        EXPECT_EQ(event.at("id"), client);
        EXPECT_EQ(event.at("message_type"), "1");
        texts.push_back(event.at("text"));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{Quoted("first packet"), Quoted("second packet")}))
        << "one message, two packets";
    // The result counts only the 7 bytes of "welcome", although the client reports two more values
    // ahead of the text.
    EXPECT_EQ(Call("network_send_packet", {std::stoi(client), TextBuffer("welcome"), 7}), 7);
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    const std::string out = peer.Output(60);
    EXPECT_NE(out.find("greeting True"), std::string::npos) << out;
    EXPECT_NE(out.find("final True"), std::string::npos) << out;
    EXPECT_NE(out.find("reply 0xdeadc0de 12 welcome"), std::string::npos) << out;
    EXPECT_NE(out.find("closed 1000"), std::string::npos) << "the server answered the close: " << out;
}

// Uses a plain socket in place of the Python client, so that the exact bytes after the upgrade and
// the end of the stream can be seen.
TEST_F(WebSocketServer, ServerEndsTheConnectionOnceItHasAnsweredTheClose)
{
    const int32_t server = Call("network_create_server_raw", {6, 0, 4});
    const int handle = host::TcpConnect("127.0.0.1", ServerPort(server), 2000);
    ASSERT_GE(handle, 0);
    const std::string upgrade = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    host::Send(handle, upgrade.data(), upgrade.size(), 1000);
    // The close frame is sent only after the connect event, so the upgrade is finished when it
    // arrives.
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
    std::vector<uint8_t> closing;
    const uint8_t code[] = {0x03, 0xE9};
    // Masked, as frames from a client must be. The payload 0x03E9 is status 1001.
    WebSocketFrame_Write(closing, WS_CLOSE, code, sizeof(code), true);
    host::Send(handle, closing.data(), closing.size(), 1000);
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    // The console shows the client's code, 1001, while the server's answer below carries 1000.
    EXPECT_TRUE(ConsoleHas("Connection closed, error code 1001."));

    // The answer, the close frame with code 1000, is all that follows the upgrade; then the end of
    // the stream, which would not come while the server kept the connection.
    std::string received;
    char bytes[512];
    // One Recv may return only part of the stream, so the pieces are collected until it gives 0 or
    // an error.
    for (;;) {
        ASSERT_TRUE(host::WaitReadable(handle, 60000)) << "the server left the connection open";
        const int64_t got = host::Recv(handle, bytes, sizeof(bytes));
        if (got <= 0)
            break;
        received.append(bytes, static_cast<size_t>(got));
    }
    host::Close(handle);
    // The reply to the upgrade ends at its blank line; what follows those four characters is
    // WebSocket data.
    const size_t answer = received.find("\r\n\r\n");
    ASSERT_NE(answer, std::string::npos) << received;
    // FIN with opcode 8, length 2 and 1000 as 0x03E8, without a mask since it comes from the
    // server. Comparing the whole rest shows that nothing else was sent.
    EXPECT_EQ(received.substr(answer + 4), std::string("\x88\x02\x03\xE8", 4));
    const std::vector<EventValues> events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at("type"), "1");
    EXPECT_EQ(events[1].at("type"), "2");
}
