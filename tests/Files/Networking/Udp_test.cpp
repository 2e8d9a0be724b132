// Datagram sockets and servers: framed and raw sends as a python3 receiver sees them, delivery,
// and reliable UDP through a python3 relay that drops every third datagram.
#include "NetworkCalls.h"
#include "NetworkFixture.h"

#include "Files/Networking/Network_Packet.h"
#include "Files/Networking/Network_Rely.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"
#include "Host/Net/Socket.h"
#include "Platform/CRC32.h"

#include <cstring>
#include <set>

namespace {
// Sends datagrams through the network builtins and checks the bytes on the wire as well as the
// events they raise. Config 2 makes a socket reliable: the usual 12-byte frame header gives way to
// one of the same length with a checksum, a type and an id, and a packet stays pending until its
// receiver acknowledges it. The reliable tests pump until the pending count is back at 0, because
// delivery alone does not show that the acknowledgement came home.
class Udp : public NetworkTest {};

// Port 0 binds the socket to a free port at once, so SocketPort can name it to a relay or a peer
// before anything is sent.
int32_t UdpSocketOnAnyPort()
{
    return Call("network_create_socket_ext", {1, 0});
}
} // namespace

TEST_F(Udp, SendsAsAPythonReceiverSeesThem)
{
    Peer sink("udp_sink");
    const int port = sink.Port();
    const int32_t socket = Call("network_create_socket", {1});
    const int32_t payload = TextBuffer(std::string(100, 'u'));
    EXPECT_EQ(Call("network_send_udp", {socket, "127.0.0.1", port, payload, 100}), 112);
    EXPECT_EQ(Call("network_send_udp_raw", {socket, "localhost", port, payload, 100}), 100);
    CallBuiltin("network_set_config", {2, socket});
    // A reliable send reports the payload alone, 100, although 112 bytes travel; the plain framed
    // send above counts its header.
    EXPECT_EQ(Call("network_send_udp", {socket, "127.0.0.1", port, payload, 100}), 100);
    EXPECT_EQ(Call("network_send_udp", {socket, "no.such.host.invalid", port, payload, 100}), -1);
    EXPECT_EQ(Call("network_send_udp", {socket, "127.0.0.1", port, payload, 1000}), 100) << "clipped to the buffer";
    // The receiver reports what it got once it gets to it: the raw datagram, and two framed ones.
    EXPECT_TRUE(sink.WaitForOutput("datagram 100 ") && sink.WaitForOutput("datagram 112 ", 2)) << sink.Output();
    const std::string out = sink.Output();
    // Little-endian words: 0xdeadc0de, the header size 12 and the payload size 0x64 = 100. The raw
    // datagram below starts directly with its payload, as 0x75 is 'u'.
    EXPECT_NE(out.find("datagram 112 dec0adde0c00000064000000"), std::string::npos) << out;
    EXPECT_NE(out.find("datagram 100 757575757575757575757575"), std::string::npos) << out;
    // The first and the last match differ only when the text occurs at least twice.
    EXPECT_NE(out.find("datagram 112 "), out.rfind("datagram 112 ")) << "a second 112-byte datagram, reliable";
}

TEST_F(Udp, DatagramServerDeliversEachDatagramWithItsSender)
{
    const int32_t server = Call("network_create_server", {1, 0, 4});
    const int32_t socket = UdpSocketOnAnyPort();
    ASSERT_GE(socket, 0);
    EXPECT_EQ(Call("network_send_udp", {socket, "127.0.0.1", ServerPort(server), TextBuffer("framed"), 6}), 18);
    EXPECT_EQ(Call("network_send_udp_raw", {socket, "127.0.0.1", ServerPort(server), TextBuffer("raw"), 3}), 3);
    ASSERT_TRUE(Pump([&] { return HasData("framed") && HasData("raw"); }));
    for (const EventValues& event : EventsOfType(3)) {
        // Datagrams have no accepted socket, so the event carries the server's own id, and "ip"
        // and "port" describe the sender.
        EXPECT_EQ(event.at("id"), std::to_string(server));
        EXPECT_EQ(event.at("ip"), Quoted("127.0.0.1"));
        EXPECT_EQ(event.at("port"), std::to_string(SocketPort(socket)));
    }
}

