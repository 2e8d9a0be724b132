#pragma once
// The HTTP and TLS back end, a module loaded on first use (Host/Os/OptionalModule.h): HTTP
// requests on libcurl and TLS client sessions on OpenSSL, so that neither library, nor what they
// stand on, is loaded by a game that makes no request and opens no secure socket.

#include "Host/Http/HttpTransfer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace host {
// One TLS client session over a connected, non-blocking socket. Each call does what it can without
// waiting and says what the socket must be ready for before it is called again.
class TlsClient {
public:
    enum class Step {
        Done,      // the call did its work
        WantRead,  // call again once the socket can be read
        WantWrite, // call again once the socket can be written
        Closed,    // the peer ended the session (reads only)
        Failed,
    };
    virtual ~TlsClient() = default;
    // The handshake; on failure, *error says why (the certificate's verdict when it was refused).
    virtual Step Handshake(std::string* error) = 0;
    virtual Step Write(const void* data, size_t size, size_t* written) = 0;
    virtual Step Read(void* data, size_t size, size_t* got) = 0;
};

struct HttpModule {
    // HttpPerform's work, with the stall time-out in seconds.
    std::string (*perform)(const HttpTransferRequest& request, HttpTransferSink& sink, const std::atomic<bool>& cancel,
                           long stallSeconds);
    // A session on the socket, which stays the caller's, whose peer's certificate must be trusted
    // (the system's store, or SSL_CERT_FILE) and name the host (or its address, for a dotted host);
    // null with the reason in *error.
    std::unique_ptr<TlsClient> (*openTls)(int socket, const char* host, std::string* error);
};

// The module, loaded on the first call; null with the reason in *error when it is missing.
const HttpModule* LoadHttpModule(std::string* error);
} // namespace host

// The module's one export.
extern "C" const host::HttpModule* ZorvaneHttpModule();
