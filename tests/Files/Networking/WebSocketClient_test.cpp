// The WebSocket client of ws and wss sockets against python3-websockets (TLS with a certificate
// made at test time), against servers that misbehave, and against the game's own WebSocket server.
#include "NetworkCalls.h"
#include "NetworkFixture.h"

#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"

#include <cstdlib>
#include <fstream>

namespace {
constexpr int32_t kWs = 6;
constexpr int32_t kWss = 7;
constexpr int32_t kText = 2;
constexpr int32_t kBinary = 1;

class WebSocketClientTest : public NetworkTest {
protected:
    void TearDown() override
    {
        unsetenv("SSL_CERT_FILE");
        NetworkTest::TearDown();
    }

    bool MakeCertificate() { return MakeTestCertificate(m_certs.Path()); }
    std::string CertFile() const { return (m_certs.Path() / "cert.pem").string(); }
    std::string KeyFile() const { return (m_certs.Path() / "key.pem").string(); }

    // The data events of the socket, as (text, message type).
    std::vector<std::pair<std::string, std::string>> Messages(int32_t socket) const
    {
        std::vector<std::pair<std::string, std::string>> messages;
        for (const EventValues& event : EventsOfType(3))
            if (event.at("id") == std::to_string(socket))
                messages.emplace_back(event.at("text"), event.at("message_type"));
        return messages;
    }

    // The session that both ws and wss run against the python server.
    void ExchangeWith(int32_t socket)
    {
        ASSERT_TRUE(Pump([&] { return Messages(socket).size() == 1; }));
        const EventValues first = EventsOfType(3)[0];
        EXPECT_EQ(first.at("size"), "10000") << "a 10 kB message, whole and once";
        EXPECT_EQ(first.at("message_type"), "2");
        EXPECT_EQ(first.at("ip"), Quoted("")) << "the client does not fill the socket's address";
        EXPECT_EQ(first.at("port"), "0");

        EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer("first"), 5, kText}), 5);
        EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer("second"), 6, kBinary}), 6);
        ASSERT_TRUE(Pump([&] { return Messages(socket).size() == 3; }));
        const auto messages = Messages(socket);
        EXPECT_EQ(messages[1], std::make_pair(Quoted("first"), std::string("2")));
        EXPECT_EQ(messages[2], std::make_pair(Quoted("second"), std::string("1")))
            << "two sends in one frame arrive in order, each with its kind";
    }

    // A ws socket connected to the peer's server; -1 when the connection failed.
    int32_t ConnectedWsSocket(Peer& server)
    {
        const int32_t socket = Call("network_create_socket", {kWs});
        const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port());
        return Call("network_connect_raw", {socket, url.c_str(), 0}) == 0 ? socket : -1;
    }

    TempDir m_certs{"zv_net_certs"};
};
} // namespace

TEST_F(WebSocketClientTest, WsSessionWithFragmentsPingAndAServerClose)
{
    Peer server("ws_server");
    const int32_t socket = Call("network_create_socket", {kWs});
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port()) + "/chat";
    ASSERT_EQ(Call("network_connect_raw", {socket, url.c_str(), 0}), 0);
    ExchangeWith(socket);

    EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer("fragments"), 9, kText}), 9);
    ASSERT_TRUE(Pump([&] { return HasData("part1-part2-part3"); })) << "three frames, one message";
    EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer("ping"), 4, kText}), 4);
    ASSERT_TRUE(Pump([&] { return HasData("pong received"); })) << "the client answered the server's ping";

    const std::string big(20000, 'b');
    EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer(big), 20000, kBinary}), 20000);
    ASSERT_TRUE(Pump([&] { return HasData(big); }));

    EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer("close"), 5, kText}), 5);
    ASSERT_TRUE(Pump([&] { return ConsoleHas("Lost connection to 127.0.0.1"); }));
    const BuiltinCall after = CallBuiltin("network_send_raw", {socket, TextBuffer("late"), 4, kText});
    EXPECT_EQ(after.Number(), -1);
    EXPECT_TRUE(Has(after.console, "Attempted to send packet on closed WebSocket"));
    const std::string out = server.Output(0.5);
    EXPECT_NE(out.find("path /chat"), std::string::npos) << out;
    EXPECT_NE(out.find("echo bytes 20000"), std::string::npos) << out;
}

