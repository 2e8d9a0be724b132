/*
 * Checks which clock the run uses: the plain one by default, or one installed in its place, with
 * Run_Time following that choice.
 */
#include "Files/Base/Clock.h"

#include "Platform/MonotonicTime.h"

#include <gtest/gtest.h>

namespace {
// A fixed reading that real time would not give, so 42 proves which clock answered.
class StoppedClock final : public RunClock {
public:
    int64_t Now() override { return 42; }
    void Sleep(int64_t, bool) override {}
};
} // namespace

TEST(RunClock, WithoutAnInstalledClockThePlainClockReadsTheEngineTimeAndWaits)
{
    // The clock is shared by the whole process, so the previous one is kept and put back at the
    // end.
    RunClock* installed = Run_SetClock(nullptr);
    RunClock* plain = Run_GetClock();
    ASSERT_NE(plain, nullptr);
    const int64_t before = Timing_Time();
    const int64_t now = Run_Time();
    // Run_Time is held between two direct readings, since its exact value cannot be known.
    EXPECT_GE(now, before);
    EXPECT_LE(now, Timing_Time());
    for (bool precise : {false, true}) {
        SCOPED_TRACE(precise);
        const int64_t start = Timing_Time();
        plain->Sleep(10000, precise);
        EXPECT_GE(Timing_Time() - start, 10000);
    }
    Run_SetClock(installed);
}

TEST(RunClock, AnInstalledClockIsUsedUntilTheNextOneAndNullPutsThePlainClockBack)
{
    RunClock* installed = Run_SetClock(nullptr);
    RunClock* plain = Run_GetClock();
    StoppedClock stopped;
    EXPECT_EQ(Run_SetClock(&stopped), plain);
    EXPECT_EQ(Run_GetClock(), &stopped);
    EXPECT_EQ(Run_Time(), 42);
    EXPECT_EQ(Run_SetClock(nullptr), &stopped);
    EXPECT_EQ(Run_GetClock(), plain);
    Run_SetClock(installed);
}
