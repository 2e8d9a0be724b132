// The asynchronous request list: record set-up, ids, delivery order, the callbacks' contract and
// events queued while the pass runs.
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Events.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/Mutex.h"
#include "support/AsyncEventGame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {
// A record whose process callback reports the subtype it was given with a map {"id": id}.
struct TestRecordData {
    // 62 is a subtype that does raise an event, so records with default data show up in the log.
    int32_t subtype = 62;
    // Both pointers are optional and refer to the test's own variables, which must outlive the
    // record's last callback.
    int32_t* cleanups = nullptr;
    int32_t* madeMap = nullptr;
};

// The process callback creates the map, hands it over through asyncLoad and names the event by its
// return value. The pass destroys the map afterwards, so nothing here frees it.
int32_t TestProcess(HTTP_REQ_CONTEXT* request, void* userData, int32_t* asyncLoad)
{
    const auto* data = static_cast<const TestRecordData*>(userData);
    *asyncLoad = CreateDsMap(1, "id", static_cast<double>(request->id), nullptr);
    if (data->madeMap != nullptr)
        *data->madeMap = *asyncLoad;
    return data->subtype;
}

// Only the record is passed in, so the data is reached through it. A record using this callback
// must be gone before its data leaves scope, because TearDown frees leftovers only after the
// test's locals have ended.
void TestCleanup(HTTP_REQ_CONTEXT* request)
{
    const auto* data = static_cast<const TestRecordData*>(request->userData);
    if (data->cleanups != nullptr)
        ++*data->cleanups;
}

// Keeps the order of delivery and marks an event without an id with a dash, so that it still takes
// up a place in the comparison.
std::vector<std::string> DeliveredIds()
{
    std::vector<std::string> ids;
    for (const AsyncLogEntry& entry : AsyncLog())
        ids.push_back(entry.values.count("id") != 0 ? entry.values.at("id") : "-");
    return ids;
}

class AsyncRequests : public testing::Test {
protected:
    // Records left waiting would otherwise still be listed in the next test, where several checks
    // expect an empty list or a certain head.
    void TearDown() override { Async_FreeAllRequests(); }
};
} // namespace

TEST_F(AsyncRequests, ANewRecordIsSetUpAndLinkedAtTheFront)
{
    TestRecordData data;
    // The current id is the one the next record will take, so it is read before the record is
    // made.
    const int32_t expectedId = AsyncRequest_CurrentId();
    // The constructor links the record into the global list, which owns it from then on, so no
    // test deletes one itself.
    auto* first = new HTTP_REQ_CONTEXT("http://example.com/a", 4, TestProcess, nullptr, &data, false);
    EXPECT_EQ(first->id, expectedId);
    EXPECT_EQ(first->state, HTTP_STATE_STARTED);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->received, 0);
    // -1 stands for a length that is not known yet, as 0 would be a real length.
    EXPECT_EQ(first->contentLength, -1);
    EXPECT_EQ(first->bufferSize, 4);
    ASSERT_NE(first->buffer, nullptr);
    // The buffer is filled with 0xFF and has no terminator, so the string is built with an
    // explicit length.
    EXPECT_EQ(std::string(first->buffer, 4), std::string(4, '\xFF'));
    EXPECT_STREQ(first->url, "http://example.com/a");
    EXPECT_EQ(first->poll, nullptr);
    EXPECT_TRUE(DsExists(first->headerMap, DS_KIND_MAP));

    auto* second = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, nullptr, &data, false);
    EXPECT_EQ(second->buffer, nullptr);
    EXPECT_EQ(second->url, nullptr);
    EXPECT_NE(second->headerMap, first->headerMap);
    EXPECT_EQ(Async_FirstRequest(), second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(Async_FindRequest(first->id), first);

    // Removal deletes the record, so the map's id has to be saved while it can still be read.
    const int32_t headers = first->headerMap;
    Async_RemoveRequest(first);
    EXPECT_FALSE(DsExists(headers, DS_KIND_MAP));
    EXPECT_EQ(Async_FindRequest(expectedId), nullptr);
    EXPECT_EQ(Async_FirstRequest(), second);
    EXPECT_EQ(second->next, nullptr);
}

TEST_F(AsyncRequests, IdsAreSharedByEveryKindOfRecord)
{
    TestRecordData data;
    const int32_t start = AsyncRequest_CurrentId();
    // One counter serves requests and queued events alike, so the three ids follow each other
    // without a gap.
    const int32_t request = (new HTTP_REQ_CONTEXT("http://example.com", 0, TestProcess, nullptr, &data, false))->id;
    const int32_t queued = Async_QueueMapEvent(CreateEmptyDsMap(), 70)->id;
    const int32_t withBuffer = Async_QueueMapEventWithBuffer(CreateEmptyDsMap(), -1, 73)->id;
    EXPECT_EQ(request, start);
    EXPECT_EQ(queued, start + 1);
    EXPECT_EQ(withBuffer, start + 2);
    EXPECT_EQ(AsyncRequest_CurrentId(), start + 3);
}

