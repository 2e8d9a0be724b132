// HTTP requests on libcurl, in the HTTP module.
#include "Host/Http/HttpModule.h"
#include "Host/Net/Stream_Tls.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <strings.h>

namespace host {
namespace {
constexpr const char* kUserAgent = "Zorvane HTTP";
constexpr long kMaxRedirects = 16;
constexpr long kHttpsPort = 443;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void GlobalInit()
{
    // Workers on several threads can arrive here at once, and curl_global_init is not thread-safe
    // in every libcurl build. The once flag makes one thread run it while the others wait for it
    // to finish.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What libcurl's callbacks share during one transfer.
struct Transfer {
    CURL* easy = nullptr;
    HttpTransferSink* sink = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::string headers; // of the response being received; a new status line starts it again
    bool announced = false;
    bool refused = false;

    // Passes status and headers to the sink at most once. The first body bytes trigger it; Perform
    // calls it again afterwards for responses that had no body, and the flag makes the repeat
    // harmless.
    void Announce()
    {
        if (announced)
            return;
        announced = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        sink->OnResponse(static_cast<int>(status), headers);
    }
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    // libcurl delivers the header lines of every response, redirects included. A 301 followed by a
    // 200 clears the text twice, so only the 200's lines are left when the sink is told.
    if (length >= 5 && std::strncmp(data, "HTTP/", 5) == 0)
        transfer->headers.clear();
    transfer->headers.append(data, length);
    return length;
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    // The sink must hear of the response before its first bytes. libcurl does not hand over the
    // body of a redirect it follows, so the status read here belongs to the final response.
    transfer->Announce();
    if (!transfer->sink->OnBody(data, length)) {
        transfer->refused = true;
        // A count other than the length given makes libcurl stop with CURLE_WRITE_ERROR; the
        // refused flag lets Perform tell this from other write errors.
        return 0;
    }
    return length;
}

// A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this
// while no data moves, so a silent server does not hold up a cancel for the whole stall time-out.
// Relaxed order is enough, as no other data is read on the strength of the flag.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(context)->cancel->load(std::memory_order_relaxed) ? 1 : 0;
}

// The URL as it will be asked for: port 443 means TLS whatever the scheme says, and the user name
// and password of a plain-HTTP URL are dropped so they never cross the network in the clear.
std::string PreparedUrl(const std::string& text)
{
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return text;
    char* scheme = nullptr;
    char* port = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(url.get(), CURLUPART_PORT, &port, 0);
    const bool plain = scheme != nullptr && strcasecmp(scheme, "http") == 0;
    const bool tlsPort = port != nullptr && std::strtol(port, nullptr, 10) == kHttpsPort;
    // These strings belong to libcurl's allocator and go back through curl_free, after both
    // comparisons have read them.
    curl_free(scheme);
    curl_free(port);
    if (plain && tlsPort)
        curl_url_set(url.get(), CURLUPART_SCHEME, "https", 0);
    else if (plain) {
        // Setting a part to null removes it from the URL.
        curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    }
    char* whole = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK)
        return text;
    std::string prepared = whole;
    curl_free(whole);
    return prepared;
}

// The request's header lines; libcurl writes Content-Length from the body it sends, and is kept
// from waiting for "100 Continue".
curl_slist* HeaderList(const std::string& text)
{
    // A header name with nothing after the colon tells libcurl to leave out the header it would
    // otherwise add itself.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    size_t start = 0;
    while (start < text.size()) {
        // Either CR or LF ends a line, so each CR LF pair yields an extra empty line that is
        // skipped below. In "A: 1\r\nB: 2", the first line ends at 4, the empty one at 5, and "B:
        // 2" starts at 6.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // The caller's own length is dropped, in any letter case, because it could disagree with
        // the body size set in Perform.
        if (line.empty() || strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
            continue;
        list = curl_slist_append(list, line.c_str());
    }
    return list;
}

// The stage a failure belongs to, as the caller's texts name it.
const char* Stage(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return "InternetConnect";
    case CURLE_WRITE_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return "InternetReadFile";
    // Time-outs land here too, whether connecting or stalled, as CURLE_OPERATION_TIMEDOUT has no
    // case of its own.
    default:
        return "HttpSendRequest";
    }
}

// Sets up a fresh handle for one request, blocks in curl_easy_perform while the callbacks feed the
// sink, then turns the result into the failure text. The sink is called only on this thread.
std::string Perform(const HttpTransferRequest& request, HttpTransferSink& sink, const std::atomic<bool>& cancel,
                    long stall)
{
    // The method goes into the request line as it is: a line break there would start headers.
    if (request.method.find_first_of("\r\n") != std::string::npos)
        return "HttpOpenRequest: the method holds a line break";
    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return "InternetOpen: the HTTP library could not start";
    Transfer transfer;
    transfer.easy = easy.get();
    transfer.sink = &sink;
    transfer.cancel = &cancel;
    CURL* e = easy.get();
    const std::string url = PreparedUrl(request.url);
    // libcurl keeps the pointer to this list rather than a copy, so the list must outlive
    // curl_easy_perform. The same holds for the request body.
    std::unique_ptr<curl_slist, ListDeleter> headers(HeaderList(request.headers));

    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirect targets have their own scheme list; this one keeps a Location header from leading
    // to another scheme.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host asked for, in addition to the chain
    // check above.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // When the variable is unset or empty, libcurl's default trust store stays in force.
    if (const char* trust = std::getenv("SSL_CERT_FILE"); trust != nullptr && *trust != '\0')
        curl_easy_setopt(e, CURLOPT_CAINFO, trust);
    // Keeps libcurl from using signals for its time-outs, which would act on the whole process and
    // not just this worker thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, stall);
    // Together with the time below: a rate under 1 byte per second for stall seconds ends the
    // transfer.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default; without this line OnProgress would never run and cancel
    // would go unnoticed.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

    const std::string& method = request.method;
    if (method == "HEAD") {
        // Makes libcurl send HEAD and not wait for a body after the headers. Any body in the
        // request is ignored.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && request.bodyLength == 0) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // The explicit size lets the body hold zero bytes, which would otherwise end it early. A
        // GET with a body also comes this way: it is set up as a POST and then renamed by
        // CUSTOMREQUEST.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodyLength));
        // An empty body needs a non-null pointer, since with null libcurl would ask its read
        // callback for the data.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.bodyLength > 0 ? request.body : "");
        if (method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode code = curl_easy_perform(e);
    if (code == CURLE_OK) {
        // A HEAD or an empty response never reaches OnBodyBytes, so the sink learns the status
        // here.
        transfer.Announce();
        return {};
    }
    // A transfer that broke after some headers still reports them and the status; with no headers
    // received, OnResponse is not called.
    if (!transfer.headers.empty())
        transfer.Announce();
    // Checked before the general text, because a refusal arrives as CURLE_WRITE_ERROR and would
    // hide the sink's own reason.
    if (transfer.refused)
        return std::string("InternetReadFile: ") + sink.Refusal();
    if (code == CURLE_ABORTED_BY_CALLBACK)
        return "InternetReadFile: the request was cancelled";
    return std::string(Stage(code)) + ": " + curl_easy_strerror(code);
}

// The entries are positional and must follow the member order of HttpModule.
const HttpModule kModule = {Perform, OpenSslClient};
} // namespace
} // namespace host

// C linkage keeps the name unmangled and the attribute keeps it visible, so a lookup by name can
// find it.
extern "C" __attribute__((visibility("default"))) const host::HttpModule* ZorvaneHttpModule()
{
    return &host::kModule;
}
