// The timeline built-ins of the resource family: registration, moments kept sorted with one script
// a time, clearing, the defaults of a missing timeline and deletion.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The timeline table is emptied before and after each test. The tests count on that, since they
// expect the first timeline_add to answer id 0.
class TimeLineFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitTimeLineFunctions();
        TimeLine_Free();
    }
    void TearDown() override
    {
        TimeLine_Free();
        Function_Free();
    }
};
} // namespace

TEST_F(TimeLineFunctions, RegistersTheTopicInOrderWithItsCounts)
{
    // Each pair is a name and its argument count, compared in registration order, so moving a
    // registration fails the test too.
    const RegisteredBuiltins expected = {
        {"timeline_exists", 1},     {"timeline_get_name", 1},          {"timeline_add", 0},
        {"timeline_delete", 1},     {"timeline_clear", 1},             {"timeline_size", 1},
        {"timeline_max_moment", 1}, {"timeline_moment_clear", 2},      {"timeline_moment_add_script", 3},
        {"timeline_moment_add", 3}};
    EXPECT_EQ(RegisteredBuiltinList(), expected);
}

TEST_F(TimeLineFunctions, MomentsStaySortedWithOneScriptATime)
{
    // The times arrive as 30, 10, 20 and 10 again. The second script for time 10 replaces the
    // first, so the size is 3 and not 4, and that moment holds 100007 * 2 + 1 = 200015. A timeline
    // without moments has a maximum of 0, whereas a missing one answers -1.
    RunBuiltinCases({
        {"timeline_add", {}, Num(0)},
        {"timeline_get_name", {0}, Str("__newtimeline0")},
        {"timeline_max_moment", {0}, Num(0)},
        {"timeline_moment_add_script", {0, 30, 100004}, Undef()},
        {"timeline_moment_add_script", {0, 10, 100005}, Undef()},
        {"timeline_moment_add_script", {0, 20, 100006}, Undef()},
        {"timeline_moment_add_script", {0, 10, 100007}, Undef()},
        {"timeline_size", {0}, Num(3)},
        {"timeline_max_moment", {0}, Num(30)},
    });
    const CTimeLine* timeline = TimeLine_Data(0);
    ASSERT_NE(timeline, nullptr);
    const std::vector<int32_t> times = {timeline->GetTime(0), timeline->GetTime(1), timeline->GetTime(2)};
    EXPECT_EQ(times, (std::vector<int32_t>{10, 20, 30}));
    // A script moment holds the function number tagged as 2n + 1: the second script won time 10.
    EXPECT_EQ(timeline->GetEvent(0), uint64_t(100007) * 2 + 1);
    // Clearing time 25, which has no moment, changes nothing; clearing 30 leaves 20 as the last.
    // After timeline_clear the timeline still exists, so its size is 0 and not -1.
    RunBuiltinCases({
        {"timeline_moment_clear", {0, 25}, Undef()},
        {"timeline_size", {0}, Num(3)},
        {"timeline_moment_clear", {0, 30}, Undef()},
        {"timeline_max_moment", {0}, Num(20)},
        {"timeline_clear", {0}, Undef()},
        {"timeline_size", {0}, Num(0)},
    });
}

TEST_F(TimeLineFunctions, AMissingTimelineAnswersTheDefaults)
{
    // The failed calls on id 3 create nothing: the timeline_add after them still answers 0.
    RunBuiltinCases({
        {"timeline_exists", {3}, Num(0)},
        {"timeline_get_name", {3}, Str("<undefined>")},
        {"timeline_size", {3}, Num(-1)},
        {"timeline_max_moment", {-1}, Num(-1)},
        {"timeline_moment_add_script", {3, 1, 100000}, Undef()},
        {"timeline_delete", {3}, Num(0, "Trying to delete non-existing timeline.")},
        {"timeline_add", {}, Num(0)},
        {"timeline_delete", {0}, Num(1)},
        {"timeline_exists", {0}, Num(0)},
    });
    // This built-in stays registered with three arguments, but a call reports that it is
    // deprecated.
    const BuiltinCall call = CallBuiltin("timeline_moment_add", {0, 0, 0});
    EXPECT_EQ(call.console, std::vector<std::string>{"timeline_moment_add :: deprecated function"});
}
