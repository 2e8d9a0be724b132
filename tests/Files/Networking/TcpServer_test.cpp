// Framed and raw TCP servers and client sockets over loopback, against python3 peers and against
// each other in one process: the connect handshake, packets cut across reads, refusals, events.
#include "NetworkCalls.h"
#include "NetworkFixture.h"

#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "support/BuiltinHarness.h"

#include <fstream>

namespace {
// Drives the network builtins with the numeric arguments a game passes and pumps until an event or
// a console line shows the result. Servers are created on port 0 and then asked for their real
// port, which a python peer or a client socket of the same process connects to. Events are matched
// by type number: 1 a connection, 2 a disconnection, 3 data, 4 the outcome of a background
// connect. Several tests rely on socket ids being handed out from 0 in creation order, so creating
// another socket earlier would break their literal ids.
class TcpServer : public NetworkTest {};
} // namespace

TEST_F(TcpServer, FramedServerLogsInAClientAndSplitsItsPackets)
{
    const int32_t server = Call("network_create_server", {0, 0, 4});
    ASSERT_EQ(server, 0);
    const int port = ServerPort(server);
    Peer peer("framed_client", {std::to_string(port)});
    // The 30 R's are the last thing the client sends before it waits for a reply, so once they are
    // in, the packets before them have arrived too.
    ASSERT_TRUE(Pump([&] { return HasData(std::string(30, 'R')); }));

    const auto connects = EventsOfType(1);
    ASSERT_EQ(connects.size(), 1u);
    const EventValues& connect = connects[0];
    EXPECT_EQ(connect.at("id"), "0");
    EXPECT_EQ(connect.at("socket"), "1");
    // "port" is the server's own listening port; the client's port is "other_port", picked by the
    // system, so it can only be checked for not being 0.
    EXPECT_EQ(connect.at("port"), std::to_string(port));
    EXPECT_EQ(connect.at("ip"), Quoted("127.0.0.1"));
    EXPECT_NE(connect.at("other_port"), "0");

    std::vector<std::string> texts;
    for (const EventValues& event : EventsOfType(3)) {
        // Data events carry the accepted socket as "id", while connect and disconnect events carry
        // the server there and the accepted socket under "socket".
        EXPECT_EQ(event.at("id"), "1");
        texts.push_back(event.at("text"));
    }
    const std::vector<std::string> expected = {Quoted("split across three reads"), Quoted("one"), Quoted("two"),
                                               Quoted(std::string(30, 'R'))};
    EXPECT_EQ(texts, expected) << "each packet once, whole and in order; the raw block whole";

    const int32_t reply = TextBuffer("back");
    // The result counts the 12-byte header as well: 12 + 4 = 16.
    EXPECT_EQ(Call("network_send_packet", {1, reply, 4}), 16);
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    const EventValues disconnect = EventsOfType(2)[0];
    EXPECT_EQ(disconnect.at("socket"), "1");
    EXPECT_EQ(disconnect.at("id"), "0");
    const std::string out = peer.Output(60);
    EXPECT_NE(out.find("greeting True"), std::string::npos) << out;
    EXPECT_NE(out.find("final True"), std::string::npos) << out;
    EXPECT_NE(out.find("reply 0xdeadc0de 12 back"), std::string::npos) << out;
    EXPECT_EQ(Socket_Get(1), nullptr) << "a dropped client's slot is free again";
}

TEST_F(TcpServer, WrongReplyIsDroppedWithoutEvents)
{
    const int32_t server = Call("network_create_server", {0, 0, 4});
    Peer peer("framed_client", {std::to_string(ServerPort(server)), "badreply"});
    // The console line is the sign to wait for, since a failed login raises no event to pump on.
    ASSERT_TRUE(Pump([&] { return ConsoleHas("ERROR: login failed"); }));
    const std::string out = peer.Output(60);
    EXPECT_NE(out.find("closed True"), std::string::npos) << out;
    // A condition that is never true makes the pump run its full 0.2 seconds, which gives a late
    // event the chance to show up before the check for none.
    Pump([] { return false; }, 0.2);
    EXPECT_TRUE(Events().empty());
}

