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
#include <strings.h>

bool HTTP_ErrorLogging = false;

namespace {
constexpr int32_t kMaxWorkers = 8;
constexpr int32_t kInitialBuffer = 131072;

enum class WorkerKind { Get, Post, General };

struct WorkerEntry {
    std::unique_ptr<host::HttpWorker> thread;
    HTTP_REQ_CONTEXT_WIN32* record = nullptr;
};

std::array<WorkerEntry, kMaxWorkers> s_workers;
int32_t s_workerCount = 0;
std::atomic<bool> s_cancel{false};

// Collects the response into the record's buffer: the announced length sizes the first block up
// to a cap, the body as a whole is capped, and the counters the progress events read are atomic.
class RecordSink : public host::HttpTransferSink {
public:
    explicit RecordSink(HTTP_REQ_CONTEXT_WIN32* record) : m_record(record) {}

    void OnResponse(int status, const std::string& headers) override
    {
        Async_Shared(m_record->status).store(status);
        m_record->rawHeaders = headers;
        const int64_t announced = AnnouncedLength(headers);
        Async_Shared(m_record->contentLength).store(static_cast<int32_t>(std::min<int64_t>(announced, INT32_MAX)));
        if (announced > m_record->bufferSize)
            Grow(static_cast<int32_t>(std::min<int64_t>(announced, kHttpFirstBlockCap)) + 1);
        Async_Shared(m_record->state).store(HTTP_STATE_RECEIVING);
    }

    bool OnBody(const char* data, size_t size) override
    {
        const int64_t received = m_record->received;
        if (received + static_cast<int64_t>(size) > kHttpBodyCap)
            return false;
        const int32_t needed = static_cast<int32_t>(received + static_cast<int64_t>(size));
        if (needed > m_record->bufferSize) {
            const int64_t larger = static_cast<int64_t>(m_record->bufferSize) * 3 / 2;
            Grow(static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(larger, needed), kHttpBodyCap)));
        }
        std::memcpy(m_record->buffer + received, data, size);
        Async_Shared(m_record->received).store(needed);
        return true;
    }

    std::string Refusal() const override { return "the response body is larger than 256 MiB"; }

private:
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

    // The new room is left as it is: the body fills it, so memory is only touched as bytes arrive.
    void Grow(int32_t size)
    {
        m_record->buffer = static_cast<char*>(
            MemoryManager::ReAllocUncleared(m_record->buffer, static_cast<uint64_t>(size), __FILE__, __LINE__));
        m_record->bufferSize = size;
    }

    HTTP_REQ_CONTEXT_WIN32* m_record;
};

void Work(HTTP_REQ_CONTEXT_WIN32* record, WorkerKind kind)
{
    host::HttpTransferRequest request;
    request.url = record->url != nullptr ? record->url : "";
    // The body leaves the record's buffer, which the response then fills.
    const std::string body(record->buffer != nullptr ? record->buffer : "",
                           static_cast<size_t>(std::max(record->bodyLength, 0)));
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
    record->errorText = host::HttpPerform(request, sink, s_cancel);
}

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
        return true;
    }
    s_workers[s_workerCount].thread = std::move(thread);
    s_workers[s_workerCount].record = record;
    ++s_workerCount;
    return true;
}

bool Start(HTTP_REQ_CONTEXT_WIN32* record, WorkerKind kind, int32_t waitingState)
{
    MutexGuard http(HttpMutex());
    if (HTTP_StartThread(record, kind))
        return true;
    record->state = waitingState;
    return true;
}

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
    for (HTTP_REQ_CONTEXT* request = Async_FirstRequest(); request != nullptr; request = request->next)
        if (const int32_t state = Async_Shared(request->state).load();
            state == HTTP_STATE_WAIT_POST || state == HTTP_STATE_WAIT_GET || state == HTTP_STATE_WAIT_REQUEST)
            oldest = static_cast<HTTP_REQ_CONTEXT_WIN32*>(request);
    return oldest;
}
} // namespace

bool HTTP_Get(const char* url, int32_t, HttpProcessFunc process, HttpCleanupFunc cleanup, void* userData)
{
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
    record->method = method != nullptr ? method : "GET";
    record->headers = headers != nullptr ? headers : "";
    record->noCookies = noCookies;
    return Start(record, WorkerKind::General, HTTP_STATE_WAIT_REQUEST);
}

char* HTTP_TakeBodyText(HTTP_REQ_CONTEXT* request)
{
    const auto length = static_cast<uint64_t>(std::max(request->received, 0));
    char* text = static_cast<char*>(MemoryManager::ReAllocUncleared(request->buffer, length + 1, __FILE__, __LINE__));
    if (text == nullptr)
        return nullptr;
    text[length] = '\0';
    request->buffer = nullptr;
    request->bufferSize = 0;
    return text;
}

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
        entry.thread->Join();
        HTTP_REQ_CONTEXT_WIN32* record = entry.record;
        if (!record->errorText.empty() && HTTP_ErrorLogging)
            DebugConsole.Output("HttpError:%s\n", record->errorText.c_str());
        HTTP_ParseResponseHeaders(record, record->rawHeaders.c_str());
        record->state = HTTP_STATE_READY;
        --s_workerCount;
        entry = std::move(s_workers[s_workerCount]);
        s_workers[s_workerCount] = WorkerEntry{};
    }
    while (s_workerCount < kMaxWorkers) {
        HTTP_REQ_CONTEXT_WIN32* waiting = OldestWaiting();
        if (waiting == nullptr)
            break;
        const WorkerKind kind = KindOfWaiting(waiting->state);
        waiting->state = HTTP_STATE_STARTED;
        HTTP_StartThread(waiting, kind);
    }
}

void HTTP_Shutdown()
{
    // The workers take no lock of the list, so they can end while it is held.
    MutexGuard http(HttpMutex());
    s_cancel.store(true);
    for (int32_t i = 0; i < s_workerCount; ++i)
        s_workers[i] = WorkerEntry{};
    s_workerCount = 0;
    s_cancel.store(false);
}

int32_t HTTP_RunningWorkers()
{
    MutexGuard http(HttpMutex());
    int32_t running = 0;
    for (int32_t i = 0; i < s_workerCount; ++i)
        running += s_workers[i].thread->Ended() ? 0 : 1;
    return running;
}
