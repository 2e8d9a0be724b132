// HTTP requests against the loopback server of the http_requests game: workers and the waiting
// ninth request, failures that report no status, the caps on what a server may announce, the
// time-out of a silent server, user info kept off plain HTTP, and the header texts.
#include "Files/Code/Code_String.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Extension/Extension_Call.h"
#include "Files/Extension/Extension_RunnerInterface.h"
#include "Files/Extension/Support_DLLM.h"
#include "Files/IO/IO_Http.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Host/Http/HttpTransfer.h"
#include "Platform/MemoryManager.h"
#include "support/ChildProcess.h"
#include "support/EnvOverride.h"
#include "support/FileAreas.h"
#include "support/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {
// Stands in as the event callback where a test reads the record directly. A real one returns the
// event number and hands a map back through the last argument.
int32_t NoEvent(HTTP_REQ_CONTEXT*, void*, int32_t*)
{
    return 0;
}

// Starts a server process for each test and shares the scratch directory with it: the server
// leaves its log and certificate there, and a test can drop files in for it to see. Tests start a
// request, reap until its record is ready and then read the record.
class HttpRequests : public testing::Test {
protected:
    void SetUp() override
    {
        m_peer = std::make_unique<LoopbackPeer>(ZV_GAME_TESTS_DIR + "/http_requests/server.py", m_scratch.Path());
        std::vector<std::string> urls;
        // Blocks until the server has announced its addresses, plain HTTP first and TLS second. If
        // that fails, its log becomes the failure message.
        ASSERT_TRUE(m_peer->WaitReady(urls)) << ReadText(m_scratch.Path() / "server.log");
        ASSERT_EQ(urls.size(), 2u);
        m_base = urls[0];
        m_tls = urls[1];
        // Makes the server's own certificate a trusted one, without which the HTTPS requests would
        // fail verification.
        m_env.Set("SSL_CERT_FILE", (m_scratch.Path() / "cert.pem").c_str());
    }

    // Workers are stopped before the records they write to are freed. The time-out and both limits
    // are process-wide and changed by single tests, so they return to their defaults here.
    void TearDown() override
    {
        HTTP_Shutdown();
        Async_FreeAllRequests();
        host::HttpSetStallTimeout(host::kDefaultHttpStallSeconds);
        g_HttpBodyLimitBytes = kHttpDefaultBodyLimit;
        g_HttpBudgetBytes = kHttpDefaultBudget;
    }

    // Starts a GET and returns its record.
    HTTP_REQ_CONTEXT_WIN32* Get(const std::string& url)
    {
        // HTTP_Get's result is not used to find the record, so the id the next request will get is
        // read beforehand. Another request started in between would break the pairing.
        const int32_t id = AsyncRequest_CurrentId();
        HTTP_Get(url.c_str(), 0, NoEvent, nullptr, nullptr);
        return static_cast<HTTP_REQ_CONTEXT_WIN32*>(Async_FindRequest(id));
    }

    // Reaps until the record is ready: at most 180 s, for the 256 MiB body on a busy machine or in
    // the sanitizer build.
    static bool Finish(const HTTP_REQ_CONTEXT* record)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (std::chrono::steady_clock::now() < end) {
            // Records become ready through this call, and a request waiting for a worker gets its
            // turn through it too, so merely sleeping would never finish. The steady clock keeps
            // the deadline independent of changes to the system time.
            HTTP_ReapThreads();
            if (record->state == HTTP_STATE_READY)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The C test library put in the game's folder and handed the runner table; a function of it
    // taking that many strings, or -1.
    static int32_t DefineLibraryFunction(const FileAreas& areas, const char* name, int32_t strings)
    {
        // copy_file throws if the target exists, so this can be called once for each FileAreas.
        std::filesystem::copy_file(kTestPathTestExtension, areas.game / "testext.so");
        const int32_t initialise =
            DLL_Define("testext.so", "_Z21KKExtensionInitialisePK17KKRunnerInterfacey", 0, 0, nullptr, false);
        if (initialise < 0)
            return -1;
        // The library must have the runner table before any of its functions call back through it.
        Extension_HandRunnerInterface(DLL_GetFunction(initialise));
        int32_t kinds[DLL_MAX_ARGUMENTS] = {};
        // The first entries are marked as strings, the rest stay 0.
        std::fill_n(kinds, strings, 1);
        return DLL_Define("testext.so", name, 0, strings, kinds, false);
    }

    // Takes the length from received, because the block is usually larger than the body.
    static std::string Body(const HTTP_REQ_CONTEXT* record) { return std::string(record->buffer, record->received); }

    // Declared first so that it is destroyed last: the server process goes before the directory it
    // writes to.
    TempDir m_scratch{"zv_http"};
    std::unique_ptr<LoopbackPeer> m_peer;
    EnvOverride m_env;
    std::string m_base;
    std::string m_tls;
};
} // namespace

