/*
 * Moves datagrams between one socket and the session's callbacks, counting traffic both ways. Init
 * opens the socket and registers with the poll list; each Pump then drains what has arrived and
 * hands it on by its first bytes.
 */
#include "multiplayer/lib/network/udp.h"

#include "multiplayer/lib/log.h"

#include <cstdio>
#include <cstring>

const char* PeerAddress_Text(uint32_t address, char* buffer, int size)
{
    // Reads the bytes in memory order, so the first octet prints first on hosts of either byte
    // order.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(buffer, static_cast<size_t>(size), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buffer;
}

bool Poll::Pump()
{
    bool anyFalse = false;
    // There is no early exit: a sink that answers false does not cost the later ones their turn.
    for (IPollSink* sink : _sinks)
        if (!sink->OnLoopPoll())
            anyFalse = true;
    return anyFalse;
}

void Udp::Init(uint16_t port, Poll* poll, Callbacks* callbacks)
{
    _callbacks = callbacks;
    // A failed bind is only logged; the transport is registered either way.
    if (!_socket.Open(port))
        Log("UDP could not bind to port %d.\n", port);
    else
        Log("UDP bound to port %d.\n", _socket.BoundPort());
    poll->Register(this);
}

void Udp::SendTo(const uint8_t* message, int length, const PeerAddress& to)
{
    // Counted before the send, so failed attempts are included.
    datagrams_sent++;
    bytes_sent += static_cast<uint32_t>(length);
    int result = _socket.SendTo(message, static_cast<size_t>(length), to.address, to.port);
    if (result == -1)
        Log("unknown error in sendto (erro: %d  wsaerr: %d).\n", -1, _socket.LastError());
    char text[32];
    Log("sent packet length %d to %s:%d (ret:%d).\n", length, PeerAddress_Text(to.address, text, sizeof text), to.port,
        result);
}

bool Udp::OnLoopPoll()
{
    uint8_t buffer[UDP_MAX_DATAGRAM];
    for (;;) {
        PeerAddress from;
        int length = _socket.RecvFrom(buffer, sizeof buffer, &from.address, &from.port);
        if (length == host::DATAGRAM_WOULD_BLOCK)
            break;
        if (length < 0) {
            // An oversize datagram (discarded by the system) or a failure ends this pump's drain.
            int error = length == host::DATAGRAM_TOO_LARGE ? 10040 : _socket.LastError();
            Log("recvfrom WSAGetLastError returned %d (%x).\n", error, error);
            break;
        }
        char text[32];
        Log("recvfrom returned (len:%d  from:%s:%d).\n", length, PeerAddress_Text(from.address, text, sizeof text),
            from.port);
        datagrams_received++;
        bytes_received += static_cast<uint32_t>(length);
        // The length test comes first because a shorter datagram leaves the rest of the buffer
        // unset.
        if (length >= 8 && std::memcmp(buffer, RELAY_MAGIC, 8) == 0)
            _callbacks->OnRelayMsg(from, buffer, length);
        else
            _callbacks->OnMsg(from, buffer, length);
    }
    return true;
}
