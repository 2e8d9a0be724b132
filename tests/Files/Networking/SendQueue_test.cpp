// A game socket's send queue: what a flush hands over is taken from the queue's read offset on, and
// the bytes that went out are dropped all at once when the queue empties or once they are half of it.
#include "Files/Networking/Network_Socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {
// A connected pair of stream sockets; the first is wrapped by a game socket, the second is the peer.
struct SocketPair {
    SocketPair()
    {
        int handles[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, handles), 0);
        socket = new kkSocket(handles[0], SOCKET_TCP);
        peer = handles[1];
    }
    ~SocketPair()
    {
        delete socket;
        close(peer);
    }
    // Sends until the system takes nothing more: the peer never reads, so no room comes back.
    void FillTheSystem() const
    {
        const std::vector<uint8_t> chunk(64 * 1024, 0xEE);
        while (send(socket->handle, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        }
    }
    kkSocket* socket = nullptr;
    int peer = -1;
};

std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST(SendQueue, AFlushThatHandsOverAllFromTheOffsetEmptiesTheQueue)
{
    SocketPair pair;
    const std::vector<uint8_t> queued = Counting(1000);
    pair.socket->unsent = queued;
    pair.socket->unsentAt = 300;
    kkSocket_Flush(pair.socket);
    EXPECT_TRUE(pair.socket->unsent.empty());
    EXPECT_EQ(pair.socket->unsent.capacity(), 0u);
    EXPECT_EQ(pair.socket->unsentAt, 0u);
    std::vector<uint8_t> got(queued.size());
    ASSERT_EQ(recv(pair.peer, got.data(), got.size(), MSG_DONTWAIT), 700);
    got.resize(700);
    EXPECT_EQ(got, std::vector<uint8_t>(queued.begin() + 300, queued.end())) << "only the bytes from the offset on";
}

TEST(SendQueue, BytesThatWentOutAreDroppedOnlyOnceTheyAreHalfTheQueue)
{
    struct Case {
        size_t at;
        bool dropped;
    };
    constexpr size_t kQueued = 1u << 20;
    for (const Case& c :
         {Case{0, false}, Case{kQueued / 2 - 1, false}, Case{kQueued / 2, true}, Case{kQueued - 1, true}}) {
        SCOPED_TRACE(c.at);
        SocketPair pair;
        pair.FillTheSystem();
        const std::vector<uint8_t> queued = Counting(kQueued);
        pair.socket->unsent = queued;
        pair.socket->unsentAt = c.at;
        kkSocket_Flush(pair.socket);
        const std::vector<uint8_t> rest(queued.begin() + static_cast<std::ptrdiff_t>(c.at), queued.end());
        if (c.dropped) {
            EXPECT_EQ(pair.socket->unsentAt, 0u);
            EXPECT_EQ(pair.socket->unsent, rest) << "what is left moved to the front, in order";
        } else {
            EXPECT_EQ(pair.socket->unsentAt, c.at);
            EXPECT_EQ(pair.socket->unsent, queued) << "the queue is left in place";
        }
    }
}

TEST(SendQueue, TheCapCountsOnlyTheBytesNotHandedOverYet)
{
    SocketPair pair;
    pair.FillTheSystem();
    // A third of the queue went out already: it stays in place, and does not count against the cap.
    pair.socket->unsent.assign(SEND_QUEUE_CAP - 16, 0x11);
    pair.socket->unsentAt = pair.socket->unsent.size() / 3;
    const std::vector<uint8_t> more(1024, 0x22);
    EXPECT_EQ(kkSocket_Send(pair.socket, more.data(), static_cast<int32_t>(more.size())), 1024);
    EXPECT_FALSE(pair.socket->sendFailed);
    EXPECT_EQ(pair.socket->unsent.size(), SEND_QUEUE_CAP - 16 + 1024);
    // Past the cap, counted from the offset, the send fails.
    const std::vector<uint8_t> tooMany(SEND_QUEUE_CAP / 2, 0x33);
    EXPECT_EQ(kkSocket_Send(pair.socket, tooMany.data(), static_cast<int32_t>(tooMany.size())), -1);
    EXPECT_TRUE(pair.socket->sendFailed);
}
