/*
 * Checks that the alarm built-ins refuse to work when self is not an instance, and that a map
 * passed to event_perform_async belongs to the queued event, which destroys it whether the event
 * is run or dropped.
 */
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Run/Run_Events.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class MiscEvent : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitMiscFunctions();
    }
    void TearDown() override
    {
        // Drops whatever a failed test left queued, so no event or map reaches the next test.
        Run_ClearQueuedCalls();
        Function_Free();
    }
};
} // namespace

TEST_F(MiscEvent, AlarmsOfSomethingThatIsNoInstanceAreRefused)
{
    // Reading answers -1 along with the error, while setting leaves its result undefined.
    BuiltinCall get = CallBuiltin("alarm_get", {0});
    EXPECT_EQ(get.Number(), -1.0);
    EXPECT_EQ(get.errors, std::vector<std::string>{"current self is not an instance"});
    BuiltinCall set = CallBuiltin("alarm_set", {0, 5});
    EXPECT_EQ(set.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(set.errors, std::vector<std::string>{"current self is not an instance"});
}

TEST_F(MiscEvent, QueuedAsynchronousEventsOwnTheirMap)
{
    const int32_t delivered = CreateDsMap(0);
    const int32_t dropped = CreateDsMap(0);
    ASSERT_TRUE(DsExists(delivered, DS_KIND_MAP));
    EXPECT_TRUE(CallBuiltin("event_perform_async", {70, delivered}).errors.empty());
    Run_AsyncEvents();
    EXPECT_FALSE(DsExists(delivered, DS_KIND_MAP));

    CallBuiltin("event_perform_async", {72, dropped});
    // Cleared without being delivered, the event must still destroy its map, or the map would
    // leak.
    Run_ClearQueuedCalls();
    EXPECT_FALSE(DsExists(dropped, DS_KIND_MAP));
}