TEST_F(Udp, ReliablePacketsArriveOnceEachThroughALossyRelay)
{
    // Short times let many rounds of loss and resending fit into the 30 seconds of the pump.
    g_NetworkSettings.resendTime = 0.15f;
    g_NetworkSettings.ackTime = 0.05f;
    const int32_t a = UdpSocketOnAnyPort();
    const int32_t b = UdpSocketOnAnyPort();
    CallBuiltin("network_set_config", {2, a});
    CallBuiltin("network_set_config", {2, b});
    // Both sockets know only the relay's address as their peer; it passes what one sends on to the
    // other, so acknowledgements can be lost as well as packets.
    Peer relay("udp_relay", {std::to_string(SocketPort(a)), std::to_string(SocketPort(b))});
    const int relayPort = relay.Port();
    constexpr int kPackets = 30;
    for (int i = 0; i < kPackets; ++i) {
        const std::string text = "msg " + std::to_string(i);
        ASSERT_EQ(
            Call("network_send_udp", {a, "127.0.0.1", relayPort, TextBuffer(text), static_cast<int>(text.size())}),
            static_cast<int>(text.size()));
    }
    // At least, not exactly, 30 events: a duplicate then fails the size check below instead of
    // hanging the pump.
    ASSERT_TRUE(Pump([&] { return CountOfType(3) >= kPackets && Rely_PendingCount() == 0; }, 30))
        << "delivered " << CountOfType(3) << ", pending " << Rely_PendingCount();
    // A multiset keeps repeated texts, which a set would hide. Arrival order is not checked.
    std::multiset<std::string> texts;
    for (const EventValues& event : EventsOfType(3)) {
        EXPECT_EQ(event.at("id"), std::to_string(b));
        texts.insert(event.at("text"));
    }
    EXPECT_EQ(texts.size(), static_cast<size_t>(kPackets)) << "no packet twice";
    for (int i = 0; i < kPackets; ++i)
        EXPECT_EQ(texts.count(Quoted("msg " + std::to_string(i))), 1u) << i;
    // Without a single drop the test would pass with no resend ever having been needed.
    EXPECT_NE(relay.Output().find("dropped"), std::string::npos);
    // Quiet sockets exchange nothing more: no acknowledgement of an acknowledgement.
    Pump([] { return false; }, 0.5);
    EXPECT_EQ(Rely_PendingCount(), 0u);
    EXPECT_EQ(CountOfType(3), static_cast<size_t>(kPackets));
}

TEST_F(Udp, ReliableReceiverDropsBadDatagramsAndForeignAcknowledgements)
{
    const int32_t a = UdpSocketOnAnyPort();
    CallBuiltin("network_set_config", {2, a});
    const int portA = SocketPort(a);
    // Two plain sockets of the test: the peer a packet goes to, and a stranger.
    const int peer = host::UdpOpen();
    const int stranger = host::UdpOpen();
    ASSERT_EQ(host::Bind(peer, "127.0.0.1", 0), 0);
    ASSERT_EQ(host::Bind(stranger, "127.0.0.1", 0), 0);
    ASSERT_EQ(Call("network_send_udp", {a, "127.0.0.1", host::LocalPort(peer), TextBuffer("kept"), 4}), 4);
    ASSERT_TRUE(host::WaitReadable(peer, 2000));
    uint8_t datagram[64];
    // 16 bytes are the 12-byte header and "kept": checksum at 0, type at 4, id at 8, payload from
    // 12.
    ASSERT_EQ(host::RecvFrom(peer, datagram, sizeof(datagram), nullptr, 0, nullptr), 16);
    const uint32_t id = Packet_WordAt(datagram + 8);
    EXPECT_EQ(datagram[4], RELY_RELIABLE);
    // The checksum covers everything after itself, here 16 - 4 = 12 bytes.
    EXPECT_EQ(Packet_WordAt(datagram), CRC32_Buffer(datagram + 4, 12));

    auto ack = [&](int from) {
        uint8_t bytes[16] = {};
        bytes[4] = RELY_ACK;
        Packet_PutWord(bytes + 8, 999);
        Packet_PutWord(bytes + 12, id);
        // The checksum goes in last, since it covers the type, the acknowledgement's own id at 8
        // and the acknowledged id at 12.
        Packet_PutWord(bytes, CRC32_Buffer(bytes + 4, 12));
        host::SendTo(from, "127.0.0.1", portA, bytes, sizeof(bytes));
    };
    // The bytes are the same as the peer's later on, so the sender's address alone decides.
    ack(stranger);
    Pump([] { return false; }, 0.2);
    EXPECT_EQ(Rely_PendingCount(), 1u) << "an acknowledgement from another address does not count";
    ack(peer);
    ASSERT_TRUE(Pump([] { return Rely_PendingCount() == 0; }));

    // Five bytes cannot hold the 12-byte header.
    const uint8_t shortDatagram[5] = {1, 2, 3, 4, 1};
    host::SendTo(peer, "127.0.0.1", portA, shortDatagram, sizeof(shortDatagram));
    uint8_t corrupt[16];
    std::memcpy(corrupt, datagram, sizeof(corrupt));
    // Byte 14 lies in the payload, and the checksum is left as it was, so the two no longer match.
    corrupt[14] ^= 0xFF;
    host::SendTo(peer, "127.0.0.1", portA, corrupt, sizeof(corrupt));
    // The socket gets its own packet back from the peer: the first copy is valid and new, the
    // second repeats its id.
    host::SendTo(peer, "127.0.0.1", portA, datagram, 16);
    host::SendTo(peer, "127.0.0.1", portA, datagram, 16);
    // The repeated copy is sent last, so its message is the one to wait for before checking the
    // others.
    ASSERT_TRUE(Pump([&] { return ConsoleHas("Already received packet"); }));
    EXPECT_TRUE(ConsoleHas("RELY: short packet from 127.0.0.1"));
    EXPECT_TRUE(ConsoleHas("RELY: crc on incoming packet from 127.0.0.1"));
    EXPECT_EQ(CountOfType(3), 1u) << "the one good packet, once";
    EXPECT_TRUE(HasData("kept"));
    CallBuiltin("network_destroy", {a});
    EXPECT_EQ(Rely_PeerCount(), 0u) << "the socket's peers go with it";
    host::Close(peer);
    host::Close(stranger);
}
