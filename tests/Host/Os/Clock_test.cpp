#include "Host/Os/Clock.h"
#include "Host/Os/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <thread>
#include <vector>

namespace {
// Records the clock at every message pump of a sleep.
std::vector<int64_t> g_pumpTimes;

void RecordPump()
{
    g_pumpTimes.push_back(Timing_Time());
}

class Clock : public testing::Test {
protected:
    void SetUp() override
    {
        Timing_Init();
        savedMargin = Timing_GetSleepMargin();
        g_pumpTimes.clear();
        host::SetMessagePump(RecordPump);
    }
    void TearDown() override
    {
        host::SetMessagePump(nullptr);
        Timing_SetSleepMargin(savedMargin);
    }

    int32_t savedMargin = 0;
};
} // namespace

TEST_F(Clock, SleepMarginDefaultsToTenAndCanBeSet)
{
    EXPECT_EQ(savedMargin, 10);
    Timing_SetSleepMargin(-3);
    EXPECT_EQ(Timing_GetSleepMargin(), -3);
}

TEST_F(Clock, NothingToSleepReturnsAtOnce)
{
    for (int64_t us : {int64_t(0), int64_t(-1), INT64_MIN}) {
        SCOPED_TRACE(us);
        Timing_Sleep(us, true);
        Timing_Sleep(us, false);
    }
    EXPECT_TRUE(g_pumpTimes.empty()) << "a precise sleep that returns at once never spins";
}

TEST_F(Clock, PreciseSleepWaitsAllButTheMargin)
{
    struct Case {
        int64_t d;
        int32_t margin;
        int64_t coarse;
    } cases[] = {
        {5000, 10, 0},      {5000, 2, 3000},        {5500, 2, 3000},  {999, 0, 0},  {1000, 0, 1000},
        {20000, 10, 10000}, {3000000, 10, 2990000}, {5000, -3, 5000}, {2000, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " us, margin " << c.margin);
        EXPECT_EQ(host::PreciseSleepCoarseWait(c.d, c.margin), c.coarse);
    }
}

TEST_F(Clock, TheEngineClockReadsTheEngineTimeAndSleepsWithTheEngineSleep)
{
    RunClock* clock = host::EngineClock();
    EXPECT_EQ(host::EngineClock(), clock);
    const int64_t before = Timing_Time();
    const int64_t now = clock->Now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, Timing_Time());

    Timing_SetSleepMargin(10);
    int64_t start = Timing_Time();
    clock->Sleep(5000, false);
    EXPECT_GE(Timing_Time() - start, 5000);
    EXPECT_TRUE(g_pumpTimes.empty()) << "a plain sleep only waits";
    start = Timing_Time();
    clock->Sleep(5000, true);
    EXPECT_GE(Timing_Time() - start, 5000);
    EXPECT_FALSE(g_pumpTimes.empty()) << "a precise sleep pumps messages through its margin";
}

TEST_F(Clock, PreciseSleepSpinsPumpingMessagesUntilTheEnd)
{
    Timing_SetSleepMargin(10);
    int64_t start = Timing_Time();
    Timing_Sleep(5000, true);
    int64_t elapsed = Timing_Time() - start;
    EXPECT_GE(elapsed, 5000);
    EXPECT_FALSE(g_pumpTimes.empty());

    // With margin 2 the first 3 ms are one wait (running on into the margin): the first pump comes
    // after it.
    g_pumpTimes.clear();
    Timing_SetSleepMargin(2);
    start = Timing_Time();
    Timing_Sleep(5000, true);
    elapsed = Timing_Time() - start;
    EXPECT_GE(elapsed, 5000);
    ASSERT_FALSE(g_pumpTimes.empty());
    EXPECT_GE(g_pumpTimes.front() - start, 3000);
}

TEST_F(Clock, PreciseSleepPumpsAsItsSpinStartsButNotOnEveryTurnOfIt)
{
    // Margin 10: the whole 5 ms is one wait up to the spun tail. Pumps come as the spin starts and at
    // most once a millisecond besides, however long the machine made the sleep take; a pump on every
    // turn of the spin would be hundreds.
    Timing_SetSleepMargin(10);
    for (int round = 0; round < 3; ++round) {
        g_pumpTimes.clear();
        const int64_t start = Timing_Time();
        Timing_Sleep(5000, true);
        const int64_t elapsed = Timing_Time() - start;
        EXPECT_GE(elapsed, 5000);
        ASSERT_FALSE(g_pumpTimes.empty());
        EXPECT_GE(g_pumpTimes.front() - start, 5000 - host::kLongestSpinTail) << "nothing pumps before the tail";
        EXPECT_LE(static_cast<int64_t>(g_pumpTimes.size()), 1 + elapsed / 1000 + 1);
        for (size_t i = 1; i < g_pumpTimes.size(); ++i)
            EXPECT_GE(g_pumpTimes[i], g_pumpTimes[i - 1]);
    }
}

