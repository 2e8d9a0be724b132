/*
 * Wraps POSIX socket calls on plain descriptors and keeps the error of a failed call per thread.
 * Fail is the common exit: it translates an errno value through ErrorCodeOf, stores it in
 * t_lastError and returns -1. A server goes from TcpListen to TcpAccept; a client goes through
 * ConnectStart and ConnectWait, which TcpConnect joins into one call. The caller owns a descriptor
 * it is handed and ends it with Close, while TcpListen and TcpConnect close their own when they
 * fail halfway.
 */
#include "Host/Net/Socket.h"

#include "Host/Net/Resolve.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace host {
namespace {
// Kept per thread so that one thread's failure does not replace the code another is about to read.
// Success does not reset it, so it is worth reading only after a call has reported trouble.
thread_local int t_lastError = 0;

int Fail(int errnoValue)
{
    t_lastError = ErrorCodeOf(errnoValue);
    return -1;
}

// Answers false when the text is not a dotted IPv4 address; host names are not looked up here. The
// cast cuts the port to 16 bits (65537 would become 1), so the range has to be tested outside this
// function.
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

int Option(int handle, int level, int name, const void* value, socklen_t size)
{
    return setsockopt(handle, level, name, value, size) == 0 ? 0 : Fail(errno);
}

// 2500 ms becomes 2 s and 500000 us. The split matters because the time-out options refuse a
// tv_usec of a million or more.
timeval TimeValOf(uint32_t ms)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(ms / 1000u);
    value.tv_usec = static_cast<suseconds_t>((ms % 1000u) * 1000u);
    return value;
}
} // namespace

int LastError()
{
    return t_lastError;
}

int ErrorCodeOf(int errnoValue)
{
    struct Pair {
        int errnoValue;
        int code;
    };
    static constexpr Pair kCodes[] = {
        {EINTR, 10004},        {EBADF, 10009},         {EACCES, 10013},          {EFAULT, 10014},
        {EINVAL, 10022},       {EMFILE, 10024},        {EAGAIN, 10035},          {EINPROGRESS, 10036},
        {EALREADY, 10037},     {ENOTSOCK, 10038},      {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
        {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},   {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045},
        {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},        {ENETUNREACH, 10051},
        {ECONNABORTED, 10053}, {ECONNRESET, 10054},    {ENOBUFS, 10055},         {EISCONN, 10056},
        {ENOTCONN, 10057},     {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},    {EHOSTUNREACH, 10065},
    };
    for (const Pair& pair : kCodes)
        if (pair.errnoValue == errnoValue)
            return pair.code;
    // EWOULDBLOCK stands outside the table because some systems give it a different number from
    // EAGAIN; where the two are equal, the table has already matched it.
    return errnoValue == EWOULDBLOCK ? 10035 : errnoValue;
}

int TcpListen(const char* address, int port, int backlog)
{
    sockaddr_in local{};
    // Tested before a socket exists, so this exit has nothing to close.
    if (port < 0 || port > 65535 || !FillAddress(&local, address, port))
        return Fail(EINVAL);
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return Fail(errno);
    const int yes = 1;
    // Has to come before bind to have an effect: it lets a restarted listener take its port again
    // while old connections linger in TIME_WAIT.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    if (bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(handle, backlog) != 0 ||
        SetNonBlocking(handle, true) != 0) {
        // Copied before close can change errno. After a failed SetNonBlocking it still holds the
        // fcntl error, since Fail only reads the value it is given.
        const int error = errno;
        close(handle);
        return Fail(error);
    }
    return handle;
}

int LocalPort(int handle)
{
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return Fail(errno);
    return ntohs(local.sin_port);
}

int TcpAccept(int listenHandle, char* address, size_t addressSize, int* port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    // accept4 sets both flags as the descriptor is made, so a process started by another thread at
    // that moment cannot inherit it.
    const int handle = accept4(listenHandle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle < 0)
        return Fail(errno);
    const int yes = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // A buffer too small for the text gets an empty string, and the connection is still handed
    // over.
    if (address != nullptr && addressSize > 0 && inet_ntop(AF_INET, &peer.sin_addr, address, addressSize) == nullptr)
        address[0] = '\0';
    if (port != nullptr)
        *port = ntohs(peer.sin_port);
    return handle;
}

