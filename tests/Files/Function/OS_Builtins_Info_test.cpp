/*
 * Tests os_get_info, the window and device handles and the cloud-saving built-ins against state
 * the tests put into the host layer. An OSInfo test first records an adapter, a window or a
 * machine id file and then calls the built-in, because the answer is gathered at the time of the
 * call. The fixture remembers the maps handed out and clears the recorded state afterwards. The
 * OSCloud tests compare answers with the counter of asynchronous requests, which the built-ins
 * read but do not advance.
 */
#include "Files/Function/OS_Builtins_Fixtures.h"
#include "support/BuiltinHarness.h"

#include "Files/Function/Function_Misc.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Host/Os/System_MachineId.h"
#include "Host/Window/DisplayAdapter.h"
#include "Host/Window/GameWindow.h"

#include <cstring>

namespace {
// True for the text form of a version 4 UUID: 8-4-4-4-12 lower-case hex digits, the third group
// starting with 4 and the fourth with 8, 9, a or b.
bool IsVersion4Uuid(const std::string& text)
{
    // 32 digits and 4 dashes make 36. The fixed length also makes the indexes 14 and 19 below
    // valid.
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The dash positions follow from the group lengths: 8, then 8+1+4 = 13, 13+1+4 = 18 and
        // 18+1+4 = 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        // strchr also finds the terminating zero of its string, so a zero character inside the
        // text has to be refused separately.
        if (dash ? c != '-' : std::strchr("0123456789abcdef", c) == nullptr || c == '\0')
            return false;
    }
    // Index 14 is the first digit of the third group, right after the dash at 13, and 19 the first
    // of the fourth, after the dash at 18.
    return text[14] == '4' && std::strchr("89ab", text[19]) != nullptr;
}

// The value of a string key of a map, or null.
const RValue* ValueOf(CDS_Map* map, const char* key)
{
    // The lookup needs the key as an RValue; this temporary one is released as soon as Find has
    // returned.
    RValue k{};
    k.kind = KIND_UNDEFINED;
    KKSetString(&k, key);
    DsMapEntry* entry = map->Find(k);
    RValue_Free(&k);
    // The pointer leads into the map's own entry, so it must not be used after the map is
    // destroyed.
    return entry != nullptr ? &entry->value : nullptr;
}

// Answers a marker text instead of failing when there is no string. An expected "" therefore
// matches only a real string value that is empty, not a missing key or a null text.
std::string TextOf(const RValue* value)
{
    if (value == nullptr || RValue_Kind(*value) != KIND_STRING || value->pRefString == nullptr)
        return "<not a string>";
    return value->pRefString->m_pText != nullptr ? value->pRefString->m_pText : "<null text>";
}

// os_get_info with the machine id read from the given file contents (none: no file at all).
class OSInfo : public OSBuiltins {
protected:
    // The recorded window and device pointers are addresses of locals in the test bodies, so they
    // are cleared here before another test can be handed them. The base class goes last and
    // empties the function table.
    void TearDown() override
    {
        for (int32_t id : m_maps)
            DestroyDsMap(id);
        host::SetMachineIdSources(nullptr, 0);
        host::SetAdapterDetails(nullptr);
        host::SetGameWindowHandle(nullptr);
        OSBuiltins::TearDown();
    }

    // Makes one file in the scratch area the only source of the machine id. With null nothing is
    // written and the path normally names no file; a file written by an earlier call in the same
    // test would stay, so null has to be used first. Non-null contents replace those of an earlier
    // call.
    void MachineIdFile(const char* contents)
    {
        const fs::path path = m_areas.root / "machine-id";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // anything reads it.
        if (contents != nullptr)
            std::ofstream(path) << contents;
        const std::string name = path.string();
        const char* paths[] = {name.c_str()};
        host::SetMachineIdSources(paths, 1);
    }

    // Calls os_get_info and answers its map, destroyed after the test.
    CDS_Map* Info()
    {
        BuiltinCall call = CallBuiltin("os_get_info");
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        const auto id = static_cast<int32_t>(call.Number());
        // The id is noted before the lookup, so the map is cleaned up even if the test stops early
        // at a failed assertion.
        m_maps.push_back(id);
        return GetDsMap(id);
    }