TEST_F(HttpRequests, AGetFillsTheBodyStatusAndHeaders)
{
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/hello");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Finish(record));
    EXPECT_EQ(Body(record), "hello");
    EXPECT_EQ(record->status, 200);
    EXPECT_EQ(record->contentLength, 5);
    EXPECT_TRUE(record->errorText.empty()) << record->errorText;
    // Held while pointers into the map are in use, both the map and the entry found in it.
    DsMutexLock ds;
    CDS_Map* headers = GetDsMap(record->headerMap);
    ASSERT_NE(headers, nullptr);
    RValue key{};
    KKSetString(&key, "X-Served-By");
    const DsMapEntry* served = headers->Find(key);
    // The key was needed for the lookup alone. The entry belongs to the map and stays valid.
    RValue_Free(&key);
    ASSERT_NE(served, nullptr);
    EXPECT_STREQ(served->value.pRefString->m_pText, "loopback");
}

TEST_F(HttpRequests, TheBodyIsHandedOnWithoutACopy)
{
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/hello");
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Finish(record));
    // "hello" and its terminator need 6 bytes. A larger block is the precondition that gives the
    // trimming check below a meaning.
    ASSERT_GT(record->bufferSize, 6) << "the receive block is larger than the body";
    // Ownership moves with the pointer: from the record to this test, then to the string, whose
    // Release ends the block's life. Nothing here frees the text directly.
    char* text = HTTP_TakeBodyText(record);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(record->buffer, nullptr) << "the record keeps no copy";
    EXPECT_EQ(record->bufferSize, 0);
    EXPECT_EQ(MemoryManager::GetSize(text), 6u) << "trimmed to the body and its terminator";
    RefString* string = new RefString(nullptr);
    RefString_Adopt(string, text);
    EXPECT_EQ(string->m_pText, text) << "the string takes the block over";
    EXPECT_EQ(string->m_length, 5u);
    string->Release();
}

TEST_F(HttpRequests, TheNinthRequestWaitsForAWorkerAndStartsWhenOneEnds)
{
    std::vector<HTTP_REQ_CONTEXT_WIN32*> records;
    // The server holds back its answer on this path until the release file exists, so all eight
    // workers stay busy and the ninth request has none.
    for (int i = 0; i < 9; ++i)
        records.push_back(Get(m_base + "/hold"));
    EXPECT_EQ(HTTP_RunningWorkers(), 8);
    EXPECT_EQ(records[8]->state, HTTP_STATE_WAIT_GET);
    HTTP_ReapThreads();
    EXPECT_EQ(records[8]->state, HTTP_STATE_WAIT_GET) << "no worker has ended yet";
    // Lets the held requests go. Finish then reaps the ended workers, which gives the ninth
    // request its start.
    WriteText(m_scratch.Path() / "release", "");
    for (HTTP_REQ_CONTEXT_WIN32* record : records) {
        ASSERT_TRUE(Finish(record));
        EXPECT_EQ(Body(record), "held");
    }
    EXPECT_EQ(HTTP_RunningWorkers(), 0);
}

TEST_F(HttpRequests, ARefusedConnectionReportsStatusZeroAndAReasonWithoutTimings)
{
    // Nothing is expected to listen on port 1, so the connection is refused at once. The error
    // text joins the failed stage to libcurl's own message.
    HTTP_REQ_CONTEXT_WIN32* record = Get("http://127.0.0.1:1/");
    ASSERT_TRUE(Finish(record));
    EXPECT_EQ(record->status, 0) << "a request that reached no server has no HTTP status";
    EXPECT_EQ(record->received, 0);
    EXPECT_EQ(record->errorText, "InternetConnect: Couldn't connect to server");
}