TEST_F(Clock, PreciseSleepWaitsThroughItsMarginUpToTheSpinTail)
{
    struct Case {
        int64_t left;
        int64_t tail;
        int64_t nap;
    } cases[] = {
        {-5, 500, 0},     {0, 500, 0},       {499, 500, 0},     {500, 500, 0}, {501, 500, 1},
        {1200, 500, 700}, {9000, 500, 8500}, {10000, 50, 9950}, {100, 100, 0}, {4100, 100, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " us left, tail " << c.tail);
        EXPECT_EQ(host::PreciseSleepNap(c.left, c.tail), c.nap);
    }
}

TEST_F(Clock, TheSpinTailCoversTheWakeLatenessWithinItsBounds)
{
    struct Case {
        int64_t lateness;
        int64_t tail;
    } cases[] = {
        {0, host::kShortestSpinTail},  {20, host::kShortestSpinTail}, {60, 85}, {150, 175}, {175, 200},
        {200, host::kLongestSpinTail}, {900, host::kLongestSpinTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lateness << " us late");
        EXPECT_EQ(host::PreciseSleepSpinTail(c.lateness), c.tail);
    }
}

TEST_F(Clock, TheWakeLatenessEstimateSettlesWhereOneWakeInTenIsLater)
{
    struct Case {
        const char* machine;
        int64_t start;
        int64_t (*lateness)(int32_t wake);
        int64_t low, high; // where the estimate settles
    };
    const Case cases[] = {
        // Every wake 30 us late: the estimate comes down to it from the longest tail.
        {"quiet", host::kLongestSpinTail, [](int32_t) -> int64_t { return 30; }, 20, 40},
        // Wakes spread evenly over 0 to 198 us, in a mixed order: nine in ten within 180.
        {"spread", 0, [](int32_t wake) -> int64_t { return wake * 37 % 100 * 2; }, 165, 195},
        // One wake in twenty 400 us late, the others 30: the late ones are left to the plain wait.
        {"rare late", host::kLongestSpinTail, [](int32_t wake) -> int64_t { return wake % 20 == 0 ? 400 : 30; }, 20,
         45},
        // However late the wakes, the estimate stops at the longest tail; early ones cannot take it
        // below nothing.
        {"stalled", 0, [](int32_t) -> int64_t { return 5000; }, host::kLongestSpinTail, host::kLongestSpinTail},
        {"early", host::kLongestSpinTail, [](int32_t) -> int64_t { return -20; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        int64_t estimate = c.start;
        int64_t lowest = host::kLongestSpinTail, highest = 0;
        for (int32_t wake = 0; wake < 3000; ++wake) {
            estimate = host::NextWakeLateness(estimate, c.lateness(wake));
            if (wake >= 2000) {
                lowest = std::min(lowest, estimate);
                highest = std::max(highest, estimate);
            }
        }
        EXPECT_GE(lowest, c.low);
        EXPECT_LE(highest, c.high);
    }
}

TEST_F(Clock, PreciseSleepHandsTheProcessorBackDuringItsMargin)
{
    // A 40 ms sleep with a 30 ms margin would spin for 30 ms if it spun through its margin; it spins
    // at most its last fifth of a millisecond. The bound leaves room for what a busy machine may
    // charge the thread besides (a page fault that has to compact memory first takes milliseconds).
    Timing_SetSleepMargin(30);
    timespec before;
    timespec after;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const int64_t start = Timing_Time();
    Timing_Sleep(40000, true);
    EXPECT_GE(Timing_Time() - start, 40000);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const int64_t cpu = (after.tv_sec - before.tv_sec) * 1000000 + (after.tv_nsec - before.tv_nsec) / 1000;
    EXPECT_LT(cpu, 15000);
    EXPECT_FALSE(g_pumpTimes.empty()) << "the margin still pumps messages";
}

TEST_F(Clock, PlainSleepWaitsAtLeastTheTimeWithoutPumping)
{
    int64_t start = Timing_Time();
    Timing_Sleep(20000, false);
    EXPECT_GE(Timing_Time() - start, 20000);
    EXPECT_TRUE(g_pumpTimes.empty());
}

TEST_F(Clock, EveryWaitIsCappedAtThreeSeconds)
{
    // Both kinds side by side, so the cap costs three seconds once. A minute is asked for: without
    // the cap the wait would last it, and a busy machine never delays a wake by that much.
    host::SetMessagePump(nullptr);
    Timing_SetSleepMargin(0);
    constexpr int64_t asked = 60000000;
    int64_t plainElapsed = 0;
    std::thread plain([&] {
        int64_t start = Timing_Time();
        Timing_Sleep(asked, false);
        plainElapsed = Timing_Time() - start;
    });
    int64_t start = Timing_Time();
    Timing_Sleep(asked, true);
    int64_t preciseElapsed = Timing_Time() - start;
    plain.join();
    EXPECT_GE(plainElapsed, 3000000);
    EXPECT_LT(plainElapsed, asked);
    EXPECT_GE(preciseElapsed, 3000000);
    EXPECT_LT(preciseElapsed, asked);
}
