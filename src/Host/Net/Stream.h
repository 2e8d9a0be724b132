#pragma once
// A client TCP connection with optional TLS (the HTTP module's, on OpenSSL: the peer's certificate
// verified against the system's trust store or SSL_CERT_FILE, and its name checked), for the
// WebSocket client. Used by one thread at a time; every wait is bounded and can be cut short by
// Cancel from another thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {
class TlsClient;

// Blocks SIGPIPE on the calling thread, so that a TLS write to a peer that went away fails with an
// error instead of ending the process. For threads that own a NetStream.
void BlockBrokenPipeSignal();

class NetStream {
public:
    NetStream();
    ~NetStream();
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    // Connects to host:port within timeoutMs, with TLS when secure. False with the reason in error.
    bool Connect(const char* host, int port, bool secure, int timeoutMs, std::string* error);
    // Writes every byte, waiting up to timeoutMs for room each time; false on failure.
    bool WriteAll(const void* data, size_t size, int timeoutMs);
    // Bytes read (> 0), 0 when the peer closed, -1 when nothing came within timeoutMs, -2 on failure.
    int64_t Read(void* data, size_t size, int timeoutMs);
    // Makes waits end at once (from any thread).
    void Cancel();
    void Close();

private:
    int m_handle = -1;
    std::unique_ptr<TlsClient> m_tls;
    std::atomic<bool> m_cancelled{false};
};
} // namespace host