TEST_F(TcpServer, FullServerRefusesWithByeAndAcceptsAgainLater)
{
    // The last argument is the client limit, here 1. A raw server has no login, so a client counts
    // as connected without answering anything.
    const int32_t server = Call("network_create_server_raw", {0, 0, 1});
    const std::string port = std::to_string(ServerPort(server));
    // The first client stays until the second has been refused, however slowly the peers start.
    Peer first("refused_client", {port, "hold"});
    // The first client must hold the only place before the second starts; otherwise either of them
    // could be the one refused.
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
    Peer second("refused_client", {port});
    ASSERT_TRUE(Pump([&] { return ConsoleHas("Client Refused: 127.0.0.1"); }));
    EXPECT_NE(second.Output(60).find("got ZV:BYE"), std::string::npos);
    std::ofstream(first.Folder() / "leave").put('\n');
    // The disconnect has to be seen before the third client starts, because it is what frees the
    // single place.
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; })) << "the first client leaves when told";
    Peer third("refused_client", {port});
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 2; }));
    EXPECT_EQ(CountOfType(1), 2u) << "the refused client raised no event";
}

TEST_F(TcpServer, ClientAndServerOfOneGameExchangePackets)
{
    const int32_t server = Call("network_create_server", {0, 0, 4});
    const int32_t client = Call("network_create_socket", {0});
    ASSERT_EQ(client, 1);
    // The server's half of the handshake has to make progress during this blocking call, as both
    // ends live in this process and nothing pumps until it returns.
    EXPECT_EQ(Call("network_connect", {client, "127.0.0.1", ServerPort(server)}), 0) << "0, not the socket id";
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
    const std::string accepted = EventsOfType(1)[0].at("socket");
    EXPECT_EQ(accepted, "2");

    // Both results include the header: 10 + 12 = 22 here and 13 + 12 = 25 for the answer.
    EXPECT_EQ(Call("network_send_packet", {client, TextBuffer("0123456789"), 10}), 22);
    EXPECT_EQ(Call("network_send_packet", {2, TextBuffer("to the client"), 13}), 25);
    ASSERT_TRUE(Pump([&] { return HasData("0123456789") && HasData("to the client"); }));
    for (const EventValues& event : EventsOfType(3)) {
        // The id names the receiving end: what client 1 sent arrives on the accepted socket 2, and
        // the other way round.
        if (event.at("text") == Quoted("0123456789"))
            EXPECT_EQ(event.at("id"), "2");
        else
            EXPECT_EQ(event.at("id"), "1");
        EXPECT_EQ(event.at("ip"), Quoted("127.0.0.1"));
    }

    CallBuiltin("network_destroy", {client});
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    // The event names the server's accepted end, not socket 1 that was destroyed here.
    EXPECT_EQ(EventsOfType(2)[0].at("socket"), "2");
}

TEST_F(TcpServer, BackgroundConnectsReportTheirOutcome)
{
    const int32_t server = Call("network_create_server", {0, 0, 4});
    const int32_t good = Call("network_create_socket", {0});
    const int32_t refused = Call("network_create_socket", {0});
    // The background form returns the socket id at once, where the blocking form returns 0 on
    // success; the outcome follows as an event of type 4.
    EXPECT_EQ(Call("network_connect_async", {good, "127.0.0.1", ServerPort(server)}), good);
    // A port that was just free: nothing listens there.
    const int32_t spare = Call("network_create_server", {0, 0, 1});
    // The port is read while the spare server still exists, since destroying it gives up the
    // socket that knows it.
    const int closedPort = ServerPort(spare);
    CallBuiltin("network_destroy", {spare});
    EXPECT_EQ(Call("network_connect_async", {refused, "127.0.0.1", closedPort}), refused);
    const int32_t raw = Call("network_create_socket", {0});
    // A raw connect to a framed server succeeds as soon as the connection stands, but without a
    // login it raises no connect event on the server. That is why three outcomes go with a single
    // connection below.
    EXPECT_EQ(Call("network_connect_raw_async", {raw, "127.0.0.1", ServerPort(server)}), raw);
    ASSERT_TRUE(Pump([&] { return CountOfType(4) == 3; }));
    for (const EventValues& event : EventsOfType(4)) {
        EXPECT_EQ(event.at("socket"), event.at("id"));
        EXPECT_EQ(event.at("succeeded"), event.at("id") == std::to_string(refused) ? "0" : "1");
        EXPECT_EQ(event.at("ip"), Quoted("127.0.0.1"));
    }
    EXPECT_TRUE(Pump([&] { return CountOfType(1) == 1; })) << "the server saw the handshake through";
}

