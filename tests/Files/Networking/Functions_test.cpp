// The network built-ins' own rules: argument errors, the table's limits and reuse, resolution,
// configuration, and the refusals that print instead of raising.
#include "NetworkCalls.h"
#include "NetworkFixture.h"

#include "Files/Networking/Network_Dump.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_Winsock.h"
#include "support/FamilyBuiltins.h"

namespace {
class NetworkFunctions : public NetworkTest {};

struct ErrorCase {
    const char* name;
    std::vector<BuiltinArg> args;
    int32_t argc; // -1: all of args
    const char* error;
};
} // namespace

TEST_F(NetworkFunctions, SeventeenBuiltinsAreRegisteredInOrder)
{
    const RegisteredBuiltins rows = {
        {"network_create_socket", 1},     {"network_create_socket_ext", 2}, {"network_create_server", 3},
        {"network_create_server_raw", 3}, {"network_connect", 3},           {"network_connect_raw", 3},
        {"network_connect_async", 3},     {"network_connect_raw_async", 3}, {"network_send_packet", 3},
        {"network_send_raw", 3},          {"network_send_broadcast", 3},    {"network_send_udp", 5},
        {"network_send_udp_raw", 5},      {"network_resolve", 1},           {"network_destroy", 1},
        {"network_set_timeout", 3},       {"network_set_config", 2},
    };
    ExpectRegisteredInOrderWithTheirCounts(rows);
}

