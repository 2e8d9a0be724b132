// Asynchronous saves and loads: groups, their errors, the in-use count and the event maps.
#include "Files/Buffer/BufferFixture.h"
#include "Files/IO/IO_BufferAsync.h"
#include "Files/Buffer/Buffer_Functions.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/IO_AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/AsyncEventGame.h"
#include "support/BuiltinHarness.h"
#include "support/FileAreas.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

// Values of one Save-Load event, held as doubles because Process parses them from the logged text.
// A key the event did not carry reads as -99, which no expectation here accepts.
struct EventMap {
    double id, status, error;
};

class BufferAsync : public BufferFamilyTest {
protected:
    // The request list is cleared only once the base fixture is up, so Process sees nothing but
    // the requests of the running test.
    void SetUp() override
    {
        BufferFamilyTest::SetUp();
        Buffer_ClearAsyncRequests();
    }
    // Runs in the reverse order of SetUp: requests left over, such as those of a test that never
    // calls Process, go while the buffer fixture is still in place.
    void TearDown() override
    {
        Buffer_ClearAsyncRequests();
        BufferFamilyTest::TearDown();
    }

    // Runs the asynchronous pass and returns the Save-Load event maps by request id; each map is
    // gone once its event has run.
    static std::map<int32_t, EventMap> Process()
    {
        AsyncEventGame g;
        HTTP_AsyncPass();
        std::map<int32_t, EventMap> events;
        for (const AsyncLogEntry& entry : AsyncLog()) {
            EXPECT_EQ(entry.subtype, 72);
            EXPECT_FALSE(DsExists(entry.map, DS_KIND_MAP));
            auto number = [&](const char* key) {
                const auto found = entry.values.find(key);
                return found != entry.values.end() ? std::stod(found->second) : -99.0;
            };
            const EventMap event{number("id"), number("status"), number("error")};
            // Keyed by request id, so two events with one id would collapse into the later one.
            // The size of the result counts distinct requests, not log entries.
            events[static_cast<int32_t>(event.id)] = event;
        }
        return events;
    }
};
} // namespace

TEST_F(BufferAsync, SaveOutsideAGroupGoesToTheDefaultFolder)
{
    FileAreas areas;
    const int32_t b = Create(4, BUFFER_FIXED);
    CallBuiltin("buffer_write", {b, BUFFER_U16, 0x0201});
    // Offset 0 and size -1 save what has been written, not the whole allocation: one u16 in a
    // 4-byte buffer gives the 2-byte file checked at the end. Outside a group the call returns a
    // request id of its own.
    const int32_t request = static_cast<int32_t>(CallBuiltin("buffer_save_async", {b, "x.dat", 0, -1}).Number());
    ASSERT_GE(request, 0);
    EXPECT_FALSE(std::filesystem::exists(areas.save / "default" / "x.dat")); // not before the pass
    const auto events = Process();
    ASSERT_EQ(events.count(request), 1u);
    EXPECT_EQ(events.at(request).status, 1.0);
    EXPECT_EQ(events.at(request).error, 0.0);
    EXPECT_EQ(std::filesystem::file_size(areas.save / "default" / "x.dat"), 2u);
}

TEST_F(BufferAsync, GroupReportsAllFilesInOneEvent)
{
    FileAreas areas;
    const int32_t b = Create(4, BUFFER_GROW);
    CallBuiltin("buffer_write", {b, BUFFER_U8, 5});
    CallBuiltin("buffer_async_group_begin", {"slot1"});
    // Inside a group a save returns -1, since it has no event of its own. The one id that matters
    // comes from buffer_async_group_end.
    EXPECT_EQ(CallBuiltin("buffer_save_async", {b, "a.bin", 0, -1}).Number(), -1.0);
    EXPECT_EQ(CallBuiltin("buffer_save_async", {b, "b.bin", 0, -1}).Number(), -1.0);
    // The first save has made this a saving group, so a load is refused. The refusal does not
    // spoil the group: it still ends with status 1 and both files written.
    EXPECT_EQ(CallBuiltin("buffer_load_async", {b, "a.bin", 0, -1}).errors,
              Texts{"mixing async save and loads in the same group"});
    const int32_t request = static_cast<int32_t>(CallBuiltin("buffer_async_group_end").Number());
    const auto events = Process();
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events.at(request).status, 1.0);
    EXPECT_TRUE(std::filesystem::exists(areas.save / "slot1" / "a.bin"));
    EXPECT_TRUE(std::filesystem::exists(areas.save / "slot1" / "b.bin"));
}

