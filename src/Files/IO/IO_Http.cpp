/*
 * Runs HTTP requests on a small pool of worker threads and hands the results back through request
 * records. A new request starts on a worker at once or, when the pool is full, is marked as
 * waiting. The worker streams the response into the record's buffer, charging growth to a budget
 * shared by all requests. HTTP_ReapThreads must be called regularly: it joins finished workers,
 * marks their records ready and starts waiting ones. HttpMutex guards the worker table, while the
 * counters that workers change as they run are atomic.
 */
#include "Files/IO/IO_Http.h"

#include "Files/Base/Console.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Host/Http/HttpTransfer.h"
#include "Host/Http/HttpWorker.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

bool HTTP_ErrorLogging = false;
// The body limit applies to one response, the budget to the buffer growth of all requests
// together.
int64_t g_HttpBodyLimitBytes = kHttpDefaultBodyLimit;
int64_t g_HttpBudgetBytes = kHttpDefaultBudget;

namespace {
constexpr int32_t kMaxWorkers = 8;
constexpr int32_t kInitialBuffer = 131072;

enum class WorkerKind { Get, Post, General };

// The record is only borrowed; the entry owns just the thread.
struct WorkerEntry {
    std::unique_ptr<host::HttpWorker> thread;
    HTTP_REQ_CONTEXT_WIN32* record = nullptr;
};

// The first s_workerCount slots are in use without gaps; the rest are empty.
std::array<WorkerEntry, kMaxWorkers> s_workers;
int32_t s_workerCount = 0;
// Every transfer is given this one flag, so raising it cancels them all.
std::atomic<bool> s_cancel{false};
// Atomic because workers take and return bytes without holding HttpMutex.
std::atomic<int64_t> s_budgetHeld{0};

// Takes bytes of the shared budget; false, taking nothing, when they are not left.
bool TakeBudget(int64_t bytes)
{
    int64_t held = s_budgetHeld.load();
    // A failed exchange reloads held with the current count, so the limit is tested again before
    // each new try and two workers cannot both take the last bytes.
    do {
        if (held + bytes > g_HttpBudgetBytes)
            return false;
    } while (!s_budgetHeld.compare_exchange_weak(held, held + bytes));
    return true;
}

// The request must really be an HTTP_REQ_CONTEXT_WIN32. Zeroing budgeted makes a repeated call
// harmless, which matters because the destructor calls this again after a dropped or handed-over
// body.
void GiveBackBudget(HTTP_REQ_CONTEXT* request)
{
    auto* record = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request);
    s_budgetHeld.fetch_sub(record->budgeted);
    record->budgeted = 0;
}

std::string MiB(int64_t bytes)
{
    // The shift rounds down, so 1.5 MiB reads as "1 MiB"; the text is used only in messages.
    return std::to_string(bytes >> 20) + " MiB";
}

// Collects the response into the record's buffer: the announced length sizes the first block up
// to a cap, the body grows within its own limit and the budget all requests share, and the counters
// the progress events read are atomic. A body refused on either count is dropped at once, so a
// failed request holds no memory while it waits to be delivered.
class RecordSink : public host::HttpTransferSink {
public:
    explicit RecordSink(HTTP_REQ_CONTEXT_WIN32* record) : m_record(record) {}

    void OnResponse(int status, const std::string& headers) override
    {
        Async_Shared(m_record->status).store(status);
        m_record->rawHeaders = headers;
        const int64_t announced = AnnouncedLength(headers);
        Async_Shared(m_record->contentLength).store(static_cast<int32_t>(std::min<int64_t>(announced, INT32_MAX)));
        // Without an announced length the -1 becomes 0, no block is made ahead, and OnBody grows
        // the buffer as data comes. The cap keeps a large announced length from claiming budget
        // before any bytes arrive.
        const int64_t first = std::min<int64_t>(std::min<int64_t>(announced, kHttpFirstBlockCap) + 1, Limit());
        if (first > m_record->bufferSize)
            Grow(first, first);
        Async_Shared(m_record->state).store(HTTP_STATE_RECEIVING);
    }

