// The pacing step before a present, on a clock moved by hand: no wait without vertical sync or
// for a late frame, nothing on the frame before a display reset, and for an early frame a sleep
// to 1.5 ms before the deadline followed by the wait for the screen's vertical blank, or the
// fallback to sleep timing (said once) where no screen can be waited on. The waits are counted in
// a ring; ten long ones among the last 59 fall back too. The timing debt carries each frame's
// error, bounded by one refresh period.

#include "Files/Base/Clock.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/WinMetro/Graphics_PacingM.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Runner/Runner_GraphicsHooks.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "support/RecordingDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kFallbackLine =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";
constexpr const char* kOutOfBoundsLine = "Vsync wait times out of bounds - reverting to sleep based timing\n";

class HandClock : public RunClock {
public:
    HandClock() : m_previous(Run_SetClock(this)) {}
    ~HandClock() override { Run_SetClock(m_previous); }
    int64_t Now() override { return now; }
    void Sleep(int64_t microseconds, bool precise) override
    {
        sleeps.push_back(microseconds);
        EXPECT_TRUE(precise);
        now += microseconds;
    }

    int64_t now = 1000000;
    std::vector<int64_t> sleeps;

private:
    RunClock* m_previous;
};

class Pacing : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedTiming = g_DisplayTiming;
        m_savedRate = g_FrameTiming.targetFrameRate;
        m_savedHooks = g_GraphicsRunnerHooks;
        Runner_InstallGraphicsHooks();
        g_DisplayTiming = DisplayTiming{};
        g_FrameTiming.targetFrameRate = 50;   // 20,000 us a frame
        g_DisplayTiming.refreshRate = 100.0f; // 10,000 us a refresh
        GR_Display_ResetPacing();
    }
    void TearDown() override
    {
        g_DisplayTiming = m_savedTiming;
        g_FrameTiming.targetFrameRate = m_savedRate;
        g_GraphicsRunnerHooks = m_savedHooks;
        GR_Display_ResetPacing();
    }

    // One pacing step with what it printed.
    bool Step(std::string* printed = nullptr)
    {
        testing::internal::CaptureStdout();
        const bool result = GR_Display_WaitForVBlank();
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed != nullptr)
            *printed = out;
        return result;
    }

    HandClock m_clock;
    DisplayTiming m_savedTiming;
    int32_t m_savedRate = 60;
    GraphicsRunnerHooks m_savedHooks;
};

TEST_F(Pacing, WithoutVerticalSyncTheStepReturnsAtOnceAndTheFirstLeavesTheDebtAtZero)
{
    g_DisplayTiming.swapInterval = 0;
    std::string printed;
    EXPECT_TRUE(Step(&printed));
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(m_clock.sleeps.empty());
    EXPECT_EQ(g_VBlankPacing.timingDebt, 0);
    EXPECT_EQ(g_VBlankPacing.lastPresentTime, m_clock.now);
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingReverted);
}

TEST_F(Pacing, AnEarlyFrameSleepsTo1500BeforeTheDeadlineThenFallsBackToSleepTiming)
{
    g_DisplayTiming.swapInterval = 0;
    Step(); // the first present: last present time = now
    m_clock.now += 4000;
    g_DisplayTiming.swapInterval = 1;
    std::string printed;
    EXPECT_FALSE(Step(&printed));
    // budget = 20,000 - 1,500 - 4,000 + debt; the debt after the first step was 0.
    ASSERT_EQ(m_clock.sleeps.size(), 1u);
    EXPECT_EQ(m_clock.sleeps[0], 14500);
    EXPECT_EQ(printed, kFallbackLine);
    EXPECT_TRUE(g_DisplayTiming.vsyncTimingReverted);
}

TEST_F(Pacing, WithoutTheRunnersHooksAFrameIsPacedAt60PerSecond)
{
    g_GraphicsRunnerHooks = GraphicsRunnerHooks{}; // the game's own rate (50) is not seen
    g_DisplayTiming.swapInterval = 0;
    Step();
    m_clock.now += 4000;
    g_DisplayTiming.swapInterval = 1;
    EXPECT_FALSE(Step());
    // budget = 16,666 - 1,500 - 4,000, slept whole: no pool drain takes any of it.
    ASSERT_EQ(m_clock.sleeps.size(), 1u);
    EXPECT_EQ(m_clock.sleeps[0], 11166);
}

