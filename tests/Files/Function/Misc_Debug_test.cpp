/*
 * Drives debug_event, the gc_ built-ins and the overlay switch by name, then looks at the globals
 * they change and the structs they return. That state is shared by the whole process, so the
 * fixture saves the collector and its automatic flag before each test and puts them back
 * afterwards, with the other flags reset to fixed values. Property and PropertyCount read the
 * returned structs.
 */
#include "support/BuiltinHarness.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/VM_Error.h"
#include "Files/Function/Function_Misc.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Sequences.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class MiscDebug : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        g_GameMajorVersion = 2;
        InitMiscFunctions();
        m_savedCollector = g_GCCollector;
        m_savedAutomatic = g_AutomaticGC;
    }
    void TearDown() override
    {
        // The collector was copied whole in SetUp, so this one assignment undoes every field the
        // tests set in it, such as requestedThread, scheduledGeneration and statisticsValid.
        g_GCCollector = m_savedCollector;
        g_AutomaticGC = m_savedAutomatic;
        g_InstructionTrace = false;
        g_VMIgnoreBadReferences = false;
        g_BreakOnError = false;
        g_ConsoleSettings.outputDebugString = false;
        g_DebugFlags = 0;
        g_GameMajorVersion = 0;
        Function_Free();
    }

private:
    GCCollector m_savedCollector;
    bool m_savedAutomatic = false;
};

// A property of a struct result; undefined when absent.
RValue Property(const BuiltinCall& call, const char* name)
{
    RValue value{};
    value.kind = KIND_UNDEFINED;
    if (call.Kind() != KIND_OBJECT || call.result.pObj == nullptr)
        return value;
    // A cell can exist and still be unset; that counts as absent, so callers have only undefined
    // to check for.
    if (RValue* cell = call.result.pObj->FindProperty(name); cell != nullptr && RValue_Kind(*cell) != KIND_UNSET)
        value = *cell;
    return value;
}

// Gives 0 both for a result that is no struct and for a struct without a property map, which is
// why the tests check the kind as well.
int32_t PropertyCount(const BuiltinCall& call)
{
    const PropertyMap* map = call.Kind() == KIND_OBJECT ? call.result.pObj->m_pProperties : nullptr;
    return map != nullptr ? map->Count() : 0;
}
} // namespace

TEST_F(MiscDebug, DebugEventsCompareTheLeadingCharactersOfEachCommand)
{
    struct Case {
        const char* name;
        bool* flag;
        bool expected;
    };
    bool* trace = &g_InstructionTrace;
    bool* badRefs = &g_VMIgnoreBadReferences;
    bool* thread = &g_GCCollector.requestedThread;
    bool* copy = &g_ConsoleSettings.outputDebugString;
    // VMTraceOnce is no command of its own: it begins with VMTraceOn and so turns tracing on.
    // MultithreadGCOn and MultithreadGCOff are seen through the collector's requestedThread field.
    const Case cases[] = {
        {"VMTraceOn", trace, true},         {"VMTraceOff", trace, false},
        {"VMTraceOnce", trace, true},       {"VMBadRefsIgnore", badRefs, true},
        {"VMBadRefsCrash", badRefs, false}, {"MultithreadGCOff", thread, false},
        {"MultithreadGCOn", thread, true},  {"OutputDebugOn", copy, true},
        {"OutputDebugOff", copy, false},    {"BreakOnError", &g_BreakOnError, true},
    };
    // Each flag is first put in the opposite state, so a command that did nothing would fail its
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *c.flag = !c.expected;
        BuiltinCall call = CallBuiltin("debug_event", {c.name});
        EXPECT_TRUE(call.errors.empty());
        EXPECT_EQ(call.Kind(), KIND_OBJECT);
        EXPECT_EQ(*c.flag, c.expected);
    }
    // Too short to name a command: nothing changes.
    g_InstructionTrace = false;
    EXPECT_EQ(CallBuiltin("debug_event", {"VMTrace"}).Kind(), KIND_OBJECT);
    EXPECT_FALSE(g_InstructionTrace);
}

TEST_F(MiscDebug, MemoryDumpsFillTheResultForAnyNameBeginningDumpMe)
{
    // DumpMe is the shortest name that matches, and DumpMeNow shows that anything may follow it.
    for (const char* name : {"DumpMemory", "DumpMe", "DumpMeNow"}) {
        SCOPED_TRACE(name);
        BuiltinCall call = CallBuiltin("debug_event", {name, true});
        // The amount depends on the running process, so only its kind and its being above zero are
        // checked.
        const RValue used = Property(call, "totalUsed");
        EXPECT_EQ(RValue_Kind(used), KIND_INT64);
        EXPECT_GT(used.v64, 0);
    }
    BuiltinCall shortName = CallBuiltin("debug_event", {"Dump"});
    EXPECT_EQ(shortName.Kind(), KIND_OBJECT);
    EXPECT_EQ(PropertyCount(shortName), 0);
    // Without a name nothing matches either.
    BuiltinCall noName = CallBuiltinWithCount("debug_event", 0, {"DumpMemory"});
    // The name was there in the argument list, but with a count of 0 it is not read and the struct
    // stays empty.
    EXPECT_EQ(noName.Kind(), KIND_OBJECT);
    EXPECT_EQ(PropertyCount(noName), 0);
}

