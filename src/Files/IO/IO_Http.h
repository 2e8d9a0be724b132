#pragma once
// HTTP and HTTPS requests as asynchronous request records: each is served by a worker thread of its
// own (at most eight at once; later requests wait in the list, oldest first) and delivered as an
// HTTP event (subtype 62). While the body arrives the asynchronous pass reports progress each frame.

#include "Files/IO/IO_AsyncRequest.h"

#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
public:
    using HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT;
    // Gives back what the record still holds of the shared budget.
    ~HTTP_REQ_CONTEXT_WIN32() override;

    int32_t bodyLength = 0; // request body bytes held in buffer
    std::string errorText;  // "Stage: reason" of the failure, empty when none
    std::string rawHeaders; // the response's header lines, read into headerMap once the worker ends
    int64_t budgeted = 0;   // bytes of buffer, past its first block, counted against the shared budget
};

class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
public:
    using HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32;

    std::string method;
    std::string headers; // request header lines ending in CR LF
    bool noCookies = false;
};

// Set by the first http_* call: worker failures then reach the debug console as "HttpError:".
extern bool HTTP_ErrorLogging;

// Request starters: make the record (its id is the counter's value before the call) and start its
// worker, or leave it waiting when eight run. True when a worker started or the record waits.
bool HTTP_Get(const char* url, int32_t unused, HttpProcessFunc process, HttpCleanupFunc cleanup, void* userData);
bool HTTP_Post(const char* url, const char* body, HttpProcessFunc process, HttpCleanupFunc cleanup, void* userData);
// bodySize < 0: body is a NUL-terminated text.
bool HTTP_Request(const char* url, const char* method, const char* headers, const char* body, HttpProcessFunc process,
                  HttpCleanupFunc cleanup, void* userData, int32_t bodySize, bool noCookies);

// The received body as a NUL-terminated block of the tracked allocator, taken out of the record
// (which keeps no copy) and trimmed to fit; null when no memory was left for the terminator.
char* HTTP_TakeBodyText(HTTP_REQ_CONTEXT* request);
// A body arrived whole: a transfer that broke off part way is a failure, whatever it received.
bool HTTP_BodyComplete(const HTTP_REQ_CONTEXT* request);

// Main thread, in the asynchronous pass before delivery: records of ended workers become ready and
// waiting records take the freed workers.
void HTTP_ReapThreads();
// Stops every running transfer and waits for its worker (before the records are freed).
void HTTP_Shutdown();
// Workers running now.
int32_t HTTP_RunningWorkers();

// Adds each "Key: value" line of the text to the record's header map (a present key keeps its
// first value); lines without ": " are skipped.
void HTTP_ParseResponseHeaders(HTTP_REQ_CONTEXT* request, const char* text);
// The request header text of a ds_map: one "key: value" CR LF line per entry. A "Content-Length"
// entry (any case) lowers *bodySize (or sets it when negative) and is written with *bodySize; a
// "Cookie" entry sets *noCookies. Empty for an id that names no map. *lineBreak tells whether a
// name or value holds a carriage return or line feed, which would start a header of its own.
std::string HTTP_BuildHeaders(int32_t map, int32_t* bodySize, bool* noCookies, bool* lineBreak);
// The text holds a carriage return or a line feed.
bool HTTP_HasLineBreak(const std::string& text);

// Largest first body block a Content-Length may ask for.
constexpr int32_t kHttpFirstBlockCap = 16 << 20;
// The largest body one request keeps ("-httplimit"; 256 MiB by default), and the most that the
// bodies of all requests in flight hold together, past their first blocks ("-httpbudget"; 512 MiB by
// default). A request that would pass either fails with its status -1 and its body dropped.
constexpr int64_t kHttpDefaultBodyLimit = int64_t{256} << 20;
constexpr int64_t kHttpDefaultBudget = int64_t{512} << 20;
extern int64_t g_HttpBodyLimitBytes;
extern int64_t g_HttpBudgetBytes;
// Bytes the requests in flight hold of the budget now.
int64_t HTTP_BudgetHeld();
