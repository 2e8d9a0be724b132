/*
 * Holds one IPv4 UDP descriptor: Open makes and binds it, SendTo and RecvFrom move single
 * datagrams through it without blocking, and Close gives it back. m_fd is -1 while no socket is
 * held, and sending, receiving and the port query test that first. A failure in opening, sending
 * or receiving leaves the raw errno in m_lastError, which a later success does not clear.
 */
#include "Host/Net/Datagram.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {
Datagram::~Datagram()
{
    Close();
}

bool Datagram::Open(uint16_t port)
{
    // Reopening drops the earlier socket first, so its descriptor is not leaked.
    Close();
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_lastError = errno;
        return false;
    }
    int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // errno is saved before Close, whose close call could overwrite it.
        m_lastError = errno;
        Close();
        return false;
    }
    return true;
}

void Datagram::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    // Back to -1, so that a second Close, such as the destructor's, does nothing.
    m_fd = -1;
}

uint16_t Datagram::BoundPort() const
{
    if (m_fd < 0)
        return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

int Datagram::SendTo(const void* data, size_t size, uint32_t address, uint16_t port)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    ssize_t sent = sendto(m_fd, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (sent < 0) {
        m_lastError = errno;
        return -1;
    }
    return static_cast<int>(sent);
}

int Datagram::RecvFrom(void* buffer, size_t capacity, uint32_t* address, uint16_t* port)
{
    if (m_fd < 0) {
        m_lastError = EBADF;
        return DATAGRAM_FAILED;
    }
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // MSG_TRUNC makes the answer the datagram's real length, so an oversize one is seen.
    ssize_t got = recvfrom(m_fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) {
        m_lastError = errno;
        return (errno == EAGAIN || errno == EWOULDBLOCK) ? DATAGRAM_WOULD_BLOCK : DATAGRAM_FAILED;
    }
    if (address)
        *address = from.sin_addr.s_addr;
    if (port)
        *port = ntohs(from.sin_port);
    // A 1400-byte datagram with a capacity of 1000 gives got = 1400 and ends here; the sender's
    // address and port are already filled in.
    if (static_cast<size_t>(got) > capacity) {
        m_lastError = EMSGSIZE;
        return DATAGRAM_TOO_LARGE;
    }
    return static_cast<int>(got);
}
} // namespace host
