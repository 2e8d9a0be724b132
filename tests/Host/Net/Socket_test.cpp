/*
 * Exercises the socket wrapper over the machine's own loopback interface. One test walks a TCP
 * connection through listen, connect, accept, send, receive and close, polling before each read
 * that expects something. The others cover refused arguments, the mapping of errno values to
 * Winsock codes, timeouts and IPv4 text. Failing socket calls return a negative number, and a
 * refused connect is also checked through the error code it stores.
 */
#include "Host/Net/Socket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

TEST(HostSocket, LoopbackConnectionCarriesBytesAndReportsClose)
{
    // Port 0 lets the system pick a free port, which LocalPort then reads back for the client.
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
    // Recv must return at once here: -1 means no data yet, while 0 is kept for a peer that has
    // closed, as checked at the end.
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
    // 70000 lies above 65535, the highest TCP port.
    EXPECT_EQ(host::TcpListen("127.0.0.1", 70000, 5), -1);
    const int udp = host::UdpOpen();
    ASSERT_GE(udp, 0);
    EXPECT_EQ(host::SendTo(udp, "nowhere", 1, "x", 1), -1);
    EXPECT_EQ(host::SendTo(udp, "127.0.0.1", -3, "x", 1), -1);
    host::Close(udp);
}

TEST(HostSocket, ErrorsMapToWinsockCodes)
{
    struct Case {
        int errnoValue;
        int code;
    } cases[] = {{ECONNREFUSED, 10061}, {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {EMSGSIZE, 10040},
                 {ETIMEDOUT, 10060},    {EADDRINUSE, 10048},  {EINVAL, 10022}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(host::ErrorCodeOf(c.errnoValue), c.code);
    }
    // A refused connect leaves its code behind.
    const int listener = host::TcpListen("127.0.0.1", 0, 1);
    // The port number is kept while its listener goes away, so the connect below finds nobody
    // there.
    const int port = host::LocalPort(listener);
    host::Close(listener);
    EXPECT_LT(host::TcpConnect("127.0.0.1", port, 2000), 0);
    EXPECT_EQ(host::LastError(), 10061);
}

TEST(HostSocket, TimeoutsOfManySecondsAreAccepted)
{
    const int handle = host::UdpOpen();
    ASSERT_GE(handle, 0);
    // Two and a half thousand seconds: only whole seconds plus microseconds below a million work.
    EXPECT_EQ(host::SetTimeouts(handle, 2500000u, 1500u), 0);
    host::Close(handle);
}

TEST(HostSocket, ResolvesNamesAndDottedText)
{
    uint32_t address = 0;
    // Room for the longest dotted address, fifteen characters, plus its terminator.
    char text[16];
    ASSERT_TRUE(host::ResolveIPv4("192.168.100.100", &address));
    host::FormatIPv4(address, text, sizeof(text));
    EXPECT_STREQ(text, "192.168.100.100") << "fifteen characters kept whole";
    ASSERT_TRUE(host::ResolveIPv4("localhost", &address));
    host::FormatIPv4(address, text, sizeof(text));
    EXPECT_STREQ(text, "127.0.0.1");
    // The .invalid top-level domain is reserved, so this name cannot exist.
    EXPECT_FALSE(host::ResolveIPv4("no.such.host.invalid", &address));
}