int TcpConnect(const char* address, int port, int timeoutMs)
{
    sockaddr_in remote{};
    // The port range is tested later, by ConnectStart, which is given the port itself; only the
    // parsed address is taken from remote.
    if (address == nullptr || !FillAddress(&remote, address, port))
        return Fail(EINVAL);
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        return Fail(errno);
    const int started = ConnectStart(handle, remote.sin_addr.s_addr, port);
    // started is 1 when the connect finished at once, which skips the wait. A time-out and a
    // failure both end in -1; LastError tells them apart, because ConnectWait stores the code of
    // ETIMEDOUT for the first.
    if (started < 0 || (started == 0 && ConnectWait(handle, timeoutMs) != 1)) {
        close(handle);
        return -1;
    }
    return handle;
}

int UdpOpen()
{
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return handle < 0 ? Fail(errno) : handle;
}

int TcpOpen()
{
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return handle < 0 ? Fail(errno) : handle;
}

int SetNonBlocking(int handle, bool on)
{
    // The current flags are read first so that changing O_NONBLOCK leaves the other status flags
    // as they were.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0)
        return Fail(errno);
    return fcntl(handle, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : Fail(errno);
}

int SetNoDelay(int handle)
{
    const int yes = 1;
    return Option(handle, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
}

int SetLinger(int handle, bool on, int seconds)
{
    // On with 0 seconds, a later close throws away unsent data and resets a TCP connection instead
    // of ending it in order.
    const linger value{on ? 1 : 0, seconds};
    return Option(handle, SOL_SOCKET, SO_LINGER, &value, sizeof(value));
}

int SetReuseAddress(int handle)
{
    const int yes = 1;
    return Option(handle, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

int SetBroadcast(int handle)
{
    const int yes = 1;
    return Option(handle, SOL_SOCKET, SO_BROADCAST, &yes, sizeof(yes));
}

int SetTimeouts(int handle, uint32_t receiveMs, uint32_t sendMs)
{
    const timeval receive = TimeValOf(receiveMs);
    // The options are set one after the other, so when the second fails the new receive time-out
    // stays in force.
    if (Option(handle, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof(receive)) != 0)
        return -1;
    const timeval send = TimeValOf(sendMs);
    return Option(handle, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof(send));
}

int Bind(int handle, const char* address, int port)
{
    sockaddr_in local{};
    if (port < 0 || port > 65535 || !FillAddress(&local, address, port))
        return Fail(EINVAL);
    return bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 ? 0 : Fail(errno);
}

int Listen(int handle, int backlog)
{
    return listen(handle, backlog) == 0 ? 0 : Fail(errno);
}

int ConnectStart(int handle, uint32_t address, int port)
{
    if (port < 0 || port > 65535)
        return Fail(EINVAL);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = address;
    while (connect(handle, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        if (errno == EINTR)
            continue;
        // A connect under way also stores the would-block code, so after an answer of 0 LastError
        // gives 10035 whichever of the two errno values arrived.
        if (errno == EINPROGRESS || errno == EAGAIN) {
            Fail(EAGAIN);
            return 0;
        }
        return Fail(errno);
    }
    return 1;
}

int ConnectDone(int handle)
{
    // With no time to wait, a connect still under way answers 0 and leaves the time-out code in
    // LastError.
    return ConnectWait(handle, 0);
}

int ConnectWait(int handle, int timeoutMs)
{
    // A connecting socket turns writable when the attempt has ended, well or badly, so poll alone
    // does not tell success. SO_ERROR below gives the outcome; reading it also clears it, so the
    // result must be taken from this one call.
    pollfd entry{handle, POLLOUT, 0};
    int ready = 0;
    do
        ready = poll(&entry, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return Fail(errno);
    if (ready == 0) {
        Fail(ETIMEDOUT);
        return 0;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return Fail(errno);
    return error == 0 ? 1 : Fail(error);
}

int PollReadable(const int* handles, int count, bool* readable, int timeoutMs)
{
    // The readable array is left untouched here and when poll fails, so a caller that reads it
    // anyway must preset it, as WaitReadable does.
    if (count <= 0)
        return 0;
    std::vector<pollfd> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        entries[static_cast<size_t>(i)] = {handles[i], POLLIN, 0};
    const int result = poll(entries.data(), static_cast<nfds_t>(count), timeoutMs);
    if (result < 0)
        return Fail(errno);
    // A hang-up or an error counts as readable, so that the caller goes on to read and learns of
    // it there. poll reports both although only POLLIN was asked for.
    for (int i = 0; i < count; ++i)
        readable[i] = (entries[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return result;
}

bool WaitReadable(int handle, int timeoutMs)
{
    bool readable = false;
    return PollReadable(&handle, 1, &readable, timeoutMs) > 0 && readable;
}

int64_t BytesAvailable(int handle)
{
    int count = 0;
    if (ioctl(handle, FIONREAD, &count) != 0) {
        Fail(errno);
        return 0;
    }
    return count;
}

int64_t Recv(int handle, void* data, size_t size)
{
    // MSG_DONTWAIT keeps this from blocking even on a handle still in blocking mode, such as one
    // fresh from TcpOpen.
    const ssize_t result = recv(handle, data, size, MSG_DONTWAIT);
    if (result >= 0)
        return result;
    Fail(errno);
    // An interrupted read counts as nothing waiting, so the caller can simply try again. errno
    // still holds the value from recv, as Fail does not change it.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
}

int64_t RecvFrom(int handle, void* data, size_t size, char* address, size_t addressSize, int* port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    // Without MSG_TRUNC the result is the length after cutting: 1400 bytes sent into a 1000-byte
    // buffer give 1000, and the rest is lost.
    const ssize_t result = recvfrom(handle, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&peer), &length);
    if (result < 0) {
        Fail(errno);
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : -2;
    }
    if (address != nullptr && addressSize > 0)
        FormatIPv4(peer.sin_addr.s_addr, address, addressSize);
    if (port != nullptr)
        *port = ntohs(peer.sin_port);
    return result;
}

// Calls send again from the first byte not yet taken, so partial writes add up. When the send
// buffer is full it polls for room and retries; each such wait gets the full timeoutMs, so the
// whole call can last longer. If 3000 of 8000 bytes went out before a time-out or a failure, the
// answer is 3000, and the caller must compare it with size to notice.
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
        if (result < 0)
            Fail(errno);
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd entry{handle, POLLOUT, 0};
            if (poll(&entry, 1, timeoutMs) == 1)
                continue;
        }
        break;
    }
    // Sending 0 bytes skips the loop and answers 0, not -1.
    return sent == 0 && size > 0 ? -1 : static_cast<int64_t>(sent);
}

int64_t SendTo(int handle, const char* address, int port, const void* data, size_t size)
{
    sockaddr_in remote{};
    if (address == nullptr || port < 0 || port > 65535 || !FillAddress(&remote, address, port))
        return Fail(EINVAL);
    const ssize_t result =
        sendto(handle, data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&remote), sizeof(remote));
    return result < 0 ? Fail(errno) : result;
}

bool PeerAddress(int handle, char* address, size_t addressSize, int* port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        Fail(errno);
        return false;
    }
    FormatIPv4(peer.sin_addr.s_addr, address, addressSize);
    if (port != nullptr)
        *port = ntohs(peer.sin_port);
    return true;
}

void Close(int handle)
{
    // A handle of -1 is passed over, so callers can close without testing whether a socket was
    // ever made.
    if (handle >= 0)
        close(handle);
}

bool ResolveIPv4(const char* host, uint32_t* address)
{
    if (host == nullptr || address == nullptr)
        return false;
    const int result = ResolveIPv4Address(host, address);
    if (result != 0) {
        // EAI_SYSTEM means that the cause is in errno, so errno must be read before another call
        // changes it. The other resolver codes are folded into a single host-not-found code.
        t_lastError = result == EAI_SYSTEM ? ErrorCodeOf(errno) : 11001; // WSAHOST_NOT_FOUND
        return false;
    }
    return true;
}

void FormatIPv4(uint32_t address, char* text, size_t size)
{
    // Network byte order stores the first number of the dotted text first in memory, so reading
    // byte by byte needs no swap on any CPU. The longest text is 15 characters, which with the NUL
    // makes the 16 bytes asked for.
    const auto* b = reinterpret_cast<const uint8_t*>(&address);
    std::snprintf(text, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}
} // namespace host
