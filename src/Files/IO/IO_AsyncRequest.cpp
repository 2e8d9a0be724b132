/*
 * Keeps the requests in a singly linked list and turns finished ones into script events. A record
 * links itself in as it is constructed; its state then moves to ready, set by its creator, its
 * poll callback or a worker. The pass polls each record it reaches, unlinks a ready one and hands
 * it to a Delivery, which runs the event and then frees the map and the record. The list, its tail
 * and the id counter are shared, so changes to them are made under HttpMutex.
 */
#include "Files/IO/IO_AsyncRequest.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Object/Object_AsyncEvent.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>
#include <memory>

namespace {
constexpr int32_t kHttpEvent = 62;
constexpr int32_t kProgressStatus = 1;
constexpr int32_t kFirstAsyncSubtype = 60;

// Head and tail are both null or both set, and the tail's next is null; Link and Unlink must keep
// this true.
HTTP_REQ_CONTEXT* s_head = nullptr;
HTTP_REQ_CONTEXT* s_tail = nullptr; // so that queueing an event does not walk the list
int32_t s_nextId = 0;

// What a queued event record carries in its userData.
struct AsyncEventPayload {
    int32_t map;
    int32_t subtype;
    int32_t buffer; // -1 for none
};

// Its address also marks a record as a queued event: DeleteAll and Async_DropQueuedEvents compare
// process with it.
int32_t QueuedEvent_Process(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad)
{
    const auto* payload = static_cast<const AsyncEventPayload*>(userData);
    *asyncLoad = payload->map;
    return payload->subtype;
}

// The pass has destroyed the map by now.
void QueuedEvent_Cleanup(HTTP_REQ_CONTEXT* request)
{
    const auto* payload = static_cast<const AsyncEventPayload*>(request->userData);
    if (payload->buffer >= 0)
        DeleteIBuffer(payload->buffer);
    delete payload;
    request->userData = nullptr;
}

// Walks the links rather than the records, so removing the head needs no special case. A record
// that is not in the list changes nothing.
void Unlink(HTTP_REQ_CONTEXT* request)
{
    HTTP_REQ_CONTEXT* previous = nullptr;
    for (HTTP_REQ_CONTEXT** link = &s_head; *link != nullptr; previous = *link, link = &(*link)->next)
        if (*link == request) {
            *link = request->next;
            // With A then B in the list, removing B moves the tail back to A; removing a sole
            // record makes it null.
            if (s_tail == request)
                s_tail = previous;
            request->next = nullptr;
            return;
        }
}

void Link(HTTP_REQ_CONTEXT* request, bool append)
{
    if (!append || s_head == nullptr) {
        request->next = s_head;
        s_head = request;
        if (s_tail == nullptr)
            s_tail = request;
        return;
    }
    // Relies on the new record's next still being null, as its member initialiser leaves it.
    s_tail->next = request;
    s_tail = request;
}

// Unlike a delivery, this leaves the record in the list, so it can run again on each pass while
// the state stays at receiving. The map lives only for the one event.
void ProgressEvent(HTTP_REQ_CONTEXT* request)
{
    const int32_t map = CreateDsMap(
        5, "id", static_cast<double>(request->id), nullptr, "status", static_cast<double>(kProgressStatus), nullptr,
        "url", 0.0, request->url, "contentLength", static_cast<double>(Async_Shared(request->contentLength).load()),
        nullptr, "sizeDownloaded", static_cast<double>(Async_Shared(request->received).load()), nullptr);
    g_AsyncLoadMap = map;
    Run_PerformAsyncEvent(kHttpEvent);
    DestroyDsMap(map);
    g_AsyncLoadMap = -1;
}

// One ready record, already unlinked: its event, its map, its cleanup and its deletion, also when a
// script error unwinds out of the event.
class Delivery {
public:
    explicit Delivery(HTTP_REQ_CONTEXT* request) : m_request(request) {}
    ~Delivery()
    {
        // The order matters: the map goes first, then cleanup may use the record, and the
        // unique_ptr deletes the record only after this body has ended.
        if (g_AsyncLoadMap >= 0)
            DestroyDsMap(g_AsyncLoadMap);
        g_AsyncLoadMap = -1;
        if (m_request->cleanup != nullptr)
            m_request->cleanup(m_request.get());
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    void Run()
    {
        // Cleared first so that the destructor destroys only a map that this record's process
        // callback stored.
        g_AsyncLoadMap = -1;
        if (m_request->process == nullptr)
            return;
        // The map index is written straight into g_AsyncLoadMap, so it is in place before the
        // event starts. A subtype below 60 runs no event, but the destructor still frees the map.
        const int32_t subtype = m_request->process(m_request.get(), m_request->userData, &g_AsyncLoadMap);
        if (subtype >= kFirstAsyncSubtype)
            Run_PerformAsyncEvent(subtype);
    }

private:
    std::unique_ptr<HTTP_REQ_CONTEXT> m_request;
};

void DeleteAll(bool (*select)(const HTTP_REQ_CONTEXT*))
{
    MutexGuard http(HttpMutex());
    DsMutexLock ds;
    for (HTTP_REQ_CONTEXT* request = s_head; request != nullptr;) {
        // Read before Unlink, which sets next to null.
        HTTP_REQ_CONTEXT* following = request->next;
        if (select(request)) {
            Unlink(request);
            // No Delivery will run for this record, so its map is still alive. It must go before
            // the cleanup, which deletes the payload holding its index.
            if (request->process == QueuedEvent_Process) {
                DestroyDsMap(static_cast<const AsyncEventPayload*>(request->userData)->map);
                QueuedEvent_Cleanup(request);
            }
            delete request;
        }
        request = following;
    }
}
} // namespace

Mutex& HttpMutex()
{
    static Mutex mutex("HttpMutex");
    return mutex;
}

// Links the record before most fields are filled in; holding HttpMutex to the end keeps a thread
// that walks the list under the lock from meeting it half set.
HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* requestUrl, int32_t size, HttpProcessFunc processFunc,
                                   HttpCleanupFunc cleanupFunc, void* data, bool append)
{
    MutexGuard http(HttpMutex());
    DsMutexLock ds;
    if (size > 0) {
        buffer = static_cast<char*>(KK_ALLOC(static_cast<uint64_t>(size), false));
        std::memset(buffer, 0xFF, static_cast<size_t>(size));
    }
    bufferSize = size;
    received = 0;
    contentLength = -1;
    state = HTTP_STATE_STARTED;
    Link(this, append);
    process = processFunc;
    cleanup = cleanupFunc;
    userData = data;
    url = KKStrDup(requestUrl);
    poll = nullptr;
    id = s_nextId++;
    status = 200;
    headerMap = CreateEmptyDsMap();
}