TEST_F(Pacing, AScreenWithoutAWaitIsSaidOnceThoughEachResetTriesAgain)
{
    g_DisplayTiming.swapInterval = 0;
    Step();
    g_DisplayTiming.swapInterval = 1;
    for (int32_t reset = 0; reset < 3; ++reset) {
        SCOPED_TRACE(reset);
        m_clock.now += 1000;
        std::string printed;
        EXPECT_FALSE(Step(&printed));
        EXPECT_EQ(printed, reset == 0 ? kFallbackLine : "");
        EXPECT_TRUE(g_DisplayTiming.vsyncTimingReverted);
        g_DisplayTiming.vsyncTimingReverted = false; // as a display reset does
    }
}

TEST_F(Pacing, ALateFrameIsNotHeldBack)
{
    g_DisplayTiming.swapInterval = 0;
    Step();
    g_DisplayTiming.swapInterval = 1;
    m_clock.now += 20000; // elapsed - debt reaches the frame time
    std::string printed;
    EXPECT_TRUE(Step(&printed));
    EXPECT_TRUE(m_clock.sleeps.empty());
    EXPECT_EQ(printed, "");
}

TEST_F(Pacing, TheFrameBeforeAResetNeitherSleepsNorWaits)
{
    g_DisplayTiming.swapInterval = 1;
    g_DisplayTiming.windowChangeCountdown = 1;
    std::string printed;
    EXPECT_FALSE(Step(&printed));
    EXPECT_TRUE(m_clock.sleeps.empty());
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingReverted);
}

TEST_F(Pacing, TheDebtCarriesEachFramesErrorBoundedByOneRefreshPeriod)
{
    g_DisplayTiming.swapInterval = 0;
    Step();
    struct Case {
        int64_t frameTook;
        int64_t expectedDebt;
    };
    // debt = previous + debt - now + 20,000, clamped to +-10,000.
    const Case cases[] = {
        {15000, 5000},   // 5 ms early
        {28000, -3000},  // 8 ms late, less the 5 ms in hand
        {5000, 10000},   // 15 ms early would be 12 ms: bounded
        {60000, -10000}, // far too late: bounded
    };
    for (const Case& c : cases) {
        m_clock.now += c.frameTook;
        Step();
        EXPECT_EQ(g_VBlankPacing.timingDebt, c.expectedDebt) << "after a frame of " << c.frameTook;
    }
}

TEST_F(Pacing, PresentIntervalsFollowTheVerticalSyncFlagUnderSleepTimingElseTheSyncInterval)
{
    struct Case {
        bool sleepTiming, reverted, vsync;
        int32_t swapInterval;
        uint32_t expectedInterval;
        size_t expectedSleeps;
    };
    // Under sleep timing nothing is waited for; otherwise the first step of an early frame sleeps.
    const Case cases[] = {
        {true, false, true, 0, 1, 0},
        {false, true, false, 3, 0, 0},
        {false, false, true, 0, 0, 0},
        {false, false, false, 2, 1, 1},
    };
    for (const Case& c : cases) {
        g_DisplayTiming.sleepTimingMethod = c.sleepTiming;
        g_DisplayTiming.vsyncTimingReverted = c.reverted;
        g_DisplayTiming.vsync = c.vsync;
        g_DisplayTiming.swapInterval = c.swapInterval;
        GR_Display_ResetPacing();
        testing::internal::CaptureStdout();
        EXPECT_EQ(GR_Display_PaceForPresent(), c.expectedInterval);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(m_clock.sleeps.size(), c.expectedSleeps);
        m_clock.sleeps.clear();
    }
}

// A screen whose vertical-blank waits take the times a test chooses, on the hand clock.
class ScriptedScreen final : public host::GpuOutput {
public:
    explicit ScriptedScreen(HandClock& clock) : m_clock(clock) {}
    bool WaitForVBlank() override
    {
        m_clock.now += nextWait;
        ++waits;
        return true;
    }

