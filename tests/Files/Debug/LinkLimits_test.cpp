// What a peer of the debugger link can make the engine do: a burst is served a budget at a time
// without loss, a flood is cut off at a fixed cap, a peer that does not read its replies is dropped,
// and a client that reconnects at once is never refused. Loopback clients on real sockets.

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Host/Net/Socket.h"
#include "Host/Os/Clock.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(120);
// The longest one serve may take with a client that reads nothing: a stalled reply is waited for a
// quarter of a second, once, and a busy machine may pause the test for a few seconds more; a wait per
// request (thousands of them) would take many minutes.
constexpr auto kLongestServe = std::chrono::seconds(30);

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One debugger request: the four header words and the payload words.
std::vector<uint8_t> Request(uint32_t command, const std::vector<uint32_t>& payload = {})
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, DEBUG_PACKET_MAGIC);
    PutWord(bytes, DEBUG_PACKET_MARK);
    PutWord(bytes, 0);
    PutWord(bytes, command);
    for (uint32_t word : payload)
        PutWord(bytes, word);
    return bytes;
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& packet, size_t count)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(packet.size() * count);
    for (size_t i = 0; i < count; ++i)
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    return bytes;
}

// Reads exactly size bytes, serving the server between tries; false on close or at the deadline.
bool ReadExactly(int fd, void* out, size_t size, const std::function<void()>& serve)
{
    auto* bytes = static_cast<uint8_t*>(out);
    size_t got = 0;
    const auto end = Clock::now() + kDeadline;
    while (got < size && Clock::now() < end) {
        serve();
        const int64_t n = host::Recv(fd, bytes + got, size - got);
        if (n == 0 || n == -2)
            return false;
        if (n > 0)
            got += static_cast<size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got == size;
}

// Connects and passes the login handshake; -1 when the server refused or failed it.
int LogIn(int port, const std::function<void()>& serve)
{
    const int fd = host::TcpConnect("127.0.0.1", port, 2000);
    if (fd < 0)
        return -1;
    char greeting[HANDSHAKE_GREETING_SIZE] = {};
    if (!ReadExactly(fd, greeting, sizeof greeting, serve) ||
        std::memcmp(greeting, HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) != 0) {
        host::Close(fd);
        return -1;
    }
    std::vector<uint8_t> reply;
    for (uint32_t word : {HANDSHAKE_REPLY_WORD1, HANDSHAKE_REPLY_WORD2, HANDSHAKE_REPLY_SIZE, 0u})
        PutWord(reply, word);
    uint8_t final[HANDSHAKE_FINAL_SIZE] = {};
    if (host::Send(fd, reply.data(), reply.size(), 1000) != static_cast<int64_t>(reply.size()) ||
        !ReadExactly(fd, final, sizeof final, serve)) {
        host::Close(fd);
        return -1;
    }
    return fd;
}

// Sends the bytes from a thread for as long as the peer takes them.
class Flooder {
public:
    Flooder(int fd, std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes)), m_thread([this, fd] {
              size_t at = 0;
              while (at < m_bytes.size()) {
                  const int64_t n = host::Send(fd, m_bytes.data() + at, m_bytes.size() - at, 5000);
                  if (n <= 0)
                      break;
                  at += static_cast<size_t>(n);
              }
              m_sent = at;
          })
    {
    }
    ~Flooder() { Join(); }
    size_t Join()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }

private:
    std::vector<uint8_t> m_bytes;
    std::atomic<size_t> m_sent{0};
    std::thread m_thread;
};

// A debug link that counts what the server hands on, optionally answering each packet with a
// reply of the given size.
class CountingLink : public kkDebugLink {
public:
    void OnLogin(kkSocket*) override { ++logins; }
    void OnPacket(kkSocket* client, IBuffer*, const uint8_t*, int32_t) override
    {
        ++packets;
        if (!reply.empty())
            kkSocket_Send(client, reply.data(), static_cast<int32_t>(reply.size()));
    }
    void OnDisconnect(kkSocket*) override { ++disconnects; }