    FileAreas m_areas;
    // Ids of the maps the test is responsible for; a test that calls os_get_info directly has to
    // add its ids itself.
    std::vector<int32_t> m_maps;
};
} // namespace

// The Misc family registers the handle built-ins.
TEST_F(OSInfo, HeadlessHandlesAreNullPointers)
{
    InitMiscFunctions();
    for (const char* name : {"window_handle", "window_device"}) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltin(name);
        EXPECT_TRUE(call.errors.empty());
        // The kind is a pointer even with nothing recorded, so a script gets a null pointer and
        // not undefined or the number 0.
        EXPECT_EQ(call.Kind(), KIND_PTR);
        EXPECT_EQ(call.result.ptr, nullptr);
    }
}

TEST_F(OSInfo, HandlesOfTheWindowAndTheDeviceOnceRecorded)
{
    InitMiscFunctions();
    // Only the addresses count. Two separate variables make sure that a mix-up of window and
    // device would be noticed.
    int window = 0, device = 0;
    host::SetGameWindowHandle(&window);
    host::AdapterDetails adapter;
    adapter.device = &device;
    host::SetAdapterDetails(&adapter);
    BuiltinCall handle = CallBuiltin("window_handle");
    EXPECT_EQ(handle.Kind(), KIND_PTR);
    EXPECT_EQ(handle.result.ptr, &window);
    BuiltinCall deviceCall = CallBuiltin("window_device");
    EXPECT_EQ(deviceCall.Kind(), KIND_PTR);
    EXPECT_EQ(deviceCall.result.ptr, &device);
}