TEST_F(WebSocketClientTest, WssWithAVerifiedCertificate)
{
    ASSERT_TRUE(MakeCertificate());
    Peer server("ws_server", {CertFile(), KeyFile()});
    const int port = server.Port();
    {
        SCOPED_TRACE("a certificate nobody vouches for is refused");
        const int32_t socket = Call("network_create_socket", {kWss});
        const BuiltinCall call =
            CallBuiltin("network_connect_raw", {socket, ("127.0.0.1:" + std::to_string(port)).c_str(), 0});
        EXPECT_EQ(call.Number(), -1);
        EXPECT_TRUE(Has(call.console, "certificate not accepted")) << "verification is on";
        CallBuiltin("network_destroy", {socket});
    }
    setenv("SSL_CERT_FILE", CertFile().c_str(), 1);
    const int32_t socket = Call("network_create_socket", {kWss});
    // An insecure address on a wss socket is upgraded; the port argument replaces the URL's.
    const BuiltinCall connect = CallBuiltin("network_connect_raw", {socket, "ws://127.0.0.1/", port});
    ASSERT_EQ(connect.Number(), 0);
    EXPECT_TRUE(Has(connect.console, "is insecure - upgrading to wss://"));
    ExchangeWith(socket);
}

TEST_F(WebSocketClientTest, ServersThatFailTheConnectionAreReported)
{
    // A wait the failures end at once, however late a busy machine lets a server answer; the server
    // that never answers alone is waited for through a short time-out.
    CallBuiltin("network_set_config", {0, 60000});
    {
        SCOPED_TRACE("refused");
        const int32_t spare = Call("network_create_server", {0, 0, 1});
        const int port = ServerPort(spare);
        CallBuiltin("network_destroy", {spare});
        const int32_t socket = Call("network_create_socket", {kWs});
        EXPECT_EQ(Call("network_connect_raw", {socket, ("ws://127.0.0.1:" + std::to_string(port)).c_str(), 0}), -1);
        EXPECT_EQ(Call("network_connect_raw_async", {socket, ("ws://127.0.0.1:" + std::to_string(port)).c_str(), 0}),
                  socket);
        ASSERT_TRUE(Pump([&] { return CountOfType(4) == 1; }));
        EXPECT_EQ(EventsOfType(4)[0].at("succeeded"), "0");
        CallBuiltin("network_destroy", {socket});
    }
    {
        SCOPED_TRACE("a wrong accept value");
        Peer server("bad_accept_server");
        const int32_t socket = Call("network_create_socket", {kWs});
        const BuiltinCall call = CallBuiltin("network_connect_raw",
                                             {socket, ("ws://127.0.0.1:" + std::to_string(server.Port())).c_str(), 0});
        EXPECT_EQ(call.Number(), -1);
        EXPECT_TRUE(Has(call.console, "wrong Sec-WebSocket-Accept value"));
        CallBuiltin("network_destroy", {socket});
    }
    {
        SCOPED_TRACE("a server that never answers");
        CallBuiltin("network_set_config", {0, 600});
        Peer server("silent_server");
        const int32_t socket = Call("network_create_socket", {kWs});
        const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port());
        EXPECT_EQ(Call("network_connect_raw_async", {socket, url.c_str(), 0}), socket);
        ASSERT_TRUE(Pump([&] { return CountOfType(4) == 2; }));
        EXPECT_EQ(EventsOfType(4)[1].at("succeeded"), "0");
        // The connect watch and the I/O thread's wait for the upgrade share one time-out; under load
        // either may see it first.
        EXPECT_TRUE(ConsoleHas("WebSocket connection timed out") || ConsoleHas("no complete answer to the upgrade"));
    }
    {
        SCOPED_TRACE("a bad address");
        const int32_t socket = Call("network_create_socket", {kWs});
        const BuiltinCall call = CallBuiltin("network_connect_raw", {socket, "http://127.0.0.1/", 0});
        EXPECT_EQ(call.Number(), -1);
        EXPECT_TRUE(Has(call.console, "Unable to parse WebSocket URL 'http://127.0.0.1/'"));
    }
}

