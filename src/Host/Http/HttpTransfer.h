#pragma once
// One HTTP or HTTPS request carried out on the calling thread (an HTTP worker's), on libcurl:
// redirects followed, certificates verified (SSL_CERT_FILE names another trust file), only the
// http and https schemes, user info in a URL sent only over HTTPS, and a server that sends nothing
// for the stall time-out ends the transfer.

#include <atomic>
#include <cstddef>
#include <string>

namespace host {
struct HttpTransferRequest {
    std::string url;
    std::string method;  // "GET", "POST", "HEAD" or any other verb
    std::string headers; // request header lines, each ending in CR LF
    const char* body = nullptr;
    size_t bodyLength = 0;
};

// Receives the response on the worker's thread.
class HttpTransferSink {
public:
    virtual ~HttpTransferSink() = default;
    // The final response (after redirects): its status and its header lines (CR LF separated),
    // once, before its first body bytes.
    virtual void OnResponse(int status, const std::string& headers) = 0;
    // Body bytes; false stops the transfer, which then fails with the sink's refusal text.
    virtual bool OnBody(const char* data, size_t size) = 0;
    // Why OnBody refused, for the failure text.
    virtual std::string Refusal() const { return "the response was refused"; }
};

// The failure text ("Stage: reason"), empty when the whole response arrived. The transfer also
// stops when cancel becomes true.
std::string HttpPerform(const HttpTransferRequest& request, HttpTransferSink& sink, const std::atomic<bool>& cancel);

constexpr int kDefaultHttpStallSeconds = 60;
// Seconds without a byte from the server (or to connect) before a transfer fails; 60 by default.
void HttpSetStallTimeout(int seconds);
int HttpStallTimeout();
} // namespace host