TEST_F(AsyncRequests, ReadyRecordsComeNewestFirstAndQueuedEventsInTheirOrder)
{
    AsyncEventGame g;
    TestRecordData data;
    auto* older = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, nullptr, &data, false);
    const int32_t firstQueued = CreateDsMap(1, "id", 100.0, nullptr);
    Async_QueueMapEvent(firstQueued, 70);
    auto* newer = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, nullptr, &data, false);
    Async_QueueMapEvent(CreateDsMap(1, "id", 101.0, nullptr), 75);
    auto* waiting = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, nullptr, &data, false);
    // The older record is made ready first to show that delivery goes by place in the list, where
    // new records stand in front, and not by the moment of becoming ready.
    older->state = HTTP_STATE_READY;
    newer->state = HTTP_STATE_READY;
    // The ids are copied now because the pass deletes the records it delivers. Queued events come
    // after the requests and keep the order in which they were queued.
    const std::vector<std::string> expected{std::to_string(newer->id), std::to_string(older->id), "100", "101"};

    HTTP_AsyncPass();
    EXPECT_EQ(DeliveredIds(), expected);
    EXPECT_FALSE(DsExists(firstQueued, DS_KIND_MAP));
    // The record not ready stays, and async_load is back to none.
    EXPECT_EQ(Async_FirstRequest(), waiting);
    EXPECT_EQ(waiting->next, nullptr);
    EXPECT_EQ(g_AsyncLoadMap, -1);
}

TEST_F(AsyncRequests, SubtypesThatAreNoAsynchronousEventRunNothingButTheMapGoes)
{
    AsyncEventGame g;
    // 59 and 76 lie just outside the numbers used for these events, 65 is a gap among them, and 0
    // is far off.
    for (int32_t subtype : {65, 59, 76, 0}) {
        SCOPED_TRACE(subtype);
        AsyncLog().clear();
        int32_t cleanups = 0;
        // Starting from -1 lets the check below tell that the process callback really ran and made
        // a map, even though no event followed.
        int32_t map = -1;
        TestRecordData data{subtype, &cleanups, &map};
        auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, TestCleanup, &data, false);
        // The record is deleted by the pass, so its id is kept for the search at the end.
        const int32_t id = request->id;
        request->state = HTTP_STATE_READY;
        HTTP_AsyncPass();
        EXPECT_TRUE(AsyncLog().empty());
        ASSERT_GE(map, 0);
        EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
        EXPECT_EQ(cleanups, 1);
        EXPECT_EQ(Async_FindRequest(id), nullptr);
    }
}

TEST_F(AsyncRequests, ARecordStillReceivingGetsAProgressEventEveryPass)
{
    AsyncEventGame g;
    TestRecordData data;
    auto* request = new HTTP_REQ_CONTEXT("http://example.com/big", 0, TestProcess, nullptr, &data, false);
    request->state = HTTP_STATE_RECEIVING;
    request->contentLength = 1000;
    for (int32_t received : {10, 600}) {
        SCOPED_TRACE(received);
        AsyncLog().clear();
        request->received = received;
        HTTP_AsyncPass();
        ASSERT_EQ(AsyncLog().size(), 1u);
        const AsyncLogEntry& event = AsyncLog()[0];
        EXPECT_EQ(event.subtype, 62);
        // The pass builds this map itself, as TestProcess would put in nothing but the id. Values
        // are logged as text, and strings keep their quotes, which is why the url has them inside.
        EXPECT_EQ(event.values, (std::map<std::string, std::string>{{"id", std::to_string(request->id)},
                                                                    {"status", "1"},
                                                                    {"url", "\"http://example.com/big\""},
                                                                    {"contentLength", "1000"},
                                                                    {"sizeDownloaded", std::to_string(received)}}));
        // Each progress event gets a map of its own that is destroyed after delivery, while the
        // record stays listed for the next pass.
        EXPECT_FALSE(DsExists(event.map, DS_KIND_MAP));
        EXPECT_EQ(Async_FirstRequest(), request);
    }
}

