/*
 * Turns a host string into an IPv4 address, trying it as dotted text first so that a numeric
 * address needs no resolver lookup.
 */
#include "Host/Net/Resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace host {
int ResolveIPv4Address(const char* host, uint32_t* address)
{
    in_addr dotted{};
    if (inet_pton(AF_INET, host, &dotted) == 1) {
        *address = dotted.s_addr;
        return 0;
    }
    addrinfo hints{};
    // Keeps IPv6 results out, which the sockaddr_in cast below relies on.
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    const int result = getaddrinfo(host, nullptr, &hints, &list);
    if (result != 0)
        return result;
    if (list == nullptr)
        return EAI_NONAME;
    *address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return 0;
}
} // namespace host