TEST_F(NetworkFunctions, MisuseRaisesItsError)
{
    // Real ids, so that each row is refused for the reason in its text and not because the socket,
    // server or buffer is missing. The server's id given to network_connect_raw shows that a
    // server isn't accepted where a client socket is wanted, though both share one table.
    const int32_t tcp = Call("network_create_socket", {0});
    const int32_t server = Call("network_create_server", {0, 0, 4});
    const int32_t buffer = TextBuffer("abc");
    // In the network_send_raw rows the fourth argument holds option flags: 1 for binary, 2 for
    // text, 3 for both at once, which is refused, and 4, which is no valid option.
    const ErrorCase cases[] = {
        {"network_connect", {tcp, "127.0.0.1"}, 2, "Illegal argument count"},
        {"network_connect", {-1, "127.0.0.1", 80}, -1, "Illegal socket index"},
        {"network_connect", {900, "127.0.0.1", 80}, -1, "Illegal socket index"},
        {"network_connect_raw", {server, "127.0.0.1", 80}, -1, "Illegal socket index"},
        {"network_send_raw",
         {tcp, buffer, 3, 3},
         -1,
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {"network_send_raw", {tcp, buffer, 3, 4}, -1, "network_send_raw() - Invalid 'options' parameter"},
        {"network_send_raw",
         {tcp, buffer, 3, 1},
         -1,
         "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
        {"network_send_raw",
         {tcp, buffer, 3, 2},
         -1,
         "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
        {"network_send_broadcast", {tcp, 9, 777}, -1, "Illegal Buffer ID"},
        {"network_set_config", {2, server}, -1, "unable to enable reliable UDP on a server it must be a socket"},
        {"network_set_config", {3, server}, -1, "unable to disable reliable UDP on a server it must be a socket"},
        {"network_set_config", {9, 0}, -1, "network_set_config : unknown parameter"},
        {"network_create_socket", {2}, -1, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {2, 0, 4}, -1, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, 0, 4}, -1, "Error: WSS not yet implemented"},
        {"network_create_server",
         {0, 0, 1015},
         -1,
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, 0, 0}, -1, "Maximum number of clients for server cannot be less than 1"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.error);
        const BuiltinCall call =
            c.argc < 0 ? CallBuiltin(c.name, c.args) : CallBuiltinWithCount(c.name, c.argc, c.args);
        ASSERT_FALSE(call.errors.empty());
        EXPECT_EQ(call.errors[0], c.error);
    }
    // An unknown parameter raises its error and also returns -1, so the failure shows in the
    // result too.
    EXPECT_EQ(CallBuiltin("network_set_config", {9, 0}).Number(), -1);
    // Together with the refused 1015 in the table above, this fixes the limit from both sides.
    EXPECT_TRUE(CallBuiltin("network_create_server", {0, 0, 1014}).errors.empty()) << "1014 itself is accepted";
}

TEST_F(NetworkFunctions, SocketsAndServersShareOneTableOfReusedIds)
{
    // Id 0 goes to the server and 1 to the socket after it, so both kinds draw from the same
    // table. The ids expected below depend on the table being empty at the start.
    EXPECT_EQ(Call("network_create_server", {0, 0, 4}), 0);
    EXPECT_EQ(Call("network_create_socket", {0}), 1);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(Call("network_create_socket", {1}), i);
    CallBuiltin("network_destroy", {5});
    EXPECT_EQ(Call("network_create_socket", {0}), 5) << "a freed id is taken again";
    for (int i = 8; i < SOCKET_TABLE_SIZE; ++i)
        ASSERT_EQ(Call("network_create_socket", {0}), i);
    const BuiltinCall socket = CallBuiltin("network_create_socket", {0});
    // The socket's and the server's refusals differ by one space, "any more" and "anymore", and
    // both are compared whole.
    EXPECT_EQ(socket.errors, std::vector<std::string>{"Cannot allocate any more sockets"});
    const BuiltinCall server = CallBuiltin("network_create_server", {0, 0, 4});
    EXPECT_EQ(server.errors, std::vector<std::string>{"Cannot allocate anymore sockets"});
    EXPECT_EQ(server.Number(), -1);
}

TEST_F(NetworkFunctions, TheFramesPassOverTheTableEndsAfterTheHighestSlotInUse)
{
    EXPECT_EQ(Socket_SlotsEnd(), 0) << "a game without sockets has nothing to pass over";
    for (int i = 0; i < 4; ++i)
        Call("network_create_socket", {1});
    EXPECT_EQ(Socket_SlotsEnd(), 4);
    CallBuiltin("network_destroy", {1});
    EXPECT_EQ(Socket_SlotsEnd(), 4) << "a hole below the highest slot keeps the end";
    CallBuiltin("network_destroy", {3});
    EXPECT_EQ(Socket_SlotsEnd(), 3);
    CallBuiltin("network_destroy", {2});
    // Slots 1 and 2 are now both free, so the end drops from 3 straight to 1, just after slot 0.
    EXPECT_EQ(Socket_SlotsEnd(), 1) << "the end falls past every free slot below it";
    EXPECT_EQ(Call("network_create_socket", {1}), 1);
    EXPECT_EQ(Socket_SlotsEnd(), 2);
    // Freeing 0 first leaves slot 1 holding the end at 2; freeing 1 then drops it past both, to 0.
    CallBuiltin("network_destroy", {0});
    CallBuiltin("network_destroy", {1});
    EXPECT_EQ(Socket_SlotsEnd(), 0);
}

TEST_F(NetworkFunctions, AServersClientsInTheHighestSlotsLeaveTheFramesPassWithIt)
{
    // Port 0 lets the system pick a free port, which ServerPort then supplies for the connect.
    const int32_t server = Call("network_create_server_raw", {0, 0, 4});
    const int32_t client = Call("network_create_socket", {0});
    ASSERT_EQ(Call("network_connect_raw", {client, "127.0.0.1", ServerPort(server)}), 0);
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 1; })) << "the server's pass accepts the client";
    // The event names the slot the server gave to the accepted connection. It differs from client,
    // which is the game's own end of the same connection.
    const int32_t accepted = std::stoi(EventsOfType(1)[0].at("socket"));
    EXPECT_EQ(Socket_SlotsEnd(), accepted + 1);
    CallBuiltin("network_destroy", {server});
    // The server's slot is now a hole below the client's, so the client alone decides where the
    // end lies.
    EXPECT_EQ(Socket_SlotsEnd(), client + 1) << "the accepted slot went with its server";
}

