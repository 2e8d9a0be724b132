/*
 * Compares the timing functions with CLOCK_MONOTONIC read directly, and checks that neither wait,
 * one given a duration and one a deadline, returns early.
 */
#include "Platform/MonotonicTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {
int64_t SystemMonotonicMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}
} // namespace

TEST(MonotonicTime, CountsMicrosecondsOfTheSystemClockFromInit)
{
    Timing_Init();
    EXPECT_GT(Timing_StartValue(), 0);
    const int64_t before = SystemMonotonicMicros();
    const int64_t time = Timing_Time();
    const int64_t after = SystemMonotonicMicros();
    EXPECT_GE(time, 0);
    // Start value plus elapsed time must be an absolute reading of the same clock, so it has to
    // fall between the two direct readings taken around the call.
    EXPECT_GE(Timing_StartValue() + time, before);
    EXPECT_LE(Timing_StartValue() + time, after);
    int64_t previous = time;
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = Timing_Time();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

TEST(MonotonicTime, WaitsLastAtLeastTheirTime)
{
    int64_t start = Timing_Time();
    Timing_Wait(20000);
    EXPECT_GE(Timing_Time() - start, 20000);

    start = Timing_Time();
    Timing_WaitUntil(start + 15000);
    EXPECT_GE(Timing_Time(), start + 15000);
}