TEST_F(WebSocketClientTest, FramedClientLogsInToTheGamesOwnWebSocketServer)
{
    const int32_t server = Call("network_create_server", {kWs, 0, 4});
    const int32_t socket = Call("network_create_socket", {kWs});
    const std::string url = "ws://127.0.0.1:" + std::to_string(ServerPort(server)) + "/";
    ASSERT_EQ(Call("network_connect", {socket, url.c_str(), 0}), 0) << "the handshake ran inside WebSocket messages";
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
    const int32_t accepted = std::stoi(EventsOfType(1)[0].at("socket"));
    EXPECT_EQ(Call("network_send_packet", {socket, TextBuffer("up"), 2}), 2);
    EXPECT_EQ(Call("network_send_packet", {accepted, TextBuffer("down"), 4}), 4);
    ASSERT_TRUE(Pump([&] { return HasData("up") && HasData("down"); }));
    for (const EventValues& event : EventsOfType(3)) {
        EXPECT_EQ(event.at("id"), std::to_string(event.at("text") == Quoted("up") ? accepted : socket));
        EXPECT_EQ(event.at("message_type"), "1");
    }
}

TEST_F(WebSocketClientTest, ALetGoClientClosesAfterItsLastMessagesAndWaitsForTheServersClose)
{
    // A wait far longer than any the test makes: the client may only end the connection because
    // the server answered its close.
    g_NetworkSettings.webSocketCloseWaitMs = 120000;
    Peer server("closing_ws_server", {"answer"});
    const int32_t socket = ConnectedWsSocket(server);
    ASSERT_GE(socket, 0);
    EXPECT_EQ(Call("network_send_raw", {socket, TextBuffer("last words"), 10, kText}), 10);
    CallBuiltin("network_destroy", {socket});
    // The server holds its answer until the file appears, which only happens once the destroy has
    // returned: a destroy that waited for the answer would see the client give up instead.
    ASSERT_TRUE(server.WaitForOutput("after its close")) << server.Output();
    std::ofstream(server.Folder() / "port.go") << "go";
    ASSERT_TRUE(server.WaitForOutput("ended")) << server.Output();
    EXPECT_EQ(server.Output(30), "message 1 last words\n"
                                 "close 1000\n"
                                 "after its close 10 still there?\n"
                                 "ended after our close\n")
        << "the queued message, the close, the pong of the server's ping while closing, and the end "
           "only after the server's close";
}

// A server that never answers the close: the client ends the connection after its close wait, or
// at once when the network shuts down (with a wait of two minutes, past the peer's own lifetime).
TEST_F(WebSocketClientTest, ALetGoClientDropsAServerThatNeverAnswersItsClose)
{
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "dropped by the shutdown" : "dropped after the close wait");
        g_NetworkSettings.webSocketCloseWaitMs = shutdown ? 120000 : 200;
        Peer server("closing_ws_server", {"silent"});
        const int32_t socket = ConnectedWsSocket(server);
        ASSERT_GE(socket, 0);
        CallBuiltin("network_destroy", {socket});
        ASSERT_TRUE(server.WaitForOutput("close 1000")) << server.Output();
        if (shutdown)
            Network_Shutdown();
        ASSERT_TRUE(server.WaitForOutput("ended")) << server.Output();
        EXPECT_EQ(server.Output(30), "close 1000\nended without our close\n");
    }
}

// A client let go while the server holds its upgrade unanswered is given up at once: the destroy
// returns though the client's own wait for the answer (two minutes) outlasts the server's life
// (30 seconds), so a destroy or a client that waited would leave the connection to the server's
// end. No event and no line of the client reaches the game, whether the network shuts down before
// or after the client's thread ends.
TEST_F(WebSocketClientTest, ALetGoClientStillConnectingIsGivenUpAtOnce)
{
    CallBuiltin("network_set_config", {0, 120000});
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "the network shut down at once" : "the connection ended first");
        Peer server("upgrade_holder");
        const int32_t socket = Call("network_create_socket", {kWs});
        const std::string url = "ws://127.0.0.1:" + std::to_string(server.Port());
        ASSERT_EQ(Call("network_connect_raw_async", {socket, url.c_str(), 0}), socket);
        ASSERT_TRUE(server.WaitForOutput("upgrade asked")) << server.Output();
        CallBuiltin("network_destroy", {socket});
        if (shutdown) {
            BuiltinCapture capture(&m_errors, &m_console);
            Network_Shutdown();
        }
        EXPECT_EQ(server.Output(60), "upgrade asked\nended by the client\n");
        Pump([] { return true; });
        EXPECT_EQ(CountOfType(4), 0u);
        EXPECT_FALSE(ConsoleHas("Bad response"));
        EXPECT_TRUE(m_errors.empty());
    }
}
