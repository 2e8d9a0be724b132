// What one game server does for clients that flood it, hold memory or never finish their
// handshake: every packet of a flood arrives in order while each poll hands on a bounded number,
// the client that would pass the server's hold cap is dropped, silent clients are closed after the
// handshake time-out, waiting connections are all accepted at once, and an upgrade request cut
// across writes is answered. A WebSocket client flooded by its server keeps the same budgets.
// python3 peers on loopback.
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
#include <fstream>
#include <functional>
#include <thread>

namespace {
constexpr uint32_t kFloodPackets = 2000;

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

    // Reads with read() until it says it is done (180 s at most, for a busy machine or a sanitizer
    // build); what each read that handed something on queued, in order.
    std::vector<uint32_t> ReadUntilDone(const std::function<bool()>& read)
    {
        std::vector<uint32_t> reads;
        bool done = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (!done && std::chrono::steady_clock::now() < end) {
            const int32_t before = AsyncRequest_CurrentId();
            {
                BuiltinCapture capture(&m_errors, &m_console);
                done = read();
                HTTP_AsyncPass();
            }
            const auto queued = static_cast<uint32_t>(AsyncRequest_CurrentId() - before);
            if (queued > 0)
                reads.push_back(queued);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(done) << "the read came to its end";
        return reads;
    }

    // A client floods kFloodPackets numbered packets and closes; its socket is read directly, with
    // the byte budget and deadline given, until the close is seen. Every packet must arrive once,
    // in order; what each read queued.
    std::vector<uint32_t> ReadFloodToItsEnd(size_t byteBudget, int64_t deadline)
    {
        const int32_t server = Call("network_create_server", {0, 0, 4});
        Peer peer("packet_flood", {std::to_string(ServerPort(server)), std::to_string(kFloodPackets)});
        EXPECT_TRUE(Pump([&] { return CountOfType(1) == 1; }));
        kkServer* listener = Socket_Slot(server)->server;
        if (listener->clients.size() != 1) {
            ADD_FAILURE() << "clients: " << listener->clients.size();
            return {};
        }
        kkSocket* client = listener->clients[0];
        const std::vector<uint32_t> reads = ReadUntilDone(
            [&] { return kkSocket_ReadStream(client, listener, 0, byteBudget, deadline) == StreamRead::Closed; });
        EXPECT_EQ(Numbers(), Counting(kFloodPackets)) << "every packet, once, in order";
        kkServer_DropClient(listener, client, true);
        return reads;
    }

    // A WebSocket server floods a ws client with kFloodPackets numbered packets (half in one
    // message, the rest one message each, pings among them); the client's socket is read
    // directly, with the byte budget and deadline given, until every packet arrived (with a message
    // holding a broken packet among them when broken). Every packet must arrive once, in order; what
    // each read queued.
    std::vector<uint32_t> ReadClientFloodToItsEnd(size_t byteBudget, int64_t deadline, bool broken = false)
    {
        Peer peer("flood_ws_server", {std::to_string(kFloodPackets), broken ? "broken" : ""});
        const int32_t socket = Call("network_create_socket", {6});
        const std::string url = "ws://127.0.0.1:" + std::to_string(peer.Port()) + "/";
        EXPECT_EQ(Call("network_connect_raw", {socket, url.c_str(), 0}), 0);
        kkSocket* client = Socket_Get(socket);
        if (client == nullptr) {
            ADD_FAILURE() << "no socket";
            return {};
        }
        const std::vector<uint32_t> reads = ReadUntilDone([&] {
            kkSocket_ReadStream(client, nullptr, 0, byteBudget, deadline);
            return CountOfType(3) >= kFloodPackets;
        });
        EXPECT_EQ(Numbers(), Counting(kFloodPackets)) << "every packet, once, in order";
        EXPECT_FALSE(kkSocket_HasWaitingWork(client));
        CallBuiltin("network_destroy", {socket});
        return reads;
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
    // Each client logs in once the server has taken in all that the one before it sent (the first
    // holds its packet's header and all its bytes but the last), so they pass the cap in turn.
    kkServer* listener = Socket_Slot(server)->server;
    ASSERT_TRUE(Pump([&] {
        return listener->clients.size() == 1 && kkSocket_HeldBytes(listener->clients[0]) == 12 + 600000 - 1;
    }));
    std::ofstream(peer.Folder() / "port.go1") << "go";
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 1; }));
    std::ofstream(peer.Folder() / "port.go2") << "go";
    ASSERT_TRUE(Pump([&] { return CountOfType(2) == 2; }));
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
    ASSERT_TRUE(Pump([&] { return ConsoleCount("did not finish its handshake within 100 ms") == 6; }));
    for (Peer* peer : {&framedPeer, &websocketPeer}) {
        const std::string out = peer->Output(60);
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
    ASSERT_TRUE(peer.WaitForOutput("connected 5")) << peer.Output();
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
    ASSERT_TRUE(Pump([&] { return HasData("after a split request") && HasData("right behind the request"); }));
    EXPECT_EQ(CountOfType(1), 2u);
    const std::string out = peer.Output(60);
    EXPECT_NE(out.find("answer HTTP/1.1 101 Switching Protocols True"), std::string::npos) << out;
    EXPECT_FALSE(ConsoleHas("WS handshake failed"));
}

TEST_F(ServerLimits, AReadPastItsDeadlineHandsOnAFewPacketsAndKeepsTheRestInOrder)
{
    // A deadline long past: each read hands on only the packets before its first look at the clock.
    const std::vector<uint32_t> reads = ReadFloodToItsEnd(0, 1);
    ASSERT_FALSE(reads.empty());
    EXPECT_LE(*std::max_element(reads.begin(), reads.end()), 8u);
}

TEST_F(ServerLimits, AReadWithinItsByteBudgetHandsOnAFewPacketsAndKeepsTheRestInOrder)
{
    // Packets of 16 bytes: a read of at most 160 bytes hands on at most 10 of them.
    const std::vector<uint32_t> reads = ReadFloodToItsEnd(160, 0);
    ASSERT_FALSE(reads.empty());
    EXPECT_LE(*std::max_element(reads.begin(), reads.end()), 10u);
}

// A ws client's read: the same budgets as a server's, the deadline's and the byte budget's.
struct ReadBudgetCase {
    const char* name;
    size_t byteBudget;
    int64_t deadline;
    uint32_t most;
};
constexpr ReadBudgetCase kClientReadCases[] = {
    {"past its deadline", 0, 1, 8},
    {"within its byte budget", 160, 0, 10},
};

TEST_F(ServerLimits, AWebSocketClientsReadKeepsItsBudgetAndTheRestWaitsInOrder)
{
    for (const ReadBudgetCase& c : kClientReadCases) {
        SCOPED_TRACE(c.name);
        AsyncLog().clear();
        const std::vector<uint32_t> reads = ReadClientFloodToItsEnd(c.byteBudget, c.deadline);
        ASSERT_FALSE(reads.empty());
        EXPECT_LE(*std::max_element(reads.begin(), reads.end()), c.most);
    }
}

TEST_F(ServerLimits, AWebSocketClientReportsABrokenMessageAndReadsOnInOrder)
{
    const std::vector<uint32_t> reads = ReadClientFloodToItsEnd(160, 0, true);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(ConsoleCount("UnpackZVS() didn't like it"), 1u) << "the broken message is reported once";
}
