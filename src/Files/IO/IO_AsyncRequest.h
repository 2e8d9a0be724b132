#pragma once
// Asynchronous request records: every result that reaches the scripts later than the call that
// asked for it (HTTP, dialogs, buffer saves and loads, queued event maps) is one record of a single
// list guarded by the recursive lock "HttpMutex". Once per frame the asynchronous pass delivers the
// ready records as Other events 60 to 75 with their ds_map in async_load, then deletes them.
// Lock order: "HttpMutex" first, then the ds lock.

#include <atomic>
#include <cstdint>

class Mutex;
class HTTP_REQ_CONTEXT;

// Builds the event of a ready record: stores its map index through asyncLoad and returns the event
// subtype (59 or less delivers nothing).
using HttpProcessFunc = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad);
// Called after delivery, before the record is deleted.
using HttpCleanupFunc = void (*)(HTTP_REQ_CONTEXT* request);
// Called on every pass while the record is in the list.
using HttpPollFunc = void (*)(HTTP_REQ_CONTEXT* request);

enum HttpRequestState : int32_t {
    HTTP_STATE_STARTED = 1,
    HTTP_STATE_RECEIVING = 3,
    HTTP_STATE_SENT = 5,
    HTTP_STATE_SENT_BODY = 6,
    HTTP_STATE_READY = 7,
    HTTP_STATE_WAIT_POST = 8,
    HTTP_STATE_WAIT_GET = 9,
    HTTP_STATE_WAIT_REQUEST = 10,
};

class HTTP_REQ_CONTEXT {
public:
    // Links the record into the list: at the tail when append is set and the list is not empty,
    // else at the front. Takes the next id, makes the header ds_map and, for a positive size, a
    // buffer of that many 0xFF bytes.
    HTTP_REQ_CONTEXT(const char* url, int32_t size, HttpProcessFunc process, HttpCleanupFunc cleanup, void* userData,
                     bool append);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* next = nullptr;
    char* buffer = nullptr; // owned; allocated with KK_ALLOC
    void* userData = nullptr;
    char* url = nullptr; // owned copy, null when none
    HttpProcessFunc process = nullptr;
    HttpCleanupFunc cleanup = nullptr;
    HttpPollFunc poll = nullptr;
    int32_t state = HTTP_STATE_STARTED;
    int32_t id = -1;
    int32_t status = 200;
    int32_t headerMap = -1;
    int32_t bufferSize = 0;
    int32_t received = 0;
    int32_t contentLength = -1;
};

// A field an HTTP worker writes while the main thread reads it (state, status, received,
// contentLength): both sides go through this.
inline std::atomic_ref<int32_t> Async_Shared(int32_t& field)
{
    return std::atomic_ref<int32_t>(field);
}

// The lock of the request list, made on first use.
Mutex& HttpMutex();

// Queues a ready event (7, subtype) carrying the map, appended at the tail; the record owns the map
// and destroys it once the event has run. Safe from any thread. Returns the record.
HTTP_REQ_CONTEXT* Async_QueueMapEvent(int32_t map, int32_t subtype);
// As above; the record also owns the buffer of that index (-1 for none), deleted after delivery.
HTTP_REQ_CONTEXT* Async_QueueMapEventWithBuffer(int32_t map, int32_t bufferIndex, int32_t subtype);
// Unlinks the record and deletes it.
void Async_RemoveRequest(HTTP_REQ_CONTEXT* request);

// The front of the list; hold HttpMutex while walking it.
HTTP_REQ_CONTEXT* Async_FirstRequest();
// The record with that id, null when none; hold HttpMutex while using it.
HTTP_REQ_CONTEXT* Async_FindRequest(int32_t id);
// The id the next record will take.
int32_t AsyncRequest_CurrentId();
// The counter itself, for native libraries, which read it to learn the id of a request they start.
int32_t* AsyncRequest_IdCounter();

// The delivery walk of the asynchronous pass (main thread, once per frame).
void HTTP_AsyncPass();
// Drops the queued event records without running them, destroying their maps and buffers (game end).
void Async_DropQueuedEvents();
// Deletes every record (shutdown, before the ds tables go).
void Async_FreeAllRequests();