    bool OnBody(const char* data, size_t size) override
    {
        const int64_t received = m_record->received;
        const int64_t needed = received + static_cast<int64_t>(size);
        if (needed > Limit()) {
            m_refusal = "the response body is larger than " + MiB(Limit());
            return Drop();
        }
        if (needed > m_record->bufferSize) {
            // Growing by half keeps reallocations few. With a full buffer of 131072 bytes and 4096
            // more arriving, needed is 135168 and larger is 196608. Grow first asks the budget for
            // 65536 bytes and, if they are not left, for just 4096.
            const int64_t larger = static_cast<int64_t>(m_record->bufferSize) * 3 / 2;
            if (!Grow(std::min(std::max(larger, needed), Limit()), needed))
                return Drop();
        }
        std::memcpy(m_record->buffer + received, data, size);
        // Raised only after the copy, so the count never includes bytes that are not yet in the
        // buffer.
        Async_Shared(m_record->received).store(static_cast<int32_t>(needed));
        return true;
    }

    std::string Refusal() const override { return m_refusal; }

private:
    // Capped at INT32_MAX because the record keeps its sizes and counts as 32-bit integers; the
    // casts in OnBody and Grow rely on it.
    static int64_t Limit() { return std::min<int64_t>(g_HttpBodyLimitBytes, INT32_MAX); }

    // Looks at the start of each header line, ignoring case, and takes the first match.
    // "Content-Length: 512" gives 512, as strtoll skips the blank and stops at the line end. Gives
    // -1 when no line matches.
    static int64_t AnnouncedLength(const std::string& headers)
    {
        size_t at = 0;
        while (at < headers.size()) {
            size_t end = headers.find('\n', at);
            if (end == std::string::npos)
                end = headers.size();
            if (strncasecmp(headers.c_str() + at, "Content-Length:", 15) == 0)
                return std::strtoll(headers.c_str() + at + 15, nullptr, 10);
            at = end + 1;
        }
        return -1;
    }

    // Grows the buffer to size, or to least when the budget does not leave size: false, with the
    // refusal said, when it cannot reach least. The new room is left as it is: the body fills it, so
    // memory is only touched as bytes arrive.
    bool Grow(int64_t size, int64_t least)
    {
        for (const int64_t target : {size, least}) {
            // Only the difference to the present size is charged, so budgeted adds up to what Grow
            // has added to this record.
            const int64_t more = target - m_record->bufferSize;
            if (more <= 0)
                return true;
            if (!TakeBudget(more))
                continue;
            void* grown =
                MemoryManager::ReAllocUncleared(m_record->buffer, static_cast<uint64_t>(target), __FILE__, __LINE__);
            if (grown == nullptr) {
                // These bytes are not yet in budgeted, so GiveBackBudget would miss them; they are
                // returned to the shared count directly.
                s_budgetHeld.fetch_sub(more);
                m_refusal = "no memory is left for the response body";
                return false;
            }
            m_record->buffer = static_cast<char*>(grown);
            m_record->bufferSize = static_cast<int32_t>(target);
            m_record->budgeted += more;
            return true;
        }
        m_refusal = "the requests in flight hold the whole HTTP budget of " + MiB(g_HttpBudgetBytes);
        return false;
    }

    // Ends the transfer with the body dropped and its bytes given back.
    bool Drop()
    {
        // Memory is freed before its budget is returned, so the budget never offers room that is
        // still occupied.
        MemoryManager::Free(m_record->buffer);
        m_record->buffer = nullptr;
        m_record->bufferSize = 0;
        GiveBackBudget(m_record);
        Async_Shared(m_record->received).store(0);
        return false;
    }

    HTTP_REQ_CONTEXT_WIN32* m_record;
    std::string m_refusal;
};

// Runs on the worker thread. It takes no lock, so the plain fields it writes, such as errorText
// and rawHeaders, may be read elsewhere only after the join.
void Work(HTTP_REQ_CONTEXT_WIN32* record, WorkerKind kind)
{
    host::HttpTransferRequest request;
    request.url = record->url != nullptr ? record->url : "";
    // The body leaves the record's buffer, which the response then fills.
    const std::string body(record->buffer != nullptr ? record->buffer : "",
                           static_cast<size_t>(std::max(record->bodyLength, 0)));
    // Points into the local copy, which therefore has to live until HttpPerform returns.
    request.body = body.data();
    request.bodyLength = body.size();
    switch (kind) {
    case WorkerKind::Get:
        request.method = "GET";
        break;
    case WorkerKind::Post:
        request.method = "POST";
        request.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
        break;
    case WorkerKind::General: {
        // The cast holds because only HTTP_Request uses this kind, and it always makes an
        // HTTP_REQ_CONTEXT_FULL.
        auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(record);
        request.method = full->method;
        request.headers = full->headers;
        break;
    }
    }
    // Nothing has answered yet: a request that never reaches a server reports status 0.
    Async_Shared(record->status).store(0);
    Async_Shared(record->state)
        .store(request.method == "GET"    ? HTTP_STATE_SENT
               : request.method == "POST" ? HTTP_STATE_SENT_BODY
                                          : HTTP_STATE_STARTED);
    RecordSink sink(record);
    // An empty text means that the transfer succeeded; HTTP_BodyComplete depends on this.
    record->errorText = host::HttpPerform(request, sink, s_cancel);
}

