/*
 * Takes a client socket from connect call to usable connection, either blocking or in the
 * background. kkSocket_Connect starts the transport; then ConnectSynchronously waits it out, or,
 * with asyncConnect set, kkSocket_CheckConnection carries it on frame by frame. The flags
 * connectPending, webSocketConnecting and handshakePending say which stage is outstanding. Both
 * ways share kkSocket_ProcessHandshake, a state machine that keeps its place in handshakeStep and
 * does not wait by itself. Background outcomes are reported as events, blocking ones as the return
 * value.
 */
#include "Files/Networking/Network_Connect.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network_Events.h"
#include "Files/Networking/Network_Handshake.h"
#include "Files/Networking/Network_Read.h"
#include "Files/Networking/Network_Server.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Networking/Network_Socket.h"
#include "Files/Networking/Network_WebSocketClient.h"
#include "Files/Networking/Network_Winsock.h"
#include "Host/Net/Socket.h"
#include "Host/Os/Clock.h"

#include <cstring>

namespace {
// The wait is cut into slices so that servers get a turn and the timeout is tested in between.
constexpr int32_t WEBSOCKET_WAIT_MS = 50;

// Lets a ws or wss socket's client go, with the message of it that was being handed on.
void DeleteClient(kkSocket* socket)
{
    WebSocketClient_Release(socket->webSocket);
    // Code that runs later tests this pointer, so it must not outlive the release.
    socket->webSocket = nullptr;
    socket->webSocketConnecting = false;
    socket->message = OpenMessage();
}

// Drops a connection whose handshake failed.
void FailHandshake(kkSocket* socket)
{
    DeleteClient(socket);
    kkSocket_Close(socket);
    // Without this the per-frame watch would run the failed handshake again.
    socket->handshakePending = false;
}

void StartHandshake(kkSocket* socket)
{
    // Only arms the handshake; its start time is taken when step 0 runs.
    socket->handshakeStep = 0;
    socket->handshakePending = true;
}

bool TimedOut(int64_t start)
{
    // Measured in microseconds from connectStart, which covers the transport connect. Handshake
    // messages are timed separately in kkSocket_ProcessHandshake.
    return Timing_Time() - start > Network_ConnectTimeoutUs();
}

int32_t SendReply(kkSocket* socket)
{
    // Four words of 4 bytes: two signatures, the size 16 and a reserved zero.
    uint8_t reply[HANDSHAKE_REPLY_SIZE];
    Packet_PutWord(reply, HANDSHAKE_REPLY_WORD1);
    Packet_PutWord(reply + 4, HANDSHAKE_REPLY_WORD2);
    Packet_PutWord(reply + 8, HANDSHAKE_REPLY_SIZE);
    Packet_PutWord(reply + 12, 0);
    // WebSocket kinds send through their client and report the full 16 bytes or -1; other kinds
    // return what kkSocket_Send gives.
    if (Socket_IsWebSocketKind(socket->kind))
        return socket->webSocket != nullptr && socket->webSocket->Send(reply, sizeof(reply), false) ? 16 : -1;
    return kkSocket_Send(socket, reply, sizeof(reply));
}

// The WebSocket address of the socket, with the secure kind's upgrade; false when it is bad.
bool ParseUrl(kkSocket* socket, const char* text, int32_t port)
{
    WebSocketURL url;
    if (!WebSocketURL_Parse(text, socket->kind == SOCKET_WSS, &url)) {
        DebugConsole.Output("Unable to parse WebSocket URL '%s'\n", text);
        return false;
    }
    if (socket->kind == SOCKET_WSS && !url.secure) {
        DebugConsole.Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
        url.secure = true;
        // Only port 80 is swapped: an insecure URL on port 8080 stays on 8080.
        if (url.port == 80)
            url.port = 443;
    }
    // Comes after the upgrade, so a valid port argument wins over the URL's port and over the 443
    // above. Values outside 1 to 65535 leave the URL's port in force.
    if (port > 0 && port <= 65535)
        url.port = static_cast<uint16_t>(port);
    // The socket owns its URL. The old one is replaced only once the new text has parsed, so a bad
    // address leaves it intact.
    delete socket->url;
    socket->url = new WebSocketURL(url);
    return true;
}

int32_t ConnectSynchronously(kkSocket* socket)
{
    if (Socket_IsWebSocketKind(socket->kind)) {
        DebugConsole.Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->slot,
                            socket->url->host.c_str());
        int32_t state = WEBSOCKET_CONNECTING;
        while (state == WEBSOCKET_CONNECTING && !TimedOut(socket->connectStart)) {
            state = socket->webSocket->WaitForConnection(WEBSOCKET_WAIT_MS);
            // Gives this program's own servers a turn, which this blocking wait would otherwise
            // hold up.
            Network_ProcessServers();
        }
        socket->webSocketConnecting = false;
        // A timeout leaves the state at connecting, so this test catches it along with real
        // failures.
        if (state != WEBSOCKET_OPEN) {
            DeleteClient(socket);
            return -1;
        }
    }
    if (socket->handshakeWanted) {
        socket->handshakeStep = 0;
        uint32_t step = 1;
        // Ends without a timeout test of its own, because the handshake returns 0 when a message
        // is overdue.
        while ((step = kkSocket_ProcessHandshake(socket)) == 1) {
            Network_ProcessServers();
            // A short wait for the server's message instead of spinning the main thread.
            if (!Socket_IsWebSocketKind(socket->kind) && socket->handle >= 0)
                host::WaitReadable(socket->handle, 1);
        }
        if (step == 0) {
            FailHandshake(socket);
            return -1;
        }
    }
    DebugConsole.Output("Socket(%d): Synchronous connection completed\n", socket->slot);
    socket->state = SOCKET_STATE_CONNECTED;
    return 0;
}
} // namespace