TEST_F(BufferAsync, GroupErrors)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        Texts errors;
    };
    // The rows run in order and share the group state. The second end must fail as the first did,
    // then "ok" opens a group, which is why "again" is refused and the next end complains of
    // missing content instead of a missing begin. No buffer is created in this test, so index 7 is
    // illegal for both calls.
    const Case cases[] = {
        {"buffer_async_group_end", {}, {"no matching buffer_group_begin"}},
        {"buffer_async_group_begin", {"has space"}, {"Group name should not contain whitespace or slash characters."}},
        {"buffer_async_group_begin", {"a/b"}, {"Group name should not contain whitespace or slash characters."}},
        {"buffer_async_group_end", {}, {"no matching buffer_group_begin"}}, // the bad names opened nothing
        {"buffer_async_group_begin", {"ok"}, {}},
        {"buffer_async_group_begin", {"again"}, {"only one buffer group at a time"}},
        {"buffer_async_group_end", {}, {"no content in group to save"}},
        {"buffer_save_async", {7, "x", 0, -1}, {"Illegal Buffer Index 7"}},
        {"buffer_load_async", {7, "x", 0, -1}, {"Illegal Buffer Index 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, c.errors);
    }
    // The accepted options differ in their result: subtitle and showdialog return 1, saveslotsize
    // returns 0. An unknown name is reported as console text.
    const BuiltinCall options[] = {
        CallBuiltin("buffer_async_group_option", {"subtitle", "Saving"}),
        CallBuiltin("buffer_async_group_option", {"showdialog", 1}),
        CallBuiltin("buffer_async_group_option", {"saveslotsize", 3}),
        CallBuiltin("buffer_async_group_option", {"nonsense", 3}),
    };
    EXPECT_EQ(options[0].Number(), 1.0);
    EXPECT_EQ(options[1].Number(), 1.0);
    EXPECT_EQ(options[2].Number(), 0.0);
    EXPECT_EQ(options[3].console, Texts{"unknown option nonsense passed to F_BUFFER_Async_Group_Option"});
}

TEST_F(BufferAsync, LoadHoldsTheBufferUntilItsEvent)
{
    FileAreas areas;
    std::filesystem::create_directories(areas.save / "default");
    std::ofstream(areas.save / "default" / "in.bin", std::ios::binary) << "abcdef";
    // Two bytes are too few on purpose: six bytes loaded at offset 1 end at byte 7, so the load
    // has to grow the buffer.
    const int32_t b = Create(2, BUFFER_GROW);
    const int32_t request = static_cast<int32_t>(CallBuiltin("buffer_load_async", {b, "in.bin", 1, -1}).Number());
    // The pending load counts as one user and blocks the delete. This is checked before the second
    // load is started, hence exactly 1.
    EXPECT_EQ(CallBuiltin("buffer_delete", {b}).errors, Texts{"Cannot delete buffer, it's in use by 1 others"});
    // A missing file is no error at the call. The request still gets an id, and the failure shows
    // only as status 0 in its event.
    const int32_t missing = static_cast<int32_t>(CallBuiltin("buffer_load_async", {b, "none.bin", 0, -1}).Number());
    const auto events = Process();
    EXPECT_EQ(events.at(request).status, 1.0);
    EXPECT_EQ(events.at(missing).status, 0.0);
    const IBuffer* buffer = GetIBuffer(b);
    ASSERT_NE(buffer, nullptr);
    // Byte 0 keeps the zero it had, and "abcdef" follows from offset 1. The expected string needs
    // its explicit length of 7, because a literal starting with a zero byte would otherwise be
    // read as empty.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->m_pData), 7), std::string("\0abcdef", 7));
    // Both loads must have let go by now, the failed one included, or the delete below would still
    // be refused.
    EXPECT_EQ(buffer->m_InUseCount, 0);
    EXPECT_TRUE(CallBuiltin("buffer_delete", {b}).errors.empty());
    EXPECT_EQ(GetIBuffer(b), nullptr);
}

TEST_F(BufferAsync, GroupOfLoadsMustNotTouchTheBundle)
{
    FileAreas areas;
    // bundled.bin exists in the game folder while saved.bin is written nowhere, which is enough
    // for the two loads to count as coming from different places.
    std::ofstream(areas.game / "bundled.bin") << "x";
    const int32_t a = Create(1, BUFFER_GROW);
    const int32_t b = Create(1, BUFFER_GROW);
    CallBuiltin("buffer_async_group_begin", {"g"});
    CallBuiltin("buffer_load_async", {a, "bundled.bin", 0, -1});
    CallBuiltin("buffer_load_async", {b, "saved.bin", 0, -1});
    // The mix is detected when the group ends, not when the second load is added. The end then
    // returns -1 in place of a request id.
    const BuiltinCall end = CallBuiltin("buffer_async_group_end");
    EXPECT_EQ(end.Number(), -1.0);
    EXPECT_EQ(end.errors, Texts{"Do not mix buffer loads from bundle and savedata in one group."});
    // A refused group has to give back the hold each load took on its buffer. Otherwise neither
    // buffer could be deleted, as no event will come to release it.
    EXPECT_EQ(GetIBuffer(a)->m_InUseCount, 0);
    EXPECT_EQ(GetIBuffer(b)->m_InUseCount, 0);
    EXPECT_TRUE(CallBuiltin("buffer_async_group_end").errors.size() == 1); // the group was closed
    EXPECT_TRUE(Process().empty());
}