    int logins = 0;
    int disconnects = 0;
    size_t packets = 0;
    std::vector<uint8_t> reply;
};

class DebugServerLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.debugLink = &link;
        std::strcpy(server.bindAddress, "127.0.0.1");
        ASSERT_EQ(kkServer_Listen(&server, SOCKET_TCP, 0, 1, true), 0);
        port = kkServer_GetPort(&server);
    }

    // One poll; checks that it kept to the packet budget and the receive cap.
    void Serve()
    {
        const size_t before = link.packets;
        kkServer_Process(&server);
        const size_t handed = link.packets - before;
        EXPECT_LE(handed, CLIENT_PACKET_BUDGET);
        mostPerPoll = std::max(mostPerPoll, handed);
        for (kkSocket* client : server.clients)
            EXPECT_LE(client->packetCarry.size(), CLIENT_RECEIVE_CAP);
    }

    // Serves until the condition holds or the deadline passes.
    bool ServeUntil(const std::function<bool()>& condition)
    {
        const auto end = Clock::now() + kDeadline;
        while (!condition() && Clock::now() < end) {
            Serve();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return condition();
    }

    CountingLink link;
    kkServer server{false};
    int port = 0;
    size_t mostPerPoll = 0;
};
} // namespace

TEST_F(DebugServerLimits, BurstIsServedABudgetAtATimeWithoutLoss)
{
    const int fd = LogIn(port, [this] { Serve(); });
    ASSERT_GE(fd, 0);
    constexpr size_t kCount = 1000;
    const std::vector<uint8_t> burst = Repeat(Request(DEBUG_CMD_PICKED), kCount);
    ASSERT_EQ(host::Send(fd, burst.data(), burst.size(), 1000), static_cast<int64_t>(burst.size()));
    EXPECT_TRUE(ServeUntil([this] { return link.packets == kCount; })) << link.packets << " packets arrived";
    // Nothing more is sent: what the budget left over is served by later polls all the same.
    EXPECT_EQ(mostPerPoll, CLIENT_PACKET_BUDGET);
    EXPECT_EQ(link.disconnects, 0);
    ASSERT_EQ(server.clients.size(), 1u);
    EXPECT_TRUE(server.clients[0]->packetCarry.empty());
    host::Close(fd);
}

TEST_F(DebugServerLimits, FloodIsCutOffAtTheReceiveCapAndTheServerGoesOn)
{
    const int fd = LogIn(port, [this] { Serve(); });
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> packet = Request(DEBUG_CMD_PICKED);
    size_t sent = 0;
    {
        Flooder flooder(fd, Repeat(packet, 16u * 1024u * 1024u / packet.size()));
        EXPECT_TRUE(ServeUntil([this] { return link.disconnects == 1; })) << "the flooding client stayed";
        host::Close(fd);
        sent = flooder.Join();
    }
    // A few polls' worth of packets were served; far more were sent than the cap holds.
    EXPECT_GT(link.packets, 0u);
    EXPECT_LT(link.packets * packet.size(), size_t{CLIENT_RECEIVE_CAP});
    EXPECT_GT(sent, size_t{CLIENT_RECEIVE_CAP});
    EXPECT_TRUE(server.clients.empty());

    const int again = LogIn(port, [this] { Serve(); });
    EXPECT_GE(again, 0) << "a new client logs in after the flood";
    EXPECT_EQ(link.logins, 2);
    host::Close(again);
}

TEST_F(DebugServerLimits, FramedPacketLargerThanTheCapDropsTheClient)
{
    const int fd = LogIn(port, [this] { Serve(); });
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> header;
    for (uint32_t word : {PACKET_HEADER_MAGIC, PACKET_HEADER_SIZE, CLIENT_RECEIVE_CAP})
        PutWord(header, word);
    ASSERT_EQ(host::Send(fd, header.data(), header.size(), 1000), static_cast<int64_t>(header.size()));
    EXPECT_TRUE(ServeUntil([this] { return link.disconnects == 1; }));
    host::Close(fd);
}