TEST_F(AsyncRequests, APollCallbackRunsEveryPassUntilItMakesTheRecordReady)
{
    AsyncEventGame g;
    // The poll callback is a plain function pointer, so its lambda can capture nothing and the
    // counter has to be static. It is set back to 0 by hand because it survives a repeated run of
    // the test.
    static int32_t polls = 0;
    polls = 0;
    TestRecordData data;
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, nullptr, &data, false);
    request->poll = [](HTTP_REQ_CONTEXT* record) {
        if (++polls == 2)
            record->state = HTTP_STATE_READY;
    };
    const int32_t id = request->id;
    HTTP_AsyncPass();
    EXPECT_TRUE(AsyncLog().empty());
    // Polling comes before delivery within a pass, so the record made ready by this second poll is
    // delivered at once and not polled a third time.
    HTTP_AsyncPass();
    EXPECT_EQ(DeliveredIds(), std::vector<std::string>{std::to_string(id)});
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(Async_FindRequest(id), nullptr);
}

TEST_F(AsyncRequests, AnEventQueuedByAnAsynchronousEventComesInTheSamePass)
{
    // The Social event (70) queues a System event (75) with a new map.
    InstanceGame game(".code social\n" + ZasmCall("test_log", {70}) +
                      "    call.i ds_map_create, 0\n    push.i 75\n    conv.i.v\n"
                      "    call.i event_perform_async, 2\n    popz.v\n    exit.i\n" +
                      ZasmLogEntry("system", 75));
    // The code calls ds_map_create, so the map functions are registered before the game is loaded.
    InitDSFunctions();
    ObjectEntry listener;
    listener.name = "Listener";
    listener.events = {game.Event(EVENT_OTHER, 70, "social"), game.Event(EVENT_OTHER, 75, "system")};
    game.objects = {listener};
    ASSERT_TRUE(game.Load());
    Create_Object_Lists();
    // Events run on instances, so without one in the room neither entry would be logged.
    game.room->CreateInstance(0.0f, 0.0f, 0);

    Async_QueueMapEvent(CreateEmptyDsMap(), 70);
    Run_AsyncEvents();
    // One call delivers both: the 75 was added to the list while the 70 was being handled, and it
    // must not wait for the next call.
    EXPECT_EQ(TestLogValues(), (std::vector<double>{70, 75}));
    EXPECT_EQ(Async_FirstRequest(), nullptr);
}

TEST_F(AsyncRequests, QueuedEventsOwnTheirMapAndBuffer)
{
    AsyncEventGame g;
    const int32_t map = CreateDsMap(1, "kind", 0.0, "recording");
    const int32_t buffer = CreateBuffer(8, BUFFER_GROW, 1);
    ASSERT_GE(buffer, 0);
    // The map and the buffer now belong to the queued event, so the test must not free them. Both
    // stay alive until delivery.
    Async_QueueMapEventWithBuffer(map, buffer, 73);
    EXPECT_TRUE(DsExists(map, DS_KIND_MAP));
    HTTP_AsyncPass();
    ASSERT_EQ(AsyncLog().size(), 1u);
    EXPECT_EQ(AsyncLog()[0].subtype, 73);
    // The event sees the very map that was queued, not a copy, and both it and the buffer are
    // destroyed afterwards.
    EXPECT_EQ(AsyncLog()[0].map, map);
    EXPECT_EQ(AsyncLog()[0].values.at("kind"), "\"recording\"");
    EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
    EXPECT_EQ(GetIBuffer(buffer), nullptr);
}

TEST_F(AsyncRequests, DroppingQueuedEventsLeavesRequestsInFlight)
{
    AsyncEventGame g;
    TestRecordData data;
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, TestProcess, nullptr, &data, false);
    const int32_t map = CreateEmptyDsMap();
    const int32_t buffer = CreateBuffer(8, BUFFER_GROW, 1);
    Async_QueueMapEventWithBuffer(map, buffer, 75);
    // Dropping frees the map and the buffer without running an event; only queued events go, so
    // the request remains the sole record.
    Async_DropQueuedEvents();
    EXPECT_FALSE(DsExists(map, DS_KIND_MAP));
    EXPECT_EQ(GetIBuffer(buffer), nullptr);
    EXPECT_EQ(Async_FirstRequest(), request);
    EXPECT_EQ(request->next, nullptr);
    HTTP_AsyncPass();
    EXPECT_TRUE(AsyncLog().empty());
}

TEST_F(AsyncRequests, AnotherThreadQueuesOnlyOnceTheListIsFree)
{
    // Holding the mutex here makes the producer wait inside its call, before it can link its
    // event.
    HttpMutex().Lock();
    std::thread producer([] { Async_QueueMapEvent(CreateEmptyDsMap(), 75); });
    // The pause gives the producer time to reach the lock. If it starts late, the list is still
    // empty, so a slow machine cannot make the next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Async_FirstRequest(), nullptr);
    // The lock must be released before the join, or each thread would wait for the other forever.
    HttpMutex().Unlock();
    producer.join();
    ASSERT_NE(Async_FirstRequest(), nullptr);
    // A queued event has nothing to wait for, so it is ready as soon as it is linked.
    EXPECT_EQ(Async_FirstRequest()->state, HTTP_STATE_READY);
}
