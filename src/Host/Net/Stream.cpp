#include "Host/Net/Stream.h"

#include "Host/Net/Socket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

namespace host {
namespace {
// Waits in short slices so that Cancel takes effect quickly.
constexpr int SLICE_MS = 20;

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

std::string SslError(const char* what)
{
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof(reason));
        text += ": ";
        text += reason;
    }
    ERR_clear_error();
    return text;
}
} // namespace

void BlockBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct NetStream::Tls {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~Tls()
    {
        if (ssl != nullptr)
            SSL_free(ssl);
        if (context != nullptr)
            SSL_CTX_free(context);
    }
};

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
    m_handle = TcpOpen();
    if (m_handle < 0 || SetNonBlocking(m_handle, true) != 0) {
        *error = "cannot make a socket";
        return false;
    }
    SetNoDelay(m_handle);
    int state = ConnectStart(m_handle, address, port);
    if (state == 0 && WaitFor(m_handle, POLLOUT, timeoutMs, m_cancelled))
        state = ConnectDone(m_handle);
    if (state != 1) {
        *error = state < 0 ? "connection refused or failed" : "connection timed out";
        return false;
    }
    if (!secure)
        return true;
    m_tls = new Tls();
    m_tls->context = SSL_CTX_new(TLS_client_method());
    if (m_tls->context == nullptr) {
        *error = SslError("cannot make a TLS context");
        return false;
    }
    SSL_CTX_set_min_proto_version(m_tls->context, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(m_tls->context);
    SSL_CTX_set_verify(m_tls->context, SSL_VERIFY_PEER, nullptr);
    m_tls->ssl = SSL_new(m_tls->context);
    if (m_tls->ssl == nullptr || SSL_set_fd(m_tls->ssl, m_handle) != 1) {
        *error = SslError("cannot start TLS");
        return false;
    }
    SSL_set_tlsext_host_name(m_tls->ssl, host);
    // The certificate must name the host (or its address, for a dotted host).
    if (X509_VERIFY_PARAM* param = SSL_get0_param(m_tls->ssl); param != nullptr) {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host) != 1)
            X509_VERIFY_PARAM_set1_host(param, host, 0);
    }
    for (;;) {
        const int result = SSL_connect(m_tls->ssl);
        if (result == 1)
            return true;
        const int reason = SSL_get_error(m_tls->ssl, result);
        const short events = reason == SSL_ERROR_WANT_READ ? POLLIN : reason == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
        if (events == 0) {
            const long verify = SSL_get_verify_result(m_tls->ssl);
            *error = verify != X509_V_OK
                         ? std::string("certificate not accepted: ") + X509_verify_cert_error_string(verify)
                         : SslError("TLS handshake failed");
            return false;
        }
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
            const int result = SSL_write_ex(m_tls->ssl, bytes + sent, size - sent, &written);
            if (result == 1) {
                sent += written;
                continue;
            }
            const int reason = SSL_get_error(m_tls->ssl, result);
            const short events = reason == SSL_ERROR_WANT_READ ? POLLIN : reason == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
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
    if (m_tls != nullptr) {
        for (;;) {
            size_t got = 0;
            const int result = SSL_read_ex(m_tls->ssl, data, size, &got);
            if (result == 1)
                return static_cast<int64_t>(got);
            const int reason = SSL_get_error(m_tls->ssl, result);
            if (reason == SSL_ERROR_ZERO_RETURN)
                return 0;
            const short events = reason == SSL_ERROR_WANT_READ ? POLLIN : reason == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (events == 0)
                return reason == SSL_ERROR_SYSCALL ? 0 : -2;
            if (!WaitFor(m_handle, events, timeoutMs, m_cancelled))
                return -1;
        }
    }
    if (!WaitFor(m_handle, POLLIN, timeoutMs, m_cancelled))
        return -1;
    const int64_t got = Recv(m_handle, data, size);
    return got == -2 ? 0 : got;
}

void NetStream::Cancel()
{
    m_cancelled = true;
}

void NetStream::Close()
{
    delete m_tls;
    m_tls = nullptr;
    host::Close(m_handle);
    m_handle = -1;
}
} // namespace host