TEST_F(HttpRequests, AHugeContentLengthSizesTheFirstBlockOnlyUpToTheCap)
{
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/huge");
    ASSERT_TRUE(Finish(record));
    // The announced length is only a hint for the first allocation, bounded by the cap plus one
    // byte for the terminator. The three bytes that did arrive are kept and the status stays 200,
    // so only the error text reveals the short body.
    EXPECT_LE(record->bufferSize, kHttpFirstBlockCap + 1);
    EXPECT_EQ(Body(record), "abc");
    EXPECT_EQ(record->status, 200);
    EXPECT_EQ(record->errorText, "InternetReadFile: Transferred a partial file");
}

// A body past the cap fails with what it received dropped at once: nothing of it is handed on, and
// the record holds no memory while it waits to be delivered.
TEST_F(HttpRequests, ABodyPastTheTotalCapEndsTheTransferAndIsDropped)
{
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/endless");
    ASSERT_TRUE(Finish(record));
    EXPECT_EQ(record->errorText, "InternetReadFile: the response body is larger than 256 MiB");
    EXPECT_EQ(record->received, 0);
    EXPECT_EQ(record->buffer, nullptr);
    EXPECT_EQ(record->bufferSize, 0);
    // The headers had arrived before the limit was hit, so the status still says 200.
    // HTTP_BodyComplete is what tells a whole body from a dropped one.
    EXPECT_EQ(record->status, 200);
    EXPECT_FALSE(HTTP_BodyComplete(record));
    // The budget is given back at the failure, not when the record is freed.
    EXPECT_EQ(HTTP_BudgetHeld(), 0);
}

TEST_F(HttpRequests, TheCapIsASetting)
{
    // The limit is now 1048576 bytes, set before the requests start. A body of exactly that size
    // passes and one byte more fails, and the message shows the changed setting.
    g_HttpBodyLimitBytes = int64_t{1} << 20;
    HTTP_REQ_CONTEXT_WIN32* within = Get(m_base + "/bytes/1048576");
    HTTP_REQ_CONTEXT_WIN32* past = Get(m_base + "/bytes/1048577");
    ASSERT_TRUE(Finish(within));
    ASSERT_TRUE(Finish(past));
    EXPECT_EQ(within->received, 1 << 20);
    EXPECT_TRUE(HTTP_BodyComplete(within)) << within->errorText;
    EXPECT_EQ(past->errorText, "InternetReadFile: the response body is larger than 1 MiB");
    EXPECT_EQ(past->received, 0);
    EXPECT_EQ(past->buffer, nullptr);
}

// Four bodies of 3 MiB against a budget of 4 MiB: what the records hold never passes the budget, at
// most one body fits whole, the others fail with their bodies dropped, and every byte comes back
// once the records go.
TEST_F(HttpRequests, TheRequestsInFlightShareOneBudget)
{
    g_HttpBudgetBytes = int64_t{4} << 20;
    std::vector<HTTP_REQ_CONTEXT_WIN32*> records;
    for (int i = 0; i < 4; ++i)
        records.push_back(Get(m_base + "/bytes/3145728"));
    int64_t mostHeld = 0;
    for (HTTP_REQ_CONTEXT_WIN32* record : records) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        // The wait is on one record at a time, but each reap serves all four, so later records may
        // be ready when their turn comes. The highest amount held is sampled about every
        // millisecond and can miss a short peak.
        while (record->state != HTTP_STATE_READY && std::chrono::steady_clock::now() < end) {
            mostHeld = std::max(mostHeld, HTTP_BudgetHeld());
            HTTP_ReapThreads();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(record->state, HTTP_STATE_READY);
    }
    EXPECT_LE(mostHeld, g_HttpBudgetBytes);
    int whole = 0;
    for (HTTP_REQ_CONTEXT_WIN32* record : records) {
        if (HTTP_BodyComplete(record)) {
            ++whole;
            EXPECT_EQ(record->received, 3 << 20);
            continue;
        }
        EXPECT_EQ(record->errorText, "InternetReadFile: the requests in flight hold the whole HTTP budget of 4 MiB");
        EXPECT_EQ(record->received, 0);
        EXPECT_EQ(record->buffer, nullptr);
    }
    // Two bodies would need 6 MiB of the 4 MiB. None at all is a valid outcome too: four transfers
    // growing side by side can each hold 1 MiB and use up the budget before any is whole.
    EXPECT_LE(whole, 1);
    EXPECT_LE(HTTP_BudgetHeld(), g_HttpBudgetBytes);
    // A complete body stays charged to the budget until its record is freed, so only now must the
    // count be back at 0.
    Async_FreeAllRequests();
    EXPECT_EQ(HTTP_BudgetHeld(), 0);
}

