#pragma once
// Host names to IPv4 addresses, shared by the game's sockets and the rollback session library.

#include <cstdint>

namespace host {
// The first IPv4 address (network byte order) of a dotted address or a host name: 0 on success,
// else the resolver's error code (EAI_*).
int ResolveIPv4Address(const char* host, uint32_t* address);
} // namespace host