    int64_t nextWait = 0;
    int32_t waits = 0;

private:
    HandClock& m_clock;
};

// The pacing on a device whose screen can be waited on.
class PacingOnAScreen : public Pacing {
protected:
    void SetUp() override
    {
        Pacing::SetUp();
        m_device.output = &m_screen;
        GR_D3D_StartOnDevice(&m_device);
        g_DisplayTiming.swapInterval = 0;
        Step(); // the first present: last present time = now
        g_DisplayTiming.swapInterval = 1;
    }
    void TearDown() override
    {
        GR_D3D_StopDevice();
        Pacing::TearDown();
    }

    // An early frame's pacing step whose wait takes the given time; what it printed.
    std::string EarlyFrame(int64_t wait)
    {
        m_clock.now += 1000;
        m_screen.nextWait = wait;
        std::string printed;
        EXPECT_FALSE(Step(&printed));
        return printed;
    }

    ScriptedScreen m_screen{m_clock};
    host::RecordingDevice m_device{64, 64};
};

// The refresh period is 10,000 us: a wait is long above 11,000.
constexpr int64_t kLongWait = 11001;
constexpr int64_t kShortWait = 11000;

TEST_F(PacingOnAScreen, AnEarlyFrameSleepsThenWaitsForTheVerticalBlankAndCountsTheWait)
{
    EXPECT_EQ(EarlyFrame(4000), "");
    // budget = 20,000 - 1,500 - 1,000 elapsed + a debt of 0
    ASSERT_EQ(m_clock.sleeps.size(), 1u);
    EXPECT_EQ(m_clock.sleeps[0], 17500);
    EXPECT_EQ(m_screen.waits, 1);
    EXPECT_EQ(g_VBlankPacing.waits[0], 4000);
    EXPECT_EQ(g_VBlankPacing.writeIndex, 1);
    EXPECT_EQ(g_VBlankPacing.longWaitCount, 0);
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingReverted);
}

TEST_F(PacingOnAScreen, NineLongWaitsKeepVerticalBlankTimingTheTenthFallsBack)
{
    EXPECT_EQ(EarlyFrame(kShortWait), "") << "a wait of 1.1 refresh periods is not long";
    for (int32_t i = 1; i <= 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(EarlyFrame(kLongWait), "");
        EXPECT_EQ(g_VBlankPacing.longWaitCount, i);
        EXPECT_FALSE(g_DisplayTiming.vsyncTimingReverted);
    }
    EXPECT_EQ(EarlyFrame(kLongWait), kOutOfBoundsLine);
    EXPECT_TRUE(g_DisplayTiming.vsyncTimingReverted);
    // The statistics start afresh for the next try.
    EXPECT_EQ(g_VBlankPacing.longWaitCount, 0);
    EXPECT_EQ(g_VBlankPacing.writeIndex, 0);
    EXPECT_EQ(g_VBlankPacing.oldestIndex, 0);
    EXPECT_EQ(m_screen.waits, 11);
}

TEST_F(PacingOnAScreen, ARingThatWrapsDropsTheOldestLongWaitFromTheCount)
{
    // 59 waits fill the ring, the first of them long.
    EarlyFrame(kLongWait);
    for (int32_t i = 0; i < 58; ++i)
        EarlyFrame(4000);
    EXPECT_EQ(g_VBlankPacing.longWaitCount, 1);
    EXPECT_EQ(g_VBlankPacing.writeIndex, 59);
    // The 60th pushes out the first: the count stays at one long wait.
    EarlyFrame(kLongWait);
    EXPECT_EQ(g_VBlankPacing.longWaitCount, 1);
    EXPECT_EQ(g_VBlankPacing.oldestIndex, 1);
    EXPECT_EQ(g_VBlankPacing.writeIndex, 0);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(EarlyFrame(kLongWait), "");
    EXPECT_EQ(g_VBlankPacing.longWaitCount, 9);
    EXPECT_FALSE(g_DisplayTiming.vsyncTimingReverted) << "ten long waits, but the first is no longer counted";
    EXPECT_EQ(EarlyFrame(kLongWait), kOutOfBoundsLine);
    EXPECT_TRUE(g_DisplayTiming.vsyncTimingReverted);
}

} // namespace