// The waiting state is the only place where the kind of a queued request is kept, so it must be
// read before the state is overwritten.
WorkerKind KindOfWaiting(int32_t state)
{
    return state == HTTP_STATE_WAIT_POST  ? WorkerKind::Post
           : state == HTTP_STATE_WAIT_GET ? WorkerKind::Get
                                          : WorkerKind::General;
}

// False when eight workers run. A thread that cannot be made drops the record (no event follows).
bool HTTP_StartThread(HTTP_REQ_CONTEXT_WIN32* record, WorkerKind kind)
{
    if (s_workerCount >= kMaxWorkers)
        return false;
    auto thread = std::make_unique<host::HttpWorker>();
    if (!thread->Start([record, kind] { Work(record, kind); })) {
        DebugConsole.Output("%s: %s\n", "Create Http Thread", "the thread could not be made");
        Async_RemoveRequest(record);
        // True although nothing runs: the request has been dealt with, and false would make Start
        // write a waiting state into a removed record.
        return true;
    }
    s_workers[s_workerCount].thread = std::move(thread);
    s_workers[s_workerCount].record = record;
    ++s_workerCount;
    return true;
}

bool Start(HTTP_REQ_CONTEXT_WIN32* record, WorkerKind kind, int32_t waitingState)
{
    // The callers already hold this mutex, so it has to allow a second lock by the same thread.
    MutexGuard http(HttpMutex());
    if (HTTP_StartThread(record, kind))
        return true;
    record->state = waitingState;
    return true;
}

// The request body travels in the buffer that later takes the response. Old contents are not kept
// when the buffer is too small. A null body is fine as long as the length is 0.
void CopyBody(HTTP_REQ_CONTEXT_WIN32* record, const char* body, int32_t length)
{
    if (length > record->bufferSize) {
        MemoryManager::Free(record->buffer);
        record->buffer = static_cast<char*>(KK_ALLOC(static_cast<uint64_t>(length), false));
        record->bufferSize = length;
    }
    if (length > 0)
        std::memcpy(record->buffer, body, static_cast<size_t>(length));
    record->bodyLength = length;
}

// The oldest record waiting for a worker (the one nearest the list's end); null when none.
HTTP_REQ_CONTEXT_WIN32* OldestWaiting()
{
    HTTP_REQ_CONTEXT_WIN32* oldest = nullptr;
    // The walk goes on after a match, so each later one replaces it and the last is returned.
    for (HTTP_REQ_CONTEXT* request = Async_FirstRequest(); request != nullptr; request = request->next)
        if (const int32_t state = Async_Shared(request->state).load();
            state == HTTP_STATE_WAIT_POST || state == HTTP_STATE_WAIT_GET || state == HTTP_STATE_WAIT_REQUEST)
            oldest = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request);
    return oldest;
}
} // namespace

bool HTTP_Get(const char* url, int32_t, HttpProcessFunc process, HttpCleanupFunc cleanup, void* userData)
{
    // Held from making the record until it is started or queued, so a reap on another thread
    // cannot pick it up half filled.
    MutexGuard http(HttpMutex());
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, kInitialBuffer, process, cleanup, userData, false);
    return Start(record, WorkerKind::Get, HTTP_STATE_WAIT_GET);
}

bool HTTP_Post(const char* url, const char* body, HttpProcessFunc process, HttpCleanupFunc cleanup, void* userData)
{
    MutexGuard http(HttpMutex());
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, kInitialBuffer, process, cleanup, userData, false);
    CopyBody(record, body, body != nullptr ? static_cast<int32_t>(std::strlen(body)) : 0);
    return Start(record, WorkerKind::Post, HTTP_STATE_WAIT_POST);
}