TEST_F(TcpServer, HandshakeAgainstPythonServers)
{
    {
        SCOPED_TRACE("a server that never greets");
        // Config 0 is the connect time-out in milliseconds, kept short because this case has to
        // wait it out in full.
        CallBuiltin("network_set_config", {0, 400});
        Peer peer("silent_server");
        const int32_t socket = Call("network_create_socket", {0});
        const BuiltinCall call = CallBuiltin("network_connect", {socket, "127.0.0.1", peer.Port()});
        EXPECT_LT(call.Number(), 0);
        EXPECT_TRUE(Has(call.console, "Handshake step 1 timed out")) << "the handshake waited for the time-out";
        CallBuiltin("network_destroy", {socket});
    }
    {
        SCOPED_TRACE("a wrong greeting");
        // The wrong greeting ends the wait, however late a busy machine lets the server send it.
        CallBuiltin("network_set_config", {0, 60000});
        Peer peer("greeting_server", {"wrong"});
        const int32_t socket = Call("network_create_socket", {0});
        const BuiltinCall call = CallBuiltin("network_connect", {socket, "127.0.0.1", peer.Port()});
        EXPECT_LT(call.Number(), 0);
        EXPECT_TRUE(Has(call.console, "Handshake step 1 failed (format mismatch)"));
        CallBuiltin("network_destroy", {socket});
    }
    {
        SCOPED_TRACE("a good server");
        Peer peer("greeting_server", {"good"});
        const int32_t socket = Call("network_create_socket", {0});
        // The time-out is still the 60000 set in the block before. The name "localhost" also takes
        // the connect through name lookup.
        ASSERT_EQ(Call("network_connect", {socket, "localhost", peer.Port()}), 0);
        EXPECT_EQ(Call("network_send_packet", {socket, TextBuffer("ping me"), 7}), 19);
        ASSERT_TRUE(Pump([&] { return HasData("back to you"); }));
        const std::string out = peer.Output(60);
        EXPECT_NE(out.find("reply True"), std::string::npos) << out;
        EXPECT_NE(out.find("packet ping me"), std::string::npos) << out;
    }
}

TEST_F(TcpServer, MalformedTrafficIsDroppedWithAMessage)
{
    // Raw leaves out the login, not the framing: the server still reads 12-byte headers in the
    // stream, which is how it comes to judge the size announced below.
    const int32_t server = Call("network_create_server_raw", {0, 0, 4});
    const int32_t client = Call("network_create_socket", {0});
    ASSERT_EQ(Call("network_connect_raw", {client, "127.0.0.1", ServerPort(server)}), 0);
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
    // A header that announces 17 MiB: the server must not wait for it, nor reserve it.
    std::string header(12, '\0');
    Packet_WriteHeader(reinterpret_cast<uint8_t*>(header.data()), NETWORK_MAX_PACKET + 1024 * 1024);
    // A raw send adds no header of its own, so exactly these 12 bytes go out and the result is 12,
    // not 24.
    EXPECT_EQ(Call("network_send_raw", {client, TextBuffer(header), 12}), 12);
    // A server that waited for the announced payload would keep the connection open, and this pump
    // would run out without a disconnect.
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    EXPECT_TRUE(ConsoleHas("sent a packet of impossible size"));
    EXPECT_EQ(CountOfType(3), 0u);
}

TEST_F(TcpServer, SendsLargerThanTheSystemTakesAtOnceArriveWholeAndInOrder)
{
    const int32_t server = Call("network_create_server_raw", {0, 0, 4});
    const int32_t client = Call("network_create_socket", {0});
    ASSERT_EQ(Call("network_connect_raw", {client, "127.0.0.1", ServerPort(server)}), 0);
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
    // 8 MiB in one frame, far more than the loopback connection holds unread.
    constexpr int kPackets = 128;
    // 128 packets of 65536 bytes are 8388608 bytes of payload, plus 12 bytes of header for each.
    constexpr int kSize = 65536;
    for (int i = 0; i < kPackets; ++i) {
        // The fill letter changes with each packet and repeats after 26, so swapped or mixed
        // neighbours show up in the comparison.
        const std::string payload(kSize, static_cast<char>('A' + i % 26));
        // Nothing pumps between these sends, so the part the system does not take has to be kept
        // and written later; each call still reports the whole 65536 + 12 bytes.
        ASSERT_EQ(Call("network_send_packet", {client, TextBuffer(payload), kSize}), kSize + 12) << i;
    }
    // A bound for a busy machine (or a sanitizer build): each poll of the pump sleeps between reads.
    ASSERT_TRUE(Pump([&] { return CountOfType(3) == kPackets; }, 180)) << CountOfType(3);
    const auto events = EventsOfType(3);
    for (int i = 0; i < kPackets; ++i) {
        // A wrong size ends the test here, before 64 KiB texts are compared and printed for each
        // packet.
        ASSERT_EQ(events[static_cast<size_t>(i)].at("size"), std::to_string(kSize));
        EXPECT_EQ(events[static_cast<size_t>(i)].at("text"),
                  Quoted(std::string(kSize, static_cast<char>('A' + i % 26))))
            << i;
    }
}