bool kkSocket_Connecting(const kkSocket* socket)
{
    // Network_Process asks this before reading, so that handshake bytes are not taken as script
    // data.
    return socket->connectPending || socket->webSocketConnecting || socket->handshakePending;
}

int32_t kkSocket_Connect(kkSocket* socket, const char* addressOrUrl, int32_t port, bool handshake)
{
    const bool webSocket = Socket_IsWebSocketKind(socket->kind);
    if (webSocket && !ParseUrl(socket, addressOrUrl, port))
        return -1;
    socket->handshakeWanted = handshake;
    socket->handshakePending = false;
    // Set before the transport starts, so time spent inside the connect call counts toward the
    // timeout.
    socket->connectStart = Timing_Time();
    if (webSocket) {
        // A repeated connect on the same socket lets its earlier client go first.
        DeleteClient(socket);
        socket->webSocket = WebSocketClient_Create(socket->slot, *socket->url);
        socket->webSocketConnecting = true;
    } else {
        const int32_t result = kkSocket_ConnectWrap(socket, addressOrUrl, port);
        if (result != 0) {
            DebugConsole.Output("Socket ConnectWrap failed error:%d\n", result);
            // Callers see failure as a negative number: a result of 5 becomes -1, while -3 is
            // passed on as it is.
            return result < 1 ? result : -1;
        }
    }
    // Returning 0 here means under way, not connected; the outcome follows as a connect result
    // event.
    if (g_NetworkSettings.asyncConnect) {
        DebugConsole.Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                            handshake ? 1 : 0, socket->slot);
        return 0;
    }
    return ConnectSynchronously(socket);
}

void kkSocket_CheckConnection(kkSocket* socket)
{
    if (socket->connectPending) {
        const int32_t done = kkSocket_ConnectDone(socket);
        // Here 0 means still running and 1 connected. After a timeout, done is still 0 and falls
        // into the failure branch below.
        if (done == 0) {
            if (!TimedOut(socket->connectStart))
                return;
            DebugConsole.Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", socket->slot,
                                static_cast<long long>(socket->connectStart), static_cast<long long>(Timing_Time()));
        }
        socket->connectPending = false;
        if (done != 1) {
            kkSocket_Close(socket);
            Network_QueueConnectResult(socket, false);
            return;
        }
        // With a handshake wanted, no success is reported yet; the result waits for the handshake.
        if (socket->handshakeWanted) {
            StartHandshake(socket);
        } else {
            socket->state = SOCKET_STATE_CONNECTED;
            Network_QueueConnectResult(socket, true);
        }
    }
    if (socket->webSocketConnecting) {
        // A missing client counts as a failed connect.
        const int32_t state = socket->webSocket != nullptr ? socket->webSocket->GetState() : WEBSOCKET_FAILED;
        if (state == WEBSOCKET_CONNECTING) {
            if (!TimedOut(socket->connectStart))
                return;
            DebugConsole.Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", socket->slot,
                                static_cast<long long>(socket->connectStart), static_cast<long long>(Timing_Time()));
        }
        if (state != WEBSOCKET_OPEN) {
            DeleteClient(socket);
            Network_QueueConnectResult(socket, false);
            return;
        }
        socket->webSocketConnecting = false;
        if (socket->handshakeWanted) {
            StartHandshake(socket);
        } else {
            socket->state = SOCKET_STATE_CONNECTED;
            Network_QueueConnectResult(socket, true);
        }
    }
    // Deliberately not an else branch: a handshake armed above gets its first run in this same
    // call.
    if (socket->handshakePending) {
        const uint32_t step = kkSocket_ProcessHandshake(socket);
        if (step == 1)
            return;
        if (step == 2) {
            socket->handshakePending = false;
            socket->state = SOCKET_STATE_CONNECTED;
            Network_QueueConnectResult(socket, true);
            return;
        }
        FailHandshake(socket);
        Network_QueueConnectResult(socket, false);
    }
}