// libcurl refuses response headers past its own limit (300 KiB), so they cannot grow a worker's
// memory without bound either.
TEST_F(HttpRequests, OverlongResponseHeadersEndTheTransfer)
{
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/manyheaders");
    ASSERT_TRUE(Finish(record));
    EXPECT_EQ(record->received, 0);
    EXPECT_EQ(record->errorText, "InternetReadFile: Failure when receiving data from the peer");
    // The bound of 320 KiB leaves a little room above libcurl's 300 KiB for what was collected
    // before it gave up.
    EXPECT_LT(record->rawHeaders.size(), size_t{320} << 10);
}

TEST_F(HttpRequests, ASilentServerTimesOut)
{
    // Must be set before the request starts. One second keeps the test short, and TearDown puts
    // the default back.
    host::HttpSetStallTimeout(1);
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/hang");
    ASSERT_TRUE(Finish(record));
    EXPECT_EQ(record->status, 0);
    EXPECT_EQ(record->errorText, "HttpSendRequest: Timeout was reached");
}

TEST_F(HttpRequests, ShutdownStopsARunningTransfer)
{
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_base + "/hang");
    // Gives the worker time to get into the transfer, so the shutdown interrupts a running request
    // and not one still starting.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    HTTP_Shutdown();
    EXPECT_EQ(HTTP_RunningWorkers(), 0);
    // Shutdown ends the workers but leaves the records, so the reason can still be read until
    // TearDown frees them.
    EXPECT_EQ(record->errorText, "InternetReadFile: the request was cancelled");
}

TEST_F(HttpRequests, UserInfoTravelsOnlyOverHttps)
{
    const std::string plain = "http://user:secret@" + m_base.substr(7) + "/headers";
    const std::string secure = "https://user:secret@" + m_tls.substr(8) + "/headers";
    HTTP_REQ_CONTEXT_WIN32* overHttp = Get(plain);
    HTTP_REQ_CONTEXT_WIN32* overHttps = Get(secure);
    ASSERT_TRUE(Finish(overHttp));
    ASSERT_TRUE(Finish(overHttps));
    EXPECT_EQ(Body(overHttp).find("Authorization"), std::string::npos) << Body(overHttp);
    EXPECT_NE(Body(overHttps).find("Authorization: Basic"), std::string::npos) << overHttps->errorText;
}

TEST_F(HttpRequests, AnUntrustedCertificateFails)
{
    // Takes away the trust that SetUp gave the server's certificate.
    m_env.Set("SSL_CERT_FILE", nullptr);
    HTTP_REQ_CONTEXT_WIN32* record = Get(m_tls + "/hello");
    ASSERT_TRUE(Finish(record));
    EXPECT_EQ(record->status, 0);
    EXPECT_EQ(record->received, 0);
    // rfind with position 0 tests for a prefix. The rest of the text comes from the TLS side and
    // may differ between builds.
    EXPECT_EQ(record->errorText.rfind("InternetConnect: ", 0), 0u) << record->errorText;
}

TEST_F(HttpRequests, AGeneralRequestSendsTheGamesHeadersAndBody)
{
    const int32_t map = CreateEmptyDsMap();
    DsMapAddString(map, "X-Game", "zorvane");
    // -1 means that no body size is known, so a Content-Length in the map would be free to set it.
    int32_t bodySize = -1;
    bool noCookies = false;
    bool lineBreak = false;
    const std::string headers = HTTP_BuildHeaders(map, &bodySize, &noCookies, &lineBreak);
    // The header text is independent of the map, which can therefore go before the request is
    // sent.
    DestroyDsMap(map);
    ASSERT_FALSE(lineBreak);
    const int32_t id = AsyncRequest_CurrentId();
    HTTP_Request((m_base + "/headers").c_str(), "GET", headers.c_str(), nullptr, NoEvent, nullptr, nullptr, 0,
                 noCookies);
    HTTP_REQ_CONTEXT* record = Async_FindRequest(id);
    ASSERT_TRUE(Finish(record));
    EXPECT_NE(Body(record).find("X-Game: zorvane"), std::string::npos) << Body(record);
    EXPECT_NE(Body(record).find("User-Agent: Zorvane HTTP"), std::string::npos) << Body(record);
}

