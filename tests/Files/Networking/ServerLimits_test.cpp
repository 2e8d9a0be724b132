// What one game server does for clients that flood it, hold memory or never finish their
// handshake: every packet of a flood arrives in order while each poll hands on a bounded number,
// the client that would pass the server's hold cap is dropped, silent clients are closed after the
// handshake time-out, waiting connections are all accepted at once, and an upgrade request cut
// across writes is answered. python3 peers on loopback.
#include "NetworkCalls.h"
#include "NetworkFixture.h"

#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Read.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
class ServerLimits : public NetworkTest {
protected:
    // Polls until the flooding client's disconnect event (180 s at most, for a busy machine or a
    // sanitizer build); the most events one poll queued.
    uint32_t PollUntilDisconnect()
    {
        uint32_t most = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (CountOfType(2) == 0 && std::chrono::steady_clock::now() < end) {
            const int32_t before = AsyncRequest_CurrentId();
            {
                BuiltinCapture capture(&m_errors, &m_console);
                Network_Process();
                HTTP_AsyncPass();
            }
            const auto queued = static_cast<uint32_t>(AsyncRequest_CurrentId() - before);
            most = std::max(most, queued);
            if (queued == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return most;
    }

    // A client floods 2000 numbered packets and closes; its socket is read directly, with the byte
    // budget and deadline given, until the close is seen. Every packet must arrive once, in order;
    // the most events one read queued.
    uint32_t ReadFloodToItsEnd(size_t byteBudget, int64_t deadline)
    {
        constexpr uint32_t kPackets = 2000;
        const int32_t server = Call("network_create_server", {0, 0, 4});
        Peer peer("packet_flood", {std::to_string(ServerPort(server)), std::to_string(kPackets)});
        EXPECT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
        kkServer* listener = Socket_Slot(server)->server;
        if (listener->clients.size() != 1) {
            ADD_FAILURE() << "clients: " << listener->clients.size();
            return 0;
        }
        kkSocket* client = listener->clients[0];
        uint32_t most = 0;
        bool closed = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (!closed && std::chrono::steady_clock::now() < end) {
            const int32_t before = AsyncRequest_CurrentId();
            {
                BuiltinCapture capture(&m_errors, &m_console);
                closed = kkSocket_ReadStream(client, listener, 0, byteBudget, deadline) == StreamRead::Closed;
                HTTP_AsyncPass();
            }
            const auto queued = static_cast<uint32_t>(AsyncRequest_CurrentId() - before);
            most = std::max(most, queued);
            if (queued == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(closed) << "the peer's close is seen once all it sent was handed on";
        EXPECT_EQ(Numbers(), Counting(kPackets)) << "every packet, once, in order";
        kkServer_DropClient(listener, client, true);
        return most;
    }

    // The numbers the data events carried (each a 4-byte little-endian word), in arrival order.
    std::vector<uint32_t> Numbers() const
    {
        std::vector<uint32_t> numbers;
        for (const EventValues& event : EventsOfType(3)) {
            const std::string& text = event.at("text"); // quoted
            if (text.size() != 6)
                return {};
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value |= static_cast<uint32_t>(static_cast<uint8_t>(text[1 + i])) << (8 * i);
            numbers.push_back(value);
        }
        return numbers;
    }

    static std::vector<uint32_t> Counting(uint32_t count)
    {
        std::vector<uint32_t> numbers(count);
        for (uint32_t i = 0; i < count; ++i)
            numbers[i] = i;
        return numbers;
    }

    size_t ConsoleCount(const std::string& text) const
    {
        return static_cast<size_t>(std::count_if(m_console.begin(), m_console.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }
};
} // namespace

TEST_F(ServerLimits, AFramedFloodArrivesWholeAndInOrderAFewPacketsAPoll)
{
    constexpr uint32_t kPackets = 20000;
    const int32_t server = Call("network_create_server", {0, 0, 4});
    ASSERT_EQ(server, 0);
    Peer peer("packet_flood", {std::to_string(ServerPort(server)), std::to_string(kPackets)});
    const uint32_t most = PollUntilDisconnect();
    EXPECT_LE(most, SERVER_PACKET_BUDGET + 1) << "one poll hands on at most the budget (and a connect event)";
    EXPECT_EQ(Numbers(), Counting(kPackets)) << "every packet, once, in order";
    const std::vector<EventValues> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().at("type"), "2") << "the disconnect comes after all the client sent before closing";
}

TEST_F(ServerLimits, AWebSocketFloodArrivesWholeAndInOrderAFewPacketsAPoll)
{
    // Half the packets in one message (handed on over several polls), the rest one message each
    // with pings among them.
    constexpr uint32_t kPackets = 6000;
    const int32_t server = Call("network_create_server_raw", {6, 0, 4});
    ASSERT_EQ(server, 0);
    Peer peer("packet_flood", {std::to_string(ServerPort(server)), std::to_string(kPackets), "ws"});
    const uint32_t most = PollUntilDisconnect();
    EXPECT_LE(most, SERVER_PACKET_BUDGET + 1);
    EXPECT_EQ(Numbers(), Counting(kPackets));
    EXPECT_EQ(Events().back().at("type"), "2");
}

TEST_F(ServerLimits, TheClientThatWouldPassTheHoldCapIsDroppedWithItsDisconnect)
{
    g_NetworkSettings.serverHoldCap = 1024 * 1024;
    const int32_t server = Call("network_create_server", {0, 0, 8});
    Peer peer("partial_holders", {std::to_string(ServerPort(server)), "3", "600000"});
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 2; }, 30));
    EXPECT_EQ(CountOfType(1), 3u);
    EXPECT_TRUE(ConsoleHas("would take the server past 1048576 bytes held for its clients, dropping it"));
    const std::vector<EventValues> connects = EventsOfType(1);
    const std::vector<EventValues> drops = EventsOfType(2);
    EXPECT_EQ(drops[0].at("socket"), connects[1].at("socket"));
    EXPECT_EQ(drops[1].at("socket"), connects[2].at("socket"));
    EXPECT_NE(Socket_Get(std::stoi(connects[0].at("socket"))), nullptr) << "the first client alone stays within it";
    EXPECT_TRUE(EventsOfType(3).empty());
}

TEST_F(ServerLimits, ClientsThatNeverFinishTheirHandshakeAreClosed)
{
    g_NetworkSettings.handshakeTimeoutMs = 100;
    const int32_t framed = Call("network_create_server", {0, 0, 8});
    const int32_t websocket = Call("network_create_server_raw", {6, 0, 8});
    Peer framedPeer("silent_clients", {std::to_string(ServerPort(framed)), "3"});
    Peer websocketPeer("silent_clients", {std::to_string(ServerPort(websocket)), "3"});
    ASSERT_TRUE(Pump([&] { return ConsoleCount("did not finish its handshake within 100 ms") == 6; }, 30));
    for (Peer* peer : {&framedPeer, &websocketPeer}) {
        const std::string out = peer->Output(10);
        for (const char* line : {"closed 0", "closed 1", "closed 2"})
            EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    EXPECT_TRUE(Events().empty()) << "clients that never connected raise no events";
    for (int32_t id = 2; id < 8; ++id)
        EXPECT_EQ(Socket_Get(id), nullptr) << "slot " << id << " is free again";
}

TEST_F(ServerLimits, EveryWaitingConnectionIsAcceptedInOnePoll)
{
    const int32_t server = Call("network_create_server_raw", {0, 0, 8});
    Peer peer("silent_clients", {std::to_string(ServerPort(server)), "5"});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (peer.Output().find("connected 5") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(peer.Output().find("connected 5"), std::string::npos);
    {
        BuiltinCapture capture(&m_errors, &m_console);
        Network_Process();
        HTTP_AsyncPass();
    }
    EXPECT_EQ(CountOfType(1), 5u) << "a raw server announces each client as it accepts it";
}

TEST_F(ServerLimits, AnUpgradeRequestCutAcrossWritesIsAnswered)
{
    const int32_t server = Call("network_create_server_raw", {6, 0, 4});
    Peer peer("upgrade_split", {std::to_string(ServerPort(server))});
    ASSERT_TRUE(Pump([&] { return HasData("after a split request") && HasData("right behind the request"); }, 30));
    EXPECT_EQ(CountOfType(1), 2u);
    const std::string out = peer.Output(10);
    EXPECT_NE(out.find("answer HTTP/1.1 101 Switching Protocols True"), std::string::npos) << out;
    EXPECT_FALSE(ConsoleHas("WS handshake failed"));
}

TEST_F(ServerLimits, AReadPastItsDeadlineHandsOnAFewPacketsAndKeepsTheRestInOrder)
{
    // A deadline long past: each read hands on only the packets before its first look at the clock.
    const uint32_t most = ReadFloodToItsEnd(0, 1);
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 8u);
}

TEST_F(ServerLimits, AReadWithinItsByteBudgetHandsOnAFewPacketsAndKeepsTheRestInOrder)
{
    // Packets of 16 bytes: a read of at most 160 bytes hands on at most 10 of them.
    const uint32_t most = ReadFloodToItsEnd(160, 0);
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 10u);
}
