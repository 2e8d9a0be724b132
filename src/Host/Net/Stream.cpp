/*
 * Carries a byte stream over TCP, plain or through TLS, with waits that Cancel can break off.
 * Connect resolves the host, connects and, when secure, gets a TLS client from the HTTP module and
 * drives its handshake; a non-null m_tls then routes WriteAll and Read through it. A TLS step or
 * plain write that cannot go on waits in WaitFor for the event it needs and is tried again. After
 * a failed Connect a socket already made stays in m_handle until Close, the destructor or the next
 * Connect releases it.
 */
#include "Host/Net/Stream.h"

#include "Host/Http/HttpModule.h"
#include "Host/Net/Socket.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

namespace host {
namespace {
// Waits in short slices so that Cancel takes effect quickly.
constexpr int SLICE_MS = 20;

// True once poll reports something on the handle, which may be an error that the next socket call
// has to bring out; false on time-out, poll failure or cancellation. A timeoutMs of 50 is waited
// as slices of 20, 20 and 10 ms, 0 polls once without waiting, and a negative value sets no
// deadline.
bool WaitFor(int handle, short events, int timeoutMs, const std::atomic<bool>& cancelled)
{
    for (int waited = 0; !cancelled.load(); waited += SLICE_MS) {
        pollfd entry{handle, events, 0};
        const int slice = timeoutMs < 0 || timeoutMs - waited > SLICE_MS ? SLICE_MS : timeoutMs - waited;
        if (slice < 0)
            return false;
        const int ready = poll(&entry, 1, slice);
        if (ready > 0)
            return true;
        if (ready < 0)
            return false;
        if (timeoutMs >= 0 && waited + slice >= timeoutMs)
            return false;
    }
    return false;
}

// What a TLS step waits for; 0 when it does not wait.
short EventsOf(TlsClient::Step step)
{
    return step == TlsClient::Step::WantRead ? POLLIN : step == TlsClient::Step::WantWrite ? POLLOUT : 0;
}
} // namespace

void BlockBrokenPipeSignal()
{
    // The mask belongs to the calling thread and is inherited by threads it starts afterwards, so
    // this has to run before they are started.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

NetStream::NetStream() = default;

NetStream::~NetStream()
{
    Close();
}

bool NetStream::Connect(const char* host, int port, bool secure, int timeoutMs, std::string* error)
{
    Close();
    uint32_t address = 0;
    if (!ResolveIPv4(host, &address)) {
        *error = "cannot resolve the host";
        return false;
    }
    // TcpOpen gives a blocking socket. It must be non-blocking before ConnectStart, or connect
    // itself would wait, out of reach of timeoutMs and Cancel.
    m_handle = TcpOpen();
    if (m_handle < 0 || SetNonBlocking(m_handle, true) != 0) {
        *error = "cannot make a socket";
        return false;
    }
    SetNoDelay(m_handle);
    int state = ConnectStart(m_handle, address, port);
    // The outcome is asked for only once the handle is writable. If the wait ends first, state
    // stays 0 and is reported as a time-out, also after Cancel.
    if (state == 0 && WaitFor(m_handle, POLLOUT, timeoutMs, m_cancelled))
        state = ConnectDone(m_handle);
    if (state != 1) {
        *error = state < 0 ? "connection refused or failed" : "connection timed out";
        return false;
    }
    if (!secure)
        return true;
    const HttpModule* module = LoadHttpModule(error);
    if (module == nullptr)
        return false;
    m_tls = module->openTls(m_handle, host, error);
    if (m_tls == nullptr)
        return false;
    // A handshake takes several rounds, and each wait between them gets the full timeoutMs.
    for (;;) {
        const TlsClient::Step step = m_tls->Handshake(error);
        if (step == TlsClient::Step::Done)
            return true;
        const short events = EventsOf(step);
        if (events == 0)
            return false;
        if (!WaitFor(m_handle, events, timeoutMs, m_cancelled)) {
            *error = "TLS handshake timed out";
            return false;
        }
    }
}

bool NetStream::WriteAll(const void* data, size_t size, int timeoutMs)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < size) {
        if (m_tls != nullptr) {
            size_t written = 0;
            const TlsClient::Step step = m_tls->Write(bytes + sent, size - sent, &written);
            if (step == TlsClient::Step::Done) {
                sent += written;
                continue;
            }
            const short events = EventsOf(step);
            // A TLS write may have to read first, so the event comes from the step and not from
            // the direction of the call. sent has not moved, so the retry offers the same bytes.
            if (events == 0 || !WaitFor(m_handle, events, timeoutMs, m_cancelled))
                return false;
            continue;
        }
        const ssize_t result = send(m_handle, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<size_t>(result);
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            WaitFor(m_handle, POLLOUT, timeoutMs, m_cancelled))
            continue;
        return false;
    }
    return true;
}

int64_t NetStream::Read(void* data, size_t size, int timeoutMs)
{
    if (m_handle < 0)
        return -2;
    // TLS is asked before any wait, because it can hold decrypted bytes while the socket itself
    // has nothing more to read.
    if (m_tls != nullptr) {
        for (;;) {
            size_t got = 0;
            const TlsClient::Step step = m_tls->Read(data, size, &got);
            if (step == TlsClient::Step::Done)
                return static_cast<int64_t>(got);
            if (step == TlsClient::Step::Closed)
                return 0;
            const short events = EventsOf(step);
            if (events == 0)
                return -2;
            if (!WaitFor(m_handle, events, timeoutMs, m_cancelled))
                return -1;
        }
    }
    if (!WaitFor(m_handle, POLLIN, timeoutMs, m_cancelled))
        return -1;
    const int64_t got = Recv(m_handle, data, size);
    // A failed plain read is reported as the end of the stream; -1 still means that nothing was
    // there to read.
    return got == -2 ? 0 : got;
}

void NetStream::Cancel()
{
    // Only sets the flag: a wait under way sees it when its current slice ends, after about 20 ms
    // at most.
    m_cancelled = true;
}

void NetStream::Close()
{
    // The TLS client was opened on this descriptor, so it goes while the descriptor is still open
    // and its number cannot have been reused.
    m_tls.reset();
    host::Close(m_handle);
    m_handle = -1;
}
} // namespace host