uint32_t kkSocket_ProcessHandshake(kkSocket* socket)
{
    const int64_t now = Timing_Time();
    const long long elapsedMs = (now - socket->handshakeStart) / 1000;
    // Counted from handshakeStart, which is renewed for each awaited message.
    const bool late = elapsedMs > g_NetworkSettings.connectTimeoutMs;
    switch (socket->handshakeStep) {
    case 0:
        socket->handshakeStart = now;
        if (!socket->handshakeWanted) {
            DebugConsole.Output("ProcessZVSHandshake shouldn't happen %d\n", socket->slot);
            return 2;
        }
        DebugConsole.Output("Starting ZVS handshake for socket(%d) at t=%lld\n", socket->slot,
                            static_cast<long long>(now));
        // This first run only starts the clock and reads nothing, so the caller has to come back.
        socket->handshakeStep = 1;
        return 1;
    case 1: {
        uint8_t greeting[HANDSHAKE_GREETING_SIZE];
        const uint32_t read = kkSocket_ReadExact(socket, greeting, sizeof(greeting));
        // A read of 2 means the whole message is there, 1 that it is not complete yet. The
        // comparison includes the greeting's closing NUL.
        if (read == 2 && std::memcmp(greeting, HANDSHAKE_GREETING, HANDSHAKE_GREETING_SIZE) == 0) {
            SendReply(socket);
            DebugConsole.Output("Socket(%d): Handshake step 1 completed.\n", socket->slot);
            // Restarts the clock, so the final message gets the full timeout to itself.
            socket->handshakeStart = now;
            // The next state is 3; there is no case 2, and the log texts call this stage step 2.
            socket->handshakeStep = 3;
            return 1;
        }
        if (read != 1) {
            DebugConsole.Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->slot);
            return 0;
        }
        // Tested after the read, so a complete greeting is accepted even when it comes late.
        if (late) {
            DebugConsole.Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", socket->slot,
                                static_cast<long long>(socket->handshakeStart), static_cast<long long>(now));
            return 0;
        }
        return 1;
    }
    case 3: {
        uint8_t final[HANDSHAKE_FINAL_SIZE];
        const uint32_t read = kkSocket_ReadExact(socket, final, sizeof(final));
        if (read == 2) {
            const uint32_t w1 = Packet_WordAt(final);
            const uint32_t w2 = Packet_WordAt(final + 4);
            const uint32_t w3 = Packet_WordAt(final + 8);
            if (w1 == HANDSHAKE_FINAL_WORD1 && w2 == HANDSHAKE_FINAL_WORD2 && w3 == HANDSHAKE_FINAL_SIZE) {
                DebugConsole.Output("ProcessZVSHandshakeData2 returning true %d\n", socket->slot);
                DebugConsole.Output("Socket(%d): Handshake completed.\n", socket->slot);
                // Back to the start, ready for another handshake on this socket.
                socket->handshakeStep = 0;
                return 2;
            }
            DebugConsole.Output("ProcessZVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int32_t>(w1),
                                static_cast<int32_t>(w2), static_cast<int32_t>(w3));
        }
        // A full message with wrong words has read 2 and ends here as well.
        if (read != 1) {
            DebugConsole.Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->slot);
            return 0;
        }
        if (late) {
            DebugConsole.Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", socket->slot,
                                static_cast<long long>(socket->handshakeStart), static_cast<long long>(now));
            return 0;
        }
        return 1;
    }
    default:
        return 0;
    }
}