TEST_F(MiscDebug, ResourceCountsArePrintedUnlessQuiet)
{
    BuiltinCall quiet = CallBuiltin("debug_event", {"ResourceCounts", true});
    EXPECT_TRUE(quiet.console.empty());
    EXPECT_EQ(RValue_Kind(Property(quiet, "listCount")), KIND_NUMBER);
    // With no lists the highest index is -1, which keeps an empty table apart from one whose only
    // entry is at index 0.
    EXPECT_EQ(Property(quiet, "listMaxIndex").val, -1.0);
    EXPECT_EQ(RValue_Kind(Property(quiet, "timelineCount")), KIND_NUMBER);
    // No room runs here, so there is no instance count.
    EXPECT_EQ(RValue_Kind(Property(quiet, "instanceCount")), KIND_UNDEFINED);
    // Pins the whole set of properties, so adding or dropping a count means changing this number.
    EXPECT_EQ(PropertyCount(quiet), 41);

    BuiltinCall loud = CallBuiltin("debug_event", {"ResourceCounts"});
    // The heading and 19 further lines; asserted because the checks below index into them.
    ASSERT_EQ(loud.console.size(), 20u);
    EXPECT_EQ(loud.console.front(), "Resource Counts");
    EXPECT_EQ(loud.console[1], "DS Lists: 0");
    EXPECT_EQ(loud.console.back().rfind("Timelines: ", 0), 0u);
    // Two arguments of which the second is false are not quiet either.
    EXPECT_EQ(CallBuiltin("debug_event", {"ResourceCounts", false}).console.size(), 20u);
}

TEST_F(MiscDebug, ResourceCountsCountStacksQueuesAndPriorityQueues)
{
    // Two stacks are added and the first is taken out again. One is left, but it keeps its slot,
    // so the count is 1 and the highest index is also 1.
    DsStackTable().Add(new CDS_Stack());
    DsStackTable().Add(new CDS_Stack());
    // Take removes the stack from the table and hands it over, so the caller has to delete it.
    delete DsStackTable().Take(0);
    DsQueueTable().Add(new CDS_Queue());
    BuiltinCall quiet = CallBuiltin("debug_event", {"ResourceCounts", true});
    EXPECT_EQ(Property(quiet, "stackCount").val, 1.0);
    EXPECT_EQ(Property(quiet, "stackMaxIndex").val, 1.0);
    EXPECT_EQ(Property(quiet, "stackArrayAllocatedSize").val, 16.0);
    EXPECT_EQ(Property(quiet, "queueCount").val, 1.0);
    EXPECT_EQ(Property(quiet, "priorityCount").val, 0.0);
    EXPECT_EQ(Property(quiet, "priorityMaxIndex").val, -1.0);
    BuiltinCall loud = CallBuiltin("debug_event", {"ResourceCounts"});
    ASSERT_EQ(loud.console.size(), 20u);
    EXPECT_EQ(loud.console[3], "DS Queues: 1");
    EXPECT_EQ(loud.console[6], "DS Stacks: 1");
    // The tables are global and TearDown does not empty them; leftovers would change the counts
    // other tests see.
    DS_FreeAll();
}

TEST_F(MiscDebug, TheCollectorsSettings)
{
    // Cleared first so that the values below can only come from the call. The request is still
    // pending afterwards: gc_collect asks for a collection and does not finish one on the spot.
    g_GCCollector.collectionRequested = false;
    g_GCCollector.scheduledGeneration = 0;
    CallBuiltin("gc_collect");
    EXPECT_TRUE(g_GCCollector.collectionRequested);
    EXPECT_EQ(g_GCCollector.scheduledGeneration, 3);

    CallBuiltin("gc_enable", {0});
    EXPECT_EQ(CallBuiltin("gc_is_enabled").Number(), 0.0);
    CallBuiltin("gc_enable", {1});
    EXPECT_EQ(CallBuiltin("gc_is_enabled").Number(), 1.0);

    struct Case {
        double set;
        int64_t stored;
    };
    // Negative times are raised to 0, and 1e12 shows that the value is kept in 64 bits, since it
    // would not fit in 32.
    for (const Case& c : {Case{-5, 0}, Case{250, 250}, Case{0, 0}, Case{1e12, 1000000000000}}) {
        SCOPED_TRACE(c.set);
        CallBuiltin("gc_target_frame_time", {c.set});
        BuiltinCall get = CallBuiltin("gc_get_target_frame_time");
        EXPECT_EQ(get.Kind(), KIND_INT64);
        EXPECT_EQ(get.result.v64, c.stored);
    }
}

TEST_F(MiscDebug, CollectorStatisticsBeforeAnyCollectionAreZero)
{
    // Forces the state before any collection, whatever earlier tests in the process have done.
    g_GCCollector.statisticsValid = false;
    BuiltinCall stats = CallBuiltin("gc_get_stats");
    const char* zeroes[] = {"objects_touched", "objects_collected", "traversal_time"};
    for (const char* key : zeroes) {
        SCOPED_TRACE(key);
        EXPECT_EQ(RValue_Kind(Property(stats, key)), KIND_NUMBER);
        EXPECT_EQ(Property(stats, key).val, 0.0);
    }
    EXPECT_EQ(Property(stats, "num_generations").val, 5.0);
    const RValue generations = Property(stats, "num_objects_in_generation");
    ASSERT_EQ(RValue_Kind(generations), KIND_ARRAY);
    EXPECT_EQ(generations.pArray->GetLength(), 5);
    // Three more properties than the five looked at above.
    EXPECT_EQ(PropertyCount(stats), 8);
}

TEST_F(MiscDebug, TheOverlayIsABitOfTheDebugFlags)
{
    // Another bit is set beforehand to show that the switch touches only its own: 0x10 becomes
    // 0x12 and then 0x10 again.
    g_DebugFlags = 0x10;
    CallBuiltin("show_debug_overlay", {1});
    EXPECT_EQ(g_DebugFlags, 0x12);
    CallBuiltin("show_debug_overlay", {0});
    EXPECT_EQ(g_DebugFlags, 0x10);
}
