// The socket layer's listen, accept and receive calls on loopback: a listening stream socket hands
// over a waiting connection with its peer's address, a datagram handle cannot listen, and reads
// tell bytes, a closed peer and nothing waiting apart.
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"
#include "Host/Net/Socket.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// A plain client socket connected to 127.0.0.1:port (blocking connect; loopback answers at once).
int ConnectTo(int port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return handle;
}

// Asks again every 10 ms while the answer is -1 ("nothing yet"), for up to 30 seconds.
template <typename Ask> int64_t Eventually(Ask ask)
{
    int64_t answer = ask();
    for (int attempt = 0; attempt < 3000 && answer == -1; ++attempt) {
        usleep(10000);
        answer = ask();
    }
    return answer;
}

int LocalPortOf(int handle)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    EXPECT_EQ(::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size), 0);
    return ntohs(address.sin_port);
}
} // namespace

TEST(SocketCalls, AListeningSocketHandsOverAWaitingConnectionWithItsPeer)
{
    kkSocket server(SOCKET_TCP);
    ASSERT_EQ(kkSocket_CreateForServer(&server), 0);
    ASSERT_EQ(kkSocket_Bind(&server, 0), 0);
    EXPECT_TRUE(ConsoleOf([&] { EXPECT_EQ(kkSocket_Listen(&server, 5), 0); }).empty());

    char address[64] = {};
    int port = 0;
    // Nobody waits: no handle, and no error printed for it.
    EXPECT_TRUE(ConsoleOf([&] { EXPECT_EQ(kkSocket_Accept(&server, address, sizeof address, &port), -1); }).empty());

    const int client = ConnectTo(host::LocalPort(server.handle));
    const auto accepted =
        static_cast<int>(Eventually([&] { return kkSocket_Accept(&server, address, sizeof address, &port); }));
    ASSERT_GE(accepted, 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, LocalPortOf(client));

    // What the client sends is read on the accepted end; a closed client reads as 0.
    kkSocket connection(accepted, SOCKET_TCP);
    ASSERT_EQ(::send(client, "ping", 4, MSG_NOSIGNAL), 4);
    char bytes[16] = {};
    const auto read = [&] { return kkSocket_Recv(&connection, bytes, sizeof bytes); };
    EXPECT_EQ(Eventually(read), 4);
    EXPECT_EQ(std::string(bytes, 4), "ping");
    EXPECT_EQ(kkSocket_Recv(&connection, bytes, sizeof bytes), -1) << "nothing waits";
    ::close(client);
    EXPECT_EQ(Eventually(read), 0) << "the peer closed";
}

TEST(SocketCalls, ADatagramHandleCannotListen)
{
    kkSocket socket(SOCKET_UDP);
    ASSERT_EQ(kkSocket_CreateForServer(&socket), 0);
    ASSERT_EQ(kkSocket_Bind(&socket, 0), 0);
    EXPECT_EQ(ConsoleOf([&] { EXPECT_EQ(kkSocket_Listen(&socket, 5), -1); }),
              std::vector<std::string>{"Error: Can't listen to socket"});
}

TEST(SocketCalls, ADatagramIsReadWithItsSender)
{
    kkSocket socket(SOCKET_UDP);
    ASSERT_EQ(kkSocket_CreateForServer(&socket), 0);
    ASSERT_EQ(kkSocket_Bind(&socket, 0), 0);
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(host::LocalPort(socket.handle)));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(sender, "datagram", 8, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to), 8);

    char bytes[4] = {};
    char address[64] = {};
    int port = 0;
    EXPECT_EQ(
        Eventually([&] { return kkSocket_RecvFrom(&socket, bytes, sizeof bytes, address, sizeof address, &port); }), 4)
        << "cut to the room given";
    EXPECT_EQ(std::string(bytes, 4), "data");
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_EQ(port, LocalPortOf(sender));
    EXPECT_EQ(kkSocket_RecvFrom(&socket, bytes, sizeof bytes, address, sizeof address, &port), -1)
        << "the rest of the datagram is gone";
    ::close(sender);
}
