#include "Host/Net/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace host {
namespace {
bool SetNonBlocking(int handle)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool FillAddress(sockaddr_in* out, const char* address, int port)
{
    std::memset(out, 0, sizeof(*out));
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    if (address == nullptr || address[0] == '\0') {
        out->sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    return inet_pton(AF_INET, address, &out->sin_addr) == 1;
}
} // namespace

int TcpListen(const char* address, int port, int backlog)
{
    sockaddr_in local{};
    if (port < 0 || port > 65535 || !FillAddress(&local, address, port))
        return INVALID_SOCKET_HANDLE;
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return INVALID_SOCKET_HANDLE;
    const int yes = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(handle, backlog) != 0 ||
        !SetNonBlocking(handle)) {
        close(handle);
        return INVALID_SOCKET_HANDLE;
    }
    return handle;
}

int LocalPort(int handle)
{
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return -1;
    return ntohs(local.sin_port);
}

int TcpAccept(int listenHandle, char* address, size_t addressSize, int* port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int handle = accept4(listenHandle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle < 0)
        return INVALID_SOCKET_HANDLE;
    const int yes = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    if (address != nullptr && addressSize > 0 && inet_ntop(AF_INET, &peer.sin_addr, address, addressSize) == nullptr)
        address[0] = '\0';
    if (port != nullptr)
        *port = ntohs(peer.sin_port);
    return handle;
}

int TcpConnect(const char* address, int port, int timeoutMs)
{
    sockaddr_in remote{};
    if (address == nullptr || !FillAddress(&remote, address, port))
        return INVALID_SOCKET_HANDLE;
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        return INVALID_SOCKET_HANDLE;
    if (connect(handle, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        pollfd entry{handle, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        if (errno != EINPROGRESS || poll(&entry, 1, timeoutMs) != 1 ||
            getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close(handle);
            return INVALID_SOCKET_HANDLE;
        }
    }
    return handle;
}

int UdpOpen()
{
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return handle < 0 ? INVALID_SOCKET_HANDLE : handle;
}

int PollReadable(const int* handles, int count, bool* readable, int timeoutMs)
{
    if (count <= 0)
        return 0;
    std::vector<pollfd> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<size_t>(i)] = {handles[i], POLLIN, 0};
    const int result = poll(entries.data(), static_cast<nfds_t>(count), timeoutMs);
    if (result < 0)
        return -1;
    for (int i = 0; i < count; ++i)
        readable[i] = (entries[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return result;
}

int64_t Recv(int handle, void* data, size_t size)
{
    const ssize_t result = recv(handle, data, size, MSG_DONTWAIT);
    if (result >= 0)
        return result;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

int64_t Send(int handle, const void* data, size_t size, int timeoutMs)
{
    size_t sent = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (sent < size) {
        const ssize_t result = send(handle, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{handle, POLLOUT, 0};
            if (poll(&entry, 1, timeoutMs) == 1)
                continue;
        }
        break;
    }
    return sent == 0 && size > 0 ? -1 : static_cast<int64_t>(sent);
}

int64_t SendTo(int handle, const char* address, int port, const void* data, size_t size)
{
    sockaddr_in remote{};
    if (address == nullptr || port < 0 || port > 65535 || !FillAddress(&remote, address, port))
        return -1;
    const ssize_t result =
        sendto(handle, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
    return result < 0 ? -1 : result;
}

void Close(int handle)
{
    if (handle >= 0)
        close(handle);
}
} // namespace host