TEST(HttpHeaders, AMapBecomesHeaderLinesWithItsContentLengthAndCookieRules)
{
    struct Case {
        const char* key;
        const char* value;
        int32_t bodyBefore;
        int32_t bodyAfter;
        bool cookies;
        const char* line;
        bool lineBreak;
    };
    // bodyBefore goes in as the known body size, -1 for none, and bodyAfter is what comes out.
    // With the exact spelling a known size wins: 9 against 4 gives 4 in both the line and the
    // size. The lower-case key keeps its 2 and replaces the 4. A negative length becomes 0. A
    // Cookie header turns on the no-cookies result. Keys or values with CR or LF are still written
    // out, and the last flag reports them so that the caller can decide.
    const Case cases[] = {
        {"X-One", "1", -1, -1, false, "X-One: 1\r\n", false},
        {"Content-Length", "3", -1, 3, false, "Content-Length: 3\r\n", false},
        {"Content-Length", "9", 4, 4, false, "Content-Length: 4\r\n", false},
        {"content-length", "2", 4, 2, false, "content-length: 2\r\n", false},
        {"Content-Length", "-5", -1, 0, false, "Content-Length: 0\r\n", false},
        {"Cookie", "a=b", -1, -1, true, "Cookie: a=b\r\n", false},
        {"X-Chat", "hi\r\nX-Admin: 1", -1, -1, false, "X-Chat: hi\r\nX-Admin: 1\r\n", true},
        {"X-Chat", "hi\nthere", -1, -1, false, "X-Chat: hi\nthere\r\n", true},
        {"X-A\rX-B", "1", -1, -1, false, "X-A\rX-B: 1\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + ": " + c.value);
        const int32_t map = CreateEmptyDsMap();
        DsMapAddString(map, c.key, c.value);
        int32_t bodySize = c.bodyBefore;
        bool noCookies = false;
        // Starts at the opposite of the expected result, so a function that left the flag alone
        // would fail in each row.
        bool lineBreak = !c.lineBreak;
        EXPECT_EQ(HTTP_BuildHeaders(map, &bodySize, &noCookies, &lineBreak), c.line);
        EXPECT_EQ(bodySize, c.bodyAfter);
        EXPECT_EQ(noCookies, c.cookies);
        EXPECT_EQ(lineBreak, c.lineBreak);
        DestroyDsMap(map);
    }
    int32_t bodySize = -1;
    bool noCookies = false;
    bool lineBreak = true;
    EXPECT_EQ(HTTP_BuildHeaders(12345, &bodySize, &noCookies, &lineBreak), "") << "an id that names no map";
    EXPECT_FALSE(lineBreak);
}

TEST(HttpHeaders, ResponseLinesFillTheHeaderMapKeepingTheFirstValue)
{
    auto* record = new HTTP_REQ_CONTEXT("http://x/", 0, nullptr, nullptr, nullptr, false);
    // Six lines yield two entries: the status line, the line without a colon and the blank line
    // add nothing, and the second A does not replace the first.
    HTTP_ParseResponseHeaders(record, "HTTP/1.1 200 OK\r\nA: 1\r\nB: two words\r\nA: 3\r\nno colon\r\n\r\n");
    DsMutexLock ds;
    CDS_Map* map = GetDsMap(record->headerMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    RValue key{};
    KKSetString(&key, "A");
    EXPECT_STREQ(map->Find(key)->value.pRefString->m_pText, "1");
    RValue_Free(&key);
    KKSetString(&key, "B");
    EXPECT_STREQ(map->Find(key)->value.pRefString->m_pText, "two words");
    RValue_Free(&key);
    Async_RemoveRequest(record);
}

TEST_F(HttpRequests, ANativeLibraryMakesRequestsThroughTheRunnerInterface)
{
    FileAreas areas;
    const int32_t index = DefineLibraryFunction(areas, "runner_http", 2);
    ASSERT_GE(index, 0);
    // The library function starts three requests in one call, and they take consecutive ids from
    // here: GET, POST, general.
    const int32_t first = AsyncRequest_CurrentId();
    RValue args[2] = {};
    args[0].kind = args[1].kind = KIND_UNDEFINED;
    KKSetString(&args[0], (m_base + "/echo").c_str());
    KKSetString(&args[1], "PUT");
    RValue result{};
    result.kind = KIND_UNDEFINED;
    Extension_CallFunction(nullptr, nullptr, index, 2, args, &result);
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
    EXPECT_EQ(result.val, 7.0) << "the GET, the POST and the general request started";
    const char* const made[] = {"get", "post", "general"};
    const int32_t statuses[] = {404, 200, 200}; // the server answers GET /echo with 404
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(made[i]);
        HTTP_REQ_CONTEXT* record = Async_FindRequest(first + i);
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(Finish(record));
        EXPECT_EQ(record->status, statuses[i]);
        int32_t map = -1;
        // Delivers the event by hand in place of the asynchronous pass. The callback returns the
        // event number and creates a map, which the test then owns and must destroy.
        EXPECT_EQ(record->process(record, record->userData, &map), 62);
        // Locked inside the loop body, so the lock is free again while the next round waits for
        // its request.
        DsMutexLock ds;
        RValue key{};
        KKSetString(&key, "library");
        const DsMapEntry* entry = GetDsMap(map)->Find(key);
        RValue_Free(&key);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->value.pRefString->m_pText, made[i]);
        DestroyDsMap(map);
    }
    // The text echoes the method, the content type and the body. The POST went out as a form,
    // while the general request used the PUT passed in as the second argument and shows a dash for
    // its type.
    EXPECT_EQ(Body(Async_FindRequest(first + 1)), "POST application/x-www-form-urlencoded a=1");
    EXPECT_EQ(Body(Async_FindRequest(first + 2)), "PUT - body");
    // Empties the table of library functions while the game folder holding the library still
    // exists, since areas is destroyed after this.
    DLL_ClearTable();
}