TEST_F(OSInfo, HeadlessMapHasEmptyAdapterNullDeviceAndIs64Bit)
{
    // Without this the map could contain a "udid" taken from the machine that runs the tests, and
    // the size below would be wrong.
    MachineIdFile(nullptr);
    CDS_Map* map = Info();
    ASSERT_NE(map, nullptr);
    // One description, seven adapter numbers, three video_d3d11_ pointers and "is64bit" make 12.
    EXPECT_EQ(map->Size(), 12);
    EXPECT_EQ(TextOf(ValueOf(map, "video_adapter_description")), "");
    for (const char* key : {"video_adapter_vendorid", "video_adapter_deviceid", "video_adapter_subsysid",
                            "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                            "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory"}) {
        SCOPED_TRACE(key);
        const RValue* value = ValueOf(map, key);
        ASSERT_NE(value, nullptr);
        // The kind is checked along with the value, because val has a meaning only for a number.
        EXPECT_EQ(RValue_Kind(*value), uint32_t(KIND_NUMBER));
        EXPECT_EQ(value->val, 0.0);
    }
    for (const char* key : {"video_d3d11_device", "video_d3d11_context", "video_d3d11_swapchain"}) {
        SCOPED_TRACE(key);
        const RValue* value = ValueOf(map, key);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(RValue_Kind(*value), uint32_t(KIND_PTR));
        EXPECT_EQ(value->ptr, nullptr);
    }
    // No machine identifier: no "udid", but "is64bit" all the same.
    EXPECT_EQ(ValueOf(map, "udid"), nullptr);
    const RValue* is64 = ValueOf(map, "is64bit");
    ASSERT_NE(is64, nullptr);
    EXPECT_EQ(RValue_Kind(*is64), uint32_t(KIND_NUMBER));
    EXPECT_EQ(is64->val, 1.0);
}

TEST_F(OSInfo, MapCarriesTheRecordedAdapter)
{
    int device = 0, context = 0, swapChain = 0;
    host::AdapterDetails adapter;
    // C3 A9 is the UTF-8 form of an accented e; the text is expected back byte for byte. The space
    // after it also ends the hex escape, which would otherwise take in any hex digit that
    // followed.
    adapter.description = "Caf\xC3\xA9 Graphics";
    adapter.vendorId = 0x10DE;
    adapter.deviceId = 0x2204;
    adapter.subsystemId = 7;
    adapter.revision = 0xA1;
    // 24 << 30 is 25769803776, too large for 32 bits, hence the uint64_t before the shift. A
    // double still holds the number exactly, so the comparison below needs no tolerance.
    adapter.dedicatedVideoMemory = uint64_t{24} << 30;
    adapter.dedicatedSystemMemory = 0;
    adapter.sharedSystemMemory = uint64_t{1} << 33;
    adapter.device = &device;
    adapter.context = &context;
    adapter.swapChain = &swapChain;
    host::SetAdapterDetails(&adapter);
    MachineIdFile(nullptr);
    CDS_Map* map = Info();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(TextOf(ValueOf(map, "video_adapter_description")), "Caf\xC3\xA9 Graphics");
    EXPECT_EQ(ValueOf(map, "video_adapter_vendorid")->val, 0x10DE);
    EXPECT_EQ(ValueOf(map, "video_adapter_deviceid")->val, 0x2204);
    EXPECT_EQ(ValueOf(map, "video_adapter_subsysid")->val, 7);
    EXPECT_EQ(ValueOf(map, "video_adapter_revision")->val, 0xA1);
    EXPECT_EQ(ValueOf(map, "video_adapter_dedicatedvideomemory")->val, 24.0 * 1024 * 1024 * 1024);
    EXPECT_EQ(ValueOf(map, "video_adapter_sharedsystemmemory")->val, 8.0 * 1024 * 1024 * 1024);
    // Three different addresses, so device, context and swap chain cannot be exchanged unnoticed.
    EXPECT_EQ(ValueOf(map, "video_d3d11_device")->ptr, &device);
    EXPECT_EQ(ValueOf(map, "video_d3d11_context")->ptr, &context);
    EXPECT_EQ(ValueOf(map, "video_d3d11_swapchain")->ptr, &swapChain);
}

TEST_F(OSInfo, UdidIsTheKeyedHashNeverTheSystemsId)
{
    const char* systemId = "0123456789abcdef0123456789abcdef";
    MachineIdFile(systemId);
    std::string expected;
    const std::string path = (m_areas.root / "machine-id").string();
    const char* paths[] = {path.c_str()};
    // The expected value comes from calling the host function directly on the same file. That ties
    // the map's entry to this function, while the form of the id is checked separately below.
    ASSERT_TRUE(host::MachineIdFromFiles(paths, 1, &expected));

    CDS_Map* map = Info();
    ASSERT_NE(map, nullptr);
    const std::string udid = TextOf(ValueOf(map, "udid"));
    EXPECT_EQ(udid, expected);
    EXPECT_TRUE(IsVersion4Uuid(udid)) << udid;
    EXPECT_EQ(udid.find("0123456789abcdef"), std::string::npos);
    // The 12 entries of a map without a machine id, plus "udid".
    EXPECT_EQ(map->Size(), 13);

    // A file that holds no valid id counts as none.
    MachineIdFile("not an id\n");
    // Info makes a new map, and the missing key shows that the source is read again on this call
    // and the earlier id is not kept.
    EXPECT_EQ(ValueOf(Info(), "udid"), nullptr);
}

TEST_F(OSInfo, EveryCallMakesANewMap)
{
    MachineIdFile(nullptr);
    BuiltinCall first = CallBuiltin("os_get_info");
    BuiltinCall second = CallBuiltin("os_get_info");
    const auto a = static_cast<int32_t>(first.Number());
    const auto b = static_cast<int32_t>(second.Number());
    // Both ids are registered for cleanup before the first check that could fail.
    m_maps.push_back(a);
    m_maps.push_back(b);
    EXPECT_NE(a, b);
    EXPECT_TRUE(DsExists(a, DS_KIND_MAP));
    EXPECT_TRUE(DsExists(b, DS_KIND_MAP));
    // A destroyed map's id is handed out again.
    DestroyDsMap(a);
    BuiltinCall third = CallBuiltin("os_get_info");
    m_maps.push_back(static_cast<int32_t>(third.Number()));
    // The second map is still alive, so the free id is the one just destroyed, and the third call
    // gets it.
    EXPECT_EQ(third.Number(), a);
}

// Cloud saving answers the id the next asynchronous request will take; no cloud event ever comes.
class OSCloud : public OSBuiltins {
protected:
    // Provides the scratch save and game folders; the file test puts one file in each.
    FileAreas m_areas;
};

TEST_F(OSCloud, AnswersTheCurrentRequestIdWithoutTakingIt)
{
    // Taken once before the calls. If a built-in used up an id, the second answer would already be
    // one higher.
    const int32_t id = AsyncRequest_CurrentId();
    EXPECT_EQ(CallBuiltin("cloud_synchronise").Number(), id);
    EXPECT_EQ(CallBuiltin("cloud_synchronise").Number(), id);
    BuiltinCall string = CallBuiltin("cloud_string_save", {"data", "my save"});
    EXPECT_TRUE(string.errors.empty());
    EXPECT_EQ(string.Number(), id);
    EXPECT_EQ(AsyncRequest_CurrentId(), id);
    // A request made in between moves the answer on.
    EXPECT_EQ(Async_QueueMapEvent(CreateEmptyDsMap(), 75)->id, id);
    // Drops the event queued above so it does not stay behind for a later test. The counter is not
    // turned back, which is why the next answer is id + 1.
    Async_DropQueuedEvents();
    EXPECT_EQ(CallBuiltin("cloud_synchronise").Number(), id + 1);
}

TEST_F(OSCloud, StringSaveChecksItsArguments)
{
    // Kept as a double because the answers, and the expected column of the table, are doubles.
    const double id = AsyncRequest_CurrentId();
    struct Case {
        const char* label;
        std::vector<BuiltinArg> args;
        Texts errors;
        double expected;
    };
    // Two arguments are required, and one string among them is enough: a number with a string
    // passes in either order, while two numbers are refused. A refused call answers 0.
    const std::vector<Case> cases = {
        {"two strings", {"data", "description"}, {}, id},
        {"number and string", {3, "description"}, {}, id},
        {"string and number", {"data", 3}, {}, id},
        {"one argument", {"data"}, {"Illegal argument count"}, 0.0},
        {"three arguments", {"a", "b", "c"}, {"Illegal argument count"}, 0.0},
        {"two numbers", {1, 2}, {"Illegal argument type"}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BuiltinCall call = CallBuiltin("cloud_string_save", c.args);
        // The result is a number in the refused cases too, not undefined.
        EXPECT_EQ(call.Kind(), KIND_NUMBER);
        EXPECT_EQ(call.Number(), c.expected);
        EXPECT_EQ(call.errors, c.errors);
    }
}

TEST_F(OSCloud, FileSaveReadsAFileOfTheGame)
{
    const double id = AsyncRequest_CurrentId();
    // One file goes to the save area and the other to the game folder; the built-in has to find
    // both by their bare names.
    std::ofstream(m_areas.save / "slot.sav") << "saved";
    std::ofstream(m_areas.game / "levels.txt") << "bundled";
    for (const char* name : {"slot.sav", "levels.txt"}) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltin("cloud_file_save", {name, "a description"});
        EXPECT_TRUE(call.errors.empty());
        EXPECT_TRUE(call.console.empty());
        EXPECT_EQ(call.Number(), id);
    }
    BuiltinCall missing = CallBuiltin("cloud_file_save", {"missing.sav", "a description"});
    EXPECT_EQ(missing.Number(), 0.0);
    // A file that cannot be opened is reported on the console with the name as the script gave it,
    // and the answer is 0 instead of a request id.
    EXPECT_EQ(missing.console, Texts{"ERROR!!! :: Failed to open file: missing.sav"});
    // A name outside the game's areas is not read either.
    BuiltinCall outside = CallBuiltin("cloud_file_save", {"/etc/hostname", "a description"});
    EXPECT_EQ(outside.Number(), 0.0);
    BuiltinCall count = CallBuiltin("cloud_file_save", {"slot.sav"});
    EXPECT_EQ(count.errors, Texts{"Illegal argument count"});
    EXPECT_EQ(count.Number(), 0.0);
    // The same rule as for cloud_string_save: with two numbers there is no string among the
    // arguments.
    BuiltinCall type = CallBuiltin("cloud_file_save", {1, 2});
    EXPECT_EQ(type.errors, Texts{"Illegal argument type"});
}