bool HTTP_Request(const char* url, const char* method, const char* headers, const char* body, HttpProcessFunc process,
                  HttpCleanupFunc cleanup, void* userData, int32_t bodySize, bool noCookies)
{
    MutexGuard http(HttpMutex());
    auto* record = new HTTP_REQ_CONTEXT_FULL(url, kInitialBuffer, process, cleanup, userData, false);
    if (body == nullptr)
        bodySize = 0;
    else if (bodySize < 0)
        bodySize = static_cast<int32_t>(std::strlen(body));
    CopyBody(record, body, bodySize);
    // Everything the worker reads has to be set before Start, since the thread may run at once.
    record->method = method != nullptr ? method : "GET";
    record->headers = headers != nullptr ? headers : "";
    record->noCookies = noCookies;
    return Start(record, WorkerKind::General, HTTP_STATE_WAIT_REQUEST);
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32()
{
    GiveBackBudget(this);
}

int64_t HTTP_BudgetHeld()
{
    return s_budgetHeld.load();
}

char* HTTP_TakeBodyText(HTTP_REQ_CONTEXT* request)
{
    const auto length = static_cast<uint64_t>(std::max(request->received, 0));
    // Resized to the received bytes plus a NUL: 10 bytes give a block of 11 with text[10] as the
    // end. If this fails, the request keeps its buffer and its share of the budget.
    char* text = static_cast<char*>(MemoryManager::ReAllocUncleared(request->buffer, length + 1, __FILE__, __LINE__));
    if (text == nullptr)
        return nullptr;
    text[length] = '\0';
    request->buffer = nullptr;
    request->bufferSize = 0;
    // The block is the game's now.
    GiveBackBudget(request);
    return text;
}

// False also for a successful response without a body, since at least one byte must have arrived.
bool HTTP_BodyComplete(const HTTP_REQ_CONTEXT* request)
{
    return request->received > 0 && static_cast<const HTTP_REQ_CONTEXT_WIN32*>(request)->errorText.empty();
}

void HTTP_ReapThreads()
{
    MutexGuard http(HttpMutex());
    for (int32_t i = 0; i < s_workerCount;) {
        WorkerEntry& entry = s_workers[i];
        if (!entry.thread->Ended()) {
            ++i;
            continue;
        }
        // The join comes before any use of errorText or rawHeaders, which the worker wrote without
        // a lock.
        entry.thread->Join();
        HTTP_REQ_CONTEXT_WIN32* record = entry.record;
        if (!record->errorText.empty() && HTTP_ErrorLogging)
            DebugConsole.Output("HttpError:%s\n", record->errorText.c_str());
        HTTP_ParseResponseHeaders(record, record->rawHeaders.c_str());
        // Set last, once the headers are parsed, so a ready record is complete.
        record->state = HTTP_STATE_READY;
        --s_workerCount;
        // The last worker fills the gap and i stays put, so the moved one is checked next. With
        // three workers and slot 0 ended, slot 2 moves to 0 and the count becomes 2.
        entry = std::move(s_workers[s_workerCount]);
        s_workers[s_workerCount] = WorkerEntry{};
    }
    while (s_workerCount < kMaxWorkers) {
        HTTP_REQ_CONTEXT_WIN32* waiting = OldestWaiting();
        if (waiting == nullptr)
            break;
        const WorkerKind kind = KindOfWaiting(waiting->state);
        // Leaves the waiting states before the start, so OldestWaiting cannot return the same
        // record again.
        waiting->state = HTTP_STATE_STARTED;
        HTTP_StartThread(waiting, kind);
    }
}

void HTTP_Shutdown()
{
    // The workers take no lock of the list, so they can end while it is held.
    MutexGuard http(HttpMutex());
    // Raised before the workers are destroyed so that running transfers give up early. Lowering it
    // afterwards lets new requests run, and relies on each HttpWorker having ended its thread when
    // destroyed.
    s_cancel.store(true);
    for (int32_t i = 0; i < s_workerCount; ++i)
        s_workers[i] = WorkerEntry{};
    s_workerCount = 0;
    s_cancel.store(false);
}

// Workers that have ended but are not yet reaped are left out, so the result can be lower than the
// number of slots in use.
int32_t HTTP_RunningWorkers()
{
    MutexGuard http(HttpMutex());
    int32_t running = 0;
    for (int32_t i = 0; i < s_workerCount; ++i)
        running += s_workers[i].thread->Ended() ? 0 : 1;
    return running;
}
