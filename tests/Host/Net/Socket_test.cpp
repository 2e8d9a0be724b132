#include "Host/Net/Socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(HostSocket, LoopbackConnectionCarriesBytesAndReportsClose)
{
    const int listener = host::TcpListen("127.0.0.1", 0, 5);
    ASSERT_GE(listener, 0);
    const int port = host::LocalPort(listener);
    ASSERT_GT(port, 0);
    const int client = host::TcpConnect("127.0.0.1", port, 2000);
    ASSERT_GE(client, 0);
    bool readable = false;
    ASSERT_EQ(host::PollReadable(&listener, 1, &readable, 2000), 1);
    char address[64];
    int peerPort = 0;
    const int accepted = host::TcpAccept(listener, address, sizeof(address), &peerPort);
    ASSERT_GE(accepted, 0);
    EXPECT_STREQ(address, "127.0.0.1");
    EXPECT_GT(peerPort, 0);

    char buffer[16];
    EXPECT_EQ(host::Recv(accepted, buffer, sizeof(buffer)), -1) << "nothing waits yet";
    EXPECT_EQ(host::Send(client, "hello", 5, 1000), 5);
    ASSERT_EQ(host::PollReadable(&accepted, 1, &readable, 2000), 1);
    EXPECT_EQ(host::Recv(accepted, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    host::Close(client);
    ASSERT_EQ(host::PollReadable(&accepted, 1, &readable, 2000), 1);
    EXPECT_EQ(host::Recv(accepted, buffer, sizeof(buffer)), 0);
    host::Close(accepted);
    host::Close(listener);
}

TEST(HostSocket, BadAddressesAreRefused)
{
    EXPECT_EQ(host::TcpListen("not an address", 0, 5), -1);
    EXPECT_EQ(host::TcpListen("127.0.0.1", 70000, 5), -1);
    const int udp = host::UdpOpen();
    ASSERT_GE(udp, 0);
    EXPECT_EQ(host::SendTo(udp, "nowhere", 1, "x", 1), -1);
    EXPECT_EQ(host::SendTo(udp, "127.0.0.1", -3, "x", 1), -1);
    host::Close(udp);
}
