/*
 * Runs a small game whose one instance turns Networking events into log entries that the socket
 * tests can query. SetUp registers the logging function, loads a game whose listener's event
 * script calls it, and empties the log. Pump then drives the network and asynchronous passes;
 * delivered events reach F_TestLogNetwork, which copies the event map as text into the shared
 * AsyncLog, and the query methods filter that log by subtype and type. The log and the network
 * settings are global, so both are reset around each test.
 */
#include "NetworkFixture.h"

#include "Files/Function/Function_Buffer.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Object/Object_Event.h"
#include "Files/Function/Function_Network.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Networking/Network_Settings.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "support/BuiltinHarness.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {
constexpr int32_t kNetworking = 68;

// A networking event whose "type" is the wanted text.
bool IsNetworkEventOfType(const AsyncLogEntry& entry, const std::string& wanted)
{
    if (entry.subtype != kNetworking)
        return false;
    const auto found = entry.values.find("type");
    // Numbers are logged without quotes, so type 3 is stored as 3 and matches, while a string
    // value would carry quotes and not match.
    return found != entry.values.end() && found->second == wanted;
}

// Logs the event's map like test_log_async; a data event's buffer bytes are added as "text".
void F_TestLogNetwork(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    AsyncLogEntry entry{g_CurrentEventNumber, g_AsyncLoadMap, {}};
    // With no event map the entry is still logged, just without values.
    if (const CDS_Map* map = GetDsMap(g_AsyncLoadMap))
        for (const DsMapEntry* item = map->FindFirst(); item != nullptr; item = map->NextEntry(item)) {
            // Keys that are not strings all share "?", so the last one visited wins.
            const std::string key = item->key.kind == KIND_STRING ? KKGetString(&item->key, 0) : "?";
            char number[64];
            // %g keeps six significant digits: 65535 stays exact, but 1234567 becomes 1.23457e+06.
            std::snprintf(number, sizeof number, "%g", item->value.val);
            entry.values[key] =
                item->value.kind == KIND_STRING ? "\"" + std::string(KKGetString(&item->value, 0)) + "\"" : number;
            if (key == "buffer")
                if (const IBuffer* buffer = GetIBuffer(static_cast<int32_t>(item->value.val)); buffer != nullptr)
                    entry.values["text"] =
                        "\"" + std::string(reinterpret_cast<const char*>(buffer->m_pData), buffer->m_Size) + "\"";
        }
    AsyncLog().push_back(entry);
}

} // namespace

void NetworkTest::SetUp()
{
    int32_t id = -1;
    // Each name is looked up first, so a later test in the same process does not register the
    // functions again; id only receives the lookup's result.
    if (!Function_Find("network_create_socket", &id))
        InitNetworkFunctions();
    if (!Function_Find("buffer_create", &id))
        InitBufferFunctions();
    if (!Function_Find("test_log_network", &id))
        Function_Add("test_log_network", F_TestLogNetwork, 0);
    g_NetworkSettings = NetworkSettings{};
    m_game = std::make_unique<InstanceGame>(".code async\n" + ZasmCall("test_log_network") + "    exit.i\n");
    ObjectEntry listener;
    listener.name = "Listener";
    listener.events.push_back(m_game->Event(EVENT_OTHER, kNetworking, "async"));
    m_game->objects = {listener};
    ASSERT_TRUE(m_game->Load());
    Create_Object_Lists();
    m_game->room->CreateInstance(0.0f, 0.0f, 0);
    // Anything logged while the game loaded is dropped, so a test's counts start at zero.
    AsyncLog().clear();
}

void NetworkTest::TearDown()
{
    {
        // The game is still alive during the shutdown and is released only after the queued events
        // are dropped.
        BuiltinCapture capture(&m_errors, &m_console);
        Network_Shutdown();
    }
    Async_DropQueuedEvents();
    AsyncLog().clear();
    m_game.reset();
    g_NetworkSettings = NetworkSettings{};
}

bool NetworkTest::Pump(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        {
            BuiltinCapture capture(&m_errors, &m_console);
            // The network pass goes first, so that events it queues can be delivered by the
            // asynchronous pass in the same round.
            Network_Process();
            HTTP_AsyncPass();
        }
        // Tested before the clock, so the passes and the condition run at least once even with
        // zero seconds.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::vector<EventValues> NetworkTest::Events() const
{
    std::vector<EventValues> events;
    for (const AsyncLogEntry& entry : AsyncLog())
        if (entry.subtype == kNetworking)
            events.push_back(entry.values);
    return events;
}

std::vector<EventValues> NetworkTest::EventsOfType(int type) const
{
    const std::string wanted = std::to_string(type);
    std::vector<EventValues> events;
    for (const AsyncLogEntry& entry : AsyncLog())
        if (IsNetworkEventOfType(entry, wanted))
            events.push_back(entry.values);
    return events;
}

size_t NetworkTest::CountOfType(int type) const
{
    const std::string wanted = std::to_string(type);
    const std::vector<AsyncLogEntry>& log = AsyncLog();
    return static_cast<size_t>(std::count_if(
        log.begin(), log.end(), [&](const AsyncLogEntry& entry) { return IsNetworkEventOfType(entry, wanted); }));
}

bool NetworkTest::ConsoleHas(const std::string& text) const
{
    for (const std::string& line : m_console)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

bool NetworkTest::HasData(const std::string& text) const
{
    // The whole buffer must match: "ab" is not found in a buffer holding "abc".
    for (const EventValues& event : EventsOfType(3))
        if (event.count("text") != 0 && event.at("text") == Quoted(text))
            return true;
    return false;
}

int32_t TextBuffer(const std::string& text)
{
    const int32_t id = CreateBuffer(static_cast<int32_t>(text.size()), BUFFER_GROW, 1);
    // Empty text asks for size 0 and skips the copy.
    if (!text.empty())
        std::memcpy(GetIBuffer(id)->m_pData, text.data(), text.size());
    return id;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}