TEST_F(NetworkFunctions, ResolveDestroyAndRefusalsThatOnlyPrint)
{
    EXPECT_EQ(CallBuiltin("network_resolve", {"localhost"}).Text(), "127.0.0.1");
    EXPECT_EQ(CallBuiltin("network_resolve", {"10.1.2.3"}).Text(), "10.1.2.3");
    // This address has the same bits as the value inet_addr returns on failure, so a resolver that
    // went by that value alone would take it for an error.
    EXPECT_EQ(CallBuiltin("network_resolve", {"255.255.255.255"}).Text(), "255.255.255.255");
    // The .invalid top-level domain is reserved and has no hosts, so the lookup fails and gives an
    // empty text without raising.
    EXPECT_EQ(CallBuiltin("network_resolve", {"no.such.host.invalid"}).Text(), "");

    const BuiltinCall destroy = CallBuiltin("network_destroy", {2000});
    EXPECT_TRUE(destroy.errors.empty());
    EXPECT_TRUE(Has(destroy.console, "FreeSocket: Specified socket 2000 invalid"));

    const int32_t first = Call("network_create_server", {0, 0, 4});
    // The first server still listens on this port, so the retry with SO_REUSEADDR fails as well
    // and the call returns -1 after printing both messages. It must give back slot 1, which it had
    // taken, or repeated failures would use up the table.
    const BuiltinCall taken = CallBuiltin("network_create_server", {0, ServerPort(first), 4});
    EXPECT_EQ(taken.Number(), -1);
    EXPECT_TRUE(Has(taken.console, "cannot bind port "));
    EXPECT_TRUE(Has(taken.console, "Setting SO_REUSEADDR and retrying..."));
    EXPECT_EQ(Socket_Slot(1)->inUse, false) << "the failed server's slot is free again";

    const int32_t udp = Call("network_create_socket", {1});
    EXPECT_EQ(Call("network_set_timeout", {udp, 1500, 2500}), 0);
    EXPECT_EQ(Socket_Get(udp)->receiveTimeout, 1500u);
    EXPECT_EQ(Call("network_set_config", {4, udp}), 0);
    EXPECT_EQ(Call("network_send_packet", {udp, 12345, 3}), -1) << "no buffer: nothing sent";
}

TEST_F(NetworkFunctions, DestroyingAServerFreesItsClientsWithoutEvents)
{
    const int32_t server = Call("network_create_server_raw", {0, 0, 4});
    const int32_t a = Call("network_create_socket", {0});
    const int32_t b = Call("network_create_socket", {0});
    ASSERT_EQ(Call("network_connect_raw", {a, "127.0.0.1", ServerPort(server)}), 0);
    ASSERT_EQ(Call("network_connect_raw", {b, "127.0.0.1", ServerPort(server)}), 0);
    // Both clients must be accepted before the server goes, or there would be no accepted slots
    // whose release could be checked.
    ASSERT_TRUE(Pump([&] { return CountOfType(1) == 2; }));
    const int32_t accepted = std::stoi(EventsOfType(1)[0].at("socket"));
    ASSERT_NE(Socket_Get(accepted), nullptr);
    CallBuiltin("network_destroy", {server});
    EXPECT_EQ(Socket_Slot(accepted)->inUse, false);
    // The condition is never true, so Pump runs to its limit of 0.2 and gives late events time to
    // arrive. Without that wait the count of 0 could hold merely because it was read too early.
    Pump([] { return false; }, 0.2);
    EXPECT_EQ(CountOfType(2), 0u);
    EXPECT_NE(Socket_Get(a), nullptr) << "the game's own client sockets stay until it destroys them";
}

TEST(NetworkErrors, WinsockCodesPrintTheirNameAndText)
{
    std::vector<std::string> errors;
    std::vector<std::string> console;
    {
        BuiltinCapture capture(&errors, &console);
        Network_PrintWinsockError(10040);
        Network_PrintWinsockError(10061);
        // A code without an entry prints nothing, so the three calls give only two lines.
        Network_PrintWinsockError(12345);
    }
    EXPECT_EQ(console, (std::vector<std::string>{"Error (WSAEMSGSIZE): message too long",
                                                 "Error (WSAECONNREFUSED): Connection refused."}));
}

TEST(NetworkErrors, HexDumpShowsOffsetsBytesAndLetters)
{
    std::vector<std::string> errors;
    std::vector<std::string> console;
    // These 18 characters fill one row of 16 bytes and leave 2 for the next, whose offset is
    // hexadecimal 10. Letters and digits print as themselves, while the comma, spaces and
    // exclamation mark become dots.
    const std::string block = "Hello, world! 0123";
    {
        BuiltinCapture capture(&errors, &console);
        kkSocket_HexDump(reinterpret_cast<const uint8_t*>(block.data()), static_cast<int32_t>(block.size()));
    }
    EXPECT_EQ(console,
              (std::vector<std::string>{
                  "00000000 ::  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 20 30 31\t H e l l o . . w o r l d . . 0 1",
                  "00000010 ::  32 33\t 2 3"}));
}
