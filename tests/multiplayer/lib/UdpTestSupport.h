#pragma once
// What the tests that open real sockets share: the loopback address and callbacks that ignore
// every message.

#include "multiplayer/lib/network/udp.h"

#include <cstdint>

// 127.0.0.1 in network byte order.
inline constexpr uint32_t LOOPBACK = 0x0100007Fu;

struct NoCallbacks : Udp::Callbacks {
    void OnMsg(const PeerAddress&, const uint8_t*, int) override {}
};
