// The relay client's in-order events (start, chat, preferences): what arrives ahead of its turn is
// held until the gap fills, and a flood from the relay cannot make the held set grow without bound.

#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_relay_proto.h"
#include "UdpTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr uint16_t DISCARD_PORT = 9;

struct RelayClient {
    Poll poll;
    NoCallbacks callbacks;
    Udp udp;
    UdpRelayProtocol relay{&udp, 7, LOOPBACK, DISCARD_PORT, 1, true};
    uint32_t nextId = 0;

    RelayClient() { udp.Init(0, &poll, &callbacks); }

    void Receive(uint8_t type, uint32_t sequence)
    {
        UdpRelayMsg msg;
        msg.type = type;
        msg.message_id = nextId++;
        msg.sequence = sequence;
        uint8_t bytes[UdpRelayMsg::MaxSize];
        relay.OnMsg(PeerAddress{LOOPBACK, DISCARD_PORT}, bytes, msg.Write(bytes));
    }

    // Sequence numbers of the delivered events of one type, in delivery order.
    std::vector<uint32_t> Delivered(UdpRelayProtocol::Event::Type type)
    {
        std::vector<uint32_t> sequences;
        UdpRelayProtocol::Event event;
        while (relay.GetEvent(&event))
            if (event.type == type)
                sequences.push_back(event.sequence);
        return sequences;
    }
};

struct FloodCase {
    const char* name;
    uint8_t type;
    uint32_t firstSequence;
    uint32_t step; // 0: the same message again and again
};

// None of the flood is the next expected message, so nothing is delivered and everything accepted
// is held. At most a window's worth is held and acknowledged; the rest waits for a re-send.
TEST(RollbackRelayOrder, AFloodAheadOfTurnHoldsAWindowAtMost)
{
    const FloodCase cases[] = {
        {"chat far ahead", UdpRelayMsg::ChatMsg, 1000, 1},
        {"chat counting up", UdpRelayMsg::ChatMsg, 1, 1},
        {"one chat message repeated", UdpRelayMsg::ChatMsg, 5, 0},
        {"preferences counting up", UdpRelayMsg::PlayerPrefs, 1, 1},
        {"one game start repeated", UdpRelayMsg::StartGame, 3, 0},
        {"largest sequence repeated", UdpRelayMsg::PlayerPrefs, UINT32_MAX, 0},
    };
    constexpr int FLOOD = 20000;
    constexpr size_t WINDOW = 64;
    for (const FloodCase& c : cases) {
        RelayClient client;
        for (int i = 0; i < FLOOD; i++)
            client.Receive(c.type, c.firstSequence + static_cast<uint32_t>(i) * c.step);
        EXPECT_LE(client.relay.HeldAheadOfTurn(), WINDOW) << c.name;
        EXPECT_LE(client.udp.datagrams_sent, WINDOW) << c.name << ": acknowledgements";
        UdpRelayProtocol::Event event;
        EXPECT_FALSE(client.relay.GetEvent(&event)) << c.name;
    }
}

// Within the window a late first message releases the held ones in order; chat and preferences keep
// separate turns; one refused for being too far ahead is taken when the relay sends it again later.
TEST(RollbackRelayOrder, HeldMessagesAreDeliveredInOrderOnceTheGapFills)
{
    RelayClient client;
    for (uint32_t sequence = 63; sequence >= 1; sequence--)
        client.Receive(UdpRelayMsg::ChatMsg, sequence);
    client.Receive(UdpRelayMsg::ChatMsg, 100); // too far ahead: not held, not acknowledged
    EXPECT_EQ(client.relay.HeldAheadOfTurn(), 63u);
    client.Receive(UdpRelayMsg::PlayerPrefs, 0); // its own turn, whatever chat waits for
    EXPECT_EQ(client.Delivered(UdpRelayProtocol::Event::kPlayerPrefs), std::vector<uint32_t>{0});

    client.Receive(UdpRelayMsg::ChatMsg, 0);
    std::vector<uint32_t> expected;
    for (uint32_t sequence = 0; sequence < 64; sequence++)
        expected.push_back(sequence);
    EXPECT_EQ(client.Delivered(UdpRelayProtocol::Event::kChatMsg), expected);
    EXPECT_EQ(client.relay.HeldAheadOfTurn(), 0u);

    client.Receive(UdpRelayMsg::ChatMsg, 100); // the re-send, now within the window
    EXPECT_EQ(client.relay.HeldAheadOfTurn(), 1u);
    uint32_t acknowledged = client.udp.datagrams_sent;
    client.Receive(UdpRelayMsg::ChatMsg, 10); // a copy of one delivered: acknowledged, not held
    EXPECT_EQ(client.udp.datagrams_sent, acknowledged + 1);
    EXPECT_EQ(client.relay.HeldAheadOfTurn(), 1u);
    EXPECT_TRUE(client.Delivered(UdpRelayProtocol::Event::kChatMsg).empty());
}
} // namespace