TEST_F(HttpRequests, ANativeLibraryDownloadsASpriteThroughTheRunnerInterface)
{
    FileAreas areas;
    const int32_t index = DefineLibraryFunction(areas, "runner_sprite_url", 1);
    ASSERT_GE(index, 0);
    const int32_t request = AsyncRequest_CurrentId();
    // The count before the call is also the index the new sprite will take.
    const int32_t sprites = Sprite_Number();
    RValue arg{};
    arg.kind = KIND_UNDEFINED;
    // The server answers this path with 404, so the download fails although the transfer itself
    // works.
    KKSetString(&arg, (m_base + "/missing").c_str());
    RValue result{};
    result.kind = KIND_UNDEFINED;
    Extension_CallFunction(nullptr, nullptr, index, 1, &arg, &result);
    RValue_Free(&arg);
    EXPECT_EQ(result.val, sprites) << "a new sprite slot, named at once";
    EXPECT_EQ(Sprite_Find(Sprite_GetName(sprites)), sprites);
    HTTP_REQ_CONTEXT* record = Async_FindRequest(request);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(Finish(record));
    int32_t map = -1;
    EXPECT_EQ(record->process(record, record->userData, &map), 60) << "the Image Loaded event";
    // A failed download reports both the HTTP status and a status of -1, and names the sprite by
    // its index. The size check below allows one entry beyond these three.
    const struct {
        const char* key;
        double value;
    } keys[] = {{"id", static_cast<double>(sprites)}, {"http_status", 404.0}, {"status", -1.0}};
    DsMutexLock ds;
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        RValue key{};
        KKSetString(&key, k.key);
        const DsMapEntry* entry = GetDsMap(map)->Find(key);
        RValue_Free(&key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->value.val, k.value);
    }
    EXPECT_EQ(GetDsMap(map)->Size(), 4);
    EXPECT_EQ(Sprite_Data(sprites)->m_numFrames, 0) << "a failed download leaves the sprite as it was";
    DestroyDsMap(map);
    // The event was delivered by hand, so its cleanup is called by hand too. It clears userData
    // but leaves the record, which TearDown frees.
    record->cleanup(record);
    EXPECT_EQ(record->userData, nullptr);
    // The sprite slot is process-wide and not covered by the fixture, so it has to be removed
    // here.
    Sprite_Free();
    DLL_ClearTable();
}
