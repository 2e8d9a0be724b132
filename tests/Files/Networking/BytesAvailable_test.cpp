// How many bytes wait to be read on a game socket: what the peer sent and nobody read yet, the
// next datagram alone on a datagram socket, and 0 when nothing waits or the question fails.
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {
// A connected local pair: the first end is wrapped by a game socket, the second is the peer.
// Local sockets hand a sent byte to the other end before the send returns, so counts are exact.
struct LocalPair {
    explicit LocalPair(int type, uint32_t kind)
    {
        int handles[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, type, 0, handles), 0);
        socket = new kkSocket(handles[0], kind);
        peer = handles[1];
    }
    ~LocalPair()
    {
        delete socket;
        if (peer >= 0)
            close(peer);
    }
    void Send(size_t size) const
    {
        const std::vector<uint8_t> bytes(size, 0x5A);
        ASSERT_EQ(send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(size));
    }
    size_t Read(size_t size) const
    {
        std::vector<uint8_t> bytes(size);
        return static_cast<size_t>(recv(socket->handle, bytes.data(), bytes.size(), MSG_DONTWAIT));
    }
    kkSocket* socket = nullptr;
    int peer = -1;
};
} // namespace

TEST(BytesAvailable, CountsWhatWaitsUnreadAndFollowsTheReads)
{
    // A stream counts every send, not only the last; one read on a datagram socket takes one
    // datagram, so only the next one counts.
    struct Case {
        const char* name;
        int type;
        uint32_t kind;
        size_t sends[2];
        int64_t waiting;
        size_t read;
        size_t taken;
        int64_t left;
    };
    const Case cases[] = {
        {"stream", SOCK_STREAM, SOCKET_TCP, {5, 1000}, 1005, 300, 300, 705},
        {"datagram", SOCK_DGRAM, SOCKET_UDP, {10, 20}, 10, 100, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalPair pair(c.type, c.kind);
        EXPECT_EQ(kkSocket_BytesAvailable(pair.socket), 0);
        for (size_t size : c.sends)
            pair.Send(size);
        EXPECT_EQ(kkSocket_BytesAvailable(pair.socket), c.waiting);
        EXPECT_EQ(pair.Read(c.read), c.taken);
        EXPECT_EQ(kkSocket_BytesAvailable(pair.socket), c.left);
    }
}

TEST(BytesAvailable, AStreamCountsToTheEndAndPastItsPeer)
{
    LocalPair pair(SOCK_STREAM, SOCKET_TCP);
    pair.Send(705);
    EXPECT_EQ(pair.Read(705), 705u);
    EXPECT_EQ(kkSocket_BytesAvailable(pair.socket), 0);

    // What arrived before the peer went away can still be read, and is still counted.
    pair.Send(64);
    close(pair.peer);
    pair.peer = -1;
    EXPECT_EQ(kkSocket_BytesAvailable(pair.socket), 64);
    EXPECT_EQ(pair.Read(64), 64u);
    EXPECT_EQ(kkSocket_BytesAvailable(pair.socket), 0);
}

TEST(BytesAvailable, NoHandleOrAFailedQuestionGivesNothing)
{
    kkSocket unopened(SOCKET_TCP);
    ASSERT_LT(unopened.handle, 0);
    EXPECT_EQ(kkSocket_BytesAvailable(&unopened), 0);

    // A listening socket holds no bytes to read: the system refuses the question.
    int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    kkSocket server(listening, SOCKET_TCP);
    EXPECT_EQ(kkSocket_BytesAvailable(&server), 0);
}