TEST_F(DebugServerLimits, ClientThatDoesNotReadItsRepliesIsDropped)
{
    const int fd = LogIn(port, [this] { Serve(); });
    ASSERT_GE(fd, 0);
    link.reply.assign(64 * 1024, 0x5A);
    // Well under the cap, but the replies to it fill every socket buffer between the two ends.
    const std::vector<uint8_t> requests = Repeat(Request(DEBUG_CMD_PICKED), 4096);
    ASSERT_EQ(host::Send(fd, requests.data(), requests.size(), 1000), static_cast<int64_t>(requests.size()));
    auto longest = Clock::duration::zero();
    EXPECT_TRUE(ServeUntil([&] {
        const auto start = Clock::now();
        Serve();
        longest = std::max(longest, Clock::now() - start);
        return link.disconnects == 1;
    }));
    EXPECT_LT(link.packets, 4096u);
    // One stalled reply is waited for briefly, never once per request.
    EXPECT_LT(longest, kLongestServe);
    host::Close(fd);
}

namespace {
// The engine's own debugger server, started as the game start-up starts it.
class DebuggerLinkLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timing_Init();
        g_GameMajorVersion = 2;
        g_GeneralSettings.debuggerPort = 0;
        g_DebugMode = false;
        g_Profiler.Init(nullptr, 0, nullptr);
        Debug_StartServer();
        ASSERT_NE(g_pDebugServer, nullptr);
        port = g_DebugLink.serverPort;
    }
    void TearDown() override
    {
        Debug_Shutdown();
        g_Profiler.Free();
        g_GameMajorVersion = 0;
        g_GeneralSettings.debuggerPort = GEN8_DEFAULT_DEBUGGER_PORT;
    }

    int port = 0;
};
} // namespace

TEST_F(DebuggerLinkLimits, TwentyBackToBackReconnectsAllLogIn)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The last client's close and this connection reach the server in the same poll.
        const int fd = LogIn(port, [] { Debug_Update(); });
        ASSERT_GE(fd, 0) << "the server refused a client after the last one had gone";
        EXPECT_TRUE(Debug_IsConnected());
        host::Close(fd);
    }
    const auto end = Clock::now() + kDeadline;
    while (Debug_IsConnected() && Clock::now() < end)
        Debug_Update();
    EXPECT_FALSE(Debug_IsConnected());
}

TEST_F(DebuggerLinkLimits, StatusFloodNeverStallsAFrameAndTheLinkRecovers)
{
    const int fd = LogIn(port, [] { Debug_Update(); });
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> status = Request(DEBUG_CMD_STATUS, {7, 0});
    auto longest = Clock::duration::zero();
    {
        // The flooder never reads a reply.
        Flooder flooder(fd, Repeat(status, 32u * 1024u * 1024u / status.size()));
        const auto end = Clock::now() + kDeadline;
        while (Debug_IsConnected() && Clock::now() < end) {
            const auto start = Clock::now();
            Debug_Update();
            longest = std::max(longest, Clock::now() - start);
        }
        EXPECT_FALSE(Debug_IsConnected()) << "the flooding client stayed";
        host::Close(fd);
        flooder.Join();
    }
    EXPECT_LT(longest, kLongestServe);

    const int again = LogIn(port, [] { Debug_Update(); });
    ASSERT_GE(again, 0);
    EXPECT_TRUE(Debug_IsConnected());
    // The link answers as before: the picked-instance request gets its 16-byte reply.
    const std::vector<uint8_t> picked = Request(DEBUG_CMD_PICKED);
    ASSERT_EQ(host::Send(again, picked.data(), picked.size(), 1000), static_cast<int64_t>(picked.size()));
    uint8_t reply[16] = {};
    ASSERT_TRUE(ReadExactly(again, reply, sizeof reply, [] { Debug_Update(); }));
    uint32_t command = 0;
    std::memcpy(&command, reply + 8, 4);
    EXPECT_EQ(command, uint32_t{DEBUG_CMD_PICKED});
    host::Close(again);
}
