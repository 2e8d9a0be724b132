// The pacing step before a present, on a clock moved by hand: no wait without vertical sync or
// for a late frame, nothing on the frame before a display reset, and for an early frame a sleep
// to 1.5 ms before the deadline followed by the fallback to sleep timing (no output here can be
// waited on). The timing debt carries each frame's error, bounded by one refresh period.

#include "Files/Base/Clock.h"
#include "Files/Graphics_API/Graphics_RunnerHooks.h"
#include "Files/Graphics_API/WinMetro/Graphics_PacingM.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Runner/Runner_GraphicsHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kFallbackLine =
    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";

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

} // namespace