// Does not unlink: the record must already be out of the list, or the list would keep a dangling
// pointer. The userData is left to the cleanup callback.
HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    MutexGuard http(HttpMutex());
    MemoryManager::Free(buffer);
    MemoryManager::Free(url);
    DsMutexLock ds;
    DestroyDsMap(headerMap);
}

HTTP_REQ_CONTEXT* Async_QueueMapEvent(int32_t map, int32_t subtype)
{
    return Async_QueueMapEventWithBuffer(map, -1, subtype);
}

HTTP_REQ_CONTEXT* Async_QueueMapEventWithBuffer(int32_t map, int32_t bufferIndex, int32_t subtype)
{
    // Held across construction and the state change, so the pass first sees the record when it is
    // ready. The constructor locks again, which the recursive mutex allows.
    MutexGuard http(HttpMutex());
    auto* payload = new AsyncEventPayload{map, subtype, bufferIndex};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, QueuedEvent_Process, QueuedEvent_Cleanup, payload, true);
    request->state = HTTP_STATE_READY;
    return request;
}

void Async_RemoveRequest(HTTP_REQ_CONTEXT* request)
{
    MutexGuard http(HttpMutex());
    Unlink(request);
    delete request;
}

HTTP_REQ_CONTEXT* Async_FirstRequest()
{
    return s_head;
}

HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id)
{
    MutexGuard http(HttpMutex());
    for (HTTP_REQ_CONTEXT* request = s_head; request != nullptr; request = request->next)
        if (request->id == id)
            return request;
    return nullptr;
}

int32_t AsyncRequest_CurrentId()
{
    MutexGuard http(HttpMutex());
    return s_nextId;
}

int32_t* AsyncRequest_IdCounter()
{
    return &s_nextId;
}

// Delivers until a walk from the front finds nothing ready. With A waiting and B and C ready, A is
// polled three times in one pass: before B, before C and on the last walk. Poll callbacks must
// therefore stand repeated calls.
void HTTP_AsyncPass()
{
    MutexGuard http(HttpMutex());
    DsMutexLock ds;
    for (HTTP_REQ_CONTEXT* request = s_head; request != nullptr;) {
        if (request->poll != nullptr)
            request->poll(request);
        // Read after the poll, so a request that its poll completes is delivered in this same
        // pass, and read once, so that both tests below see the same value.
        const int32_t state = Async_Shared(request->state).load();
        if (state == HTTP_STATE_RECEIVING && request->process != nullptr)
            ProgressEvent(request);
        if (state != HTTP_STATE_READY) {
            request = request->next;
            continue;
        }
        // Taken out before its event runs, so nothing the event calls can find it in the list and
        // deliver or delete it a second time.
        Unlink(request);
        Delivery(request).Run();
        // The event may have changed the list: walk it again from the front.
        request = s_head;
    }
}

void Async_DropQueuedEvents()
{
    DeleteAll([](const HTTP_REQ_CONTEXT* request) { return request->process == QueuedEvent_Process; });
}

void Async_FreeAllRequests()
{
    DeleteAll([](const HTTP_REQ_CONTEXT*) { return true; });
}
