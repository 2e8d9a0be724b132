/*
 * Checks the main loop's tick on a fake clock: how long it waits, what it does with idle time, the
 * order in which it calls its services, and how frame counting, delta time and game speed follow
 * from the time. The fixture replaces the global tick services with lambdas that write to a shared
 * log; a test then runs a tick and compares the log, the recorded sleeps and the global timing
 * state. Those globals are shared with the rest of the test program, so SetUp saves them and
 * TearDown puts them back.
 */
#include "support/BuiltinHarness.h"

#include "Files/Base/Clock.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/VM_Value.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Function/Function_Time.h"
#include "Files/Function/Function_TimeSource.h"
#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Host/Os/Clock.h"
#include "Platform/Mutex.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Texts = std::vector<std::string>;

// A clock that moves only when the test or a sleep moves it.
class FakeClock : public RunClock {
public:
    // Run_SetClock hands back the clock it replaces, which the destructor reinstates. As a member
    // of the fixture, the clock is in place before SetUp and stays until after TearDown.
    FakeClock() : m_previous(Run_SetClock(this)) {}
    ~FakeClock() override { Run_SetClock(m_previous); }

    int64_t Now() override
    {
        ++reads;
        return now;
    }
    void Sleep(int64_t microseconds, bool precise) override
    {
        sleeps.push_back({microseconds, precise});
        now += microseconds;
    }

    struct Slept {
        int64_t microseconds;
        bool precise;
        bool operator==(const Slept&) const = default;
    };
    int64_t now = 0;
    int32_t reads = 0;
    std::vector<Slept> sleeps;

private:
    RunClock* m_previous;
};

// Globals, because the service lambdas capture nothing and the probes' destructors also need the
// clock.
FakeClock* g_clock = nullptr;
Texts g_log;
bool g_endLoop = false;

// A pooled script object whose deletion takes the given time on the fake clock and is logged.
class PooledProbe : public KKObjectBase {
public:
    PooledProbe(int32_t kind, int64_t cost, std::vector<int32_t>* deleted, int32_t tag)
        : KKObjectBase(0, KIND_UNSET), m_cost(cost), m_deleted(deleted), m_tag(tag)
    {
        m_objectKind = kind;
    }
    ~PooledProbe() override
    {
        m_deleted->push_back(m_tag);
        g_clock->now += m_cost;
    }

private:
    int64_t m_cost;
    std::vector<int32_t>* m_deleted;
    int32_t m_tag;
};

void PoolProbes(int32_t kind, int32_t count, int64_t cost, std::vector<int32_t>* deleted, int32_t firstTag)
{
    // Pushed last first, so that the pool's head is the first tag.
    for (int32_t i = count - 1; i >= 0; --i)
        ObjectPool_Push(new PooledProbe(kind, cost, deleted, firstTag + i));
}

int32_t PoolLength(int32_t kind)
{
    int32_t n = 0;
    for (KKObjectBase* o = g_ObjectFreePools[kind]; o != nullptr; o = o->m_pNext)
        ++n;
    return n;
}

class MainLoop : public testing::Test {
protected:
    void SetUp() override
    {
        g_clock = &clock;
        // Filled by position, so this list must keep the order of Saved's members.
        m_saved = Saved{g_FrameTiming,      g_RunTickServices, g_DisplayTiming,         g_GameSpeedTimer,
                        g_RunState,         g_Headless,        g_DebugLink.framePacing, g_DebugLink.paused,
                        g_GameMajorVersion, Run_CurrentRoom,   Run_PendingRoom,         g_RunValues.drawEventEnabled};
        KKObjectBase_DrainPools();
        ClearTimeSources();
        g_FrameTiming = RunFrameTiming{};
        g_DisplayTiming = DisplayTiming{};
        g_GameSpeedTimer = GameSpeedTimer{};
        g_RunState = 1;
        g_Headless = false;
        g_DebugLink.framePacing = true;
        g_DebugLink.paused = false;
        g_GameMajorVersion = 0;
        Run_CurrentRoom = &room;
        Run_PendingRoom = -1;
        g_RunValues.drawEventEnabled = true;
        g_log.clear();
        room.m_speed = 60;
        g_endLoop = false;
        RunTickServices services;
        services.audioTick = [] { g_log.push_back("audio"); };
        services.beginFrame = [] { g_log.push_back("begin"); };
        services.frame = [] { g_log.push_back("frame"); };
        services.drawVirtualKeys = [] { g_log.push_back("keys"); };
        services.endFrame = [](bool present) { g_log.push_back(present ? "end present" : "end"); };
        services.handlePendingRoom = [] {
            g_log.push_back("room " + std::to_string(Run_PendingRoom));
            return g_endLoop;
        };
        g_RunTickServices = services;
        g_FrameProfile.initialised = false;
    }

    void TearDown() override
    {
        // The drain comes first: a probe still pooled writes to deleted and to g_clock when it
        // goes, and g_clock becomes null below.
        KKObjectBase_DrainPools();
        ClearTimeSources();
        g_FrameTiming = m_saved.timing;
        g_RunTickServices = m_saved.services;
        g_DisplayTiming = m_saved.display;
        g_GameSpeedTimer = m_saved.gameSpeed;
        g_RunState = m_saved.runState;
        g_Headless = m_saved.headless;
        g_DebugLink.framePacing = m_saved.pacing;
        g_DebugLink.paused = m_saved.paused;
        g_GameMajorVersion = m_saved.majorVersion;
        Run_CurrentRoom = m_saved.room;
        Run_PendingRoom = m_saved.pendingRoom;
        g_RunValues.drawEventEnabled = m_saved.drawEvents;
        g_clock = nullptr;
    }

    // Empties the three built-in sources, so that the pending times a test reads hold what its own
    // ticks added.
    static void ClearTimeSources()
    {
        for (int32_t id = 0; id < 3; ++id) {
            CTimeSource* source = TimeSource_BuiltIn(id);
            source->DestroyChild(source);
            source->m_pendingDelta = 0;
        }
    }

    // A tick whose previous wait ended `elapsed` microseconds ago.
    int32_t TickAfter(int64_t elapsed)
    {
        g_FrameTiming.frameStart = clock.now - elapsed;
        return Run_FrameTick();
    }

    // Sleep-based pacing, as when the device reverted vertical-sync timing.
    static void PaceBySleeping() { g_DisplayTiming.vsyncTimingReverted = true; }

    FakeClock clock;
    CRoom room;
    // Tags of the deleted probes; outlives the probes left in the pools until tear-down.
    std::vector<int32_t> deleted;

private:
    struct Saved {
        RunFrameTiming timing;
        RunTickServices services;
        DisplayTiming display;
        GameSpeedTimer gameSpeed;
        uint8_t runState;
        bool headless;
        bool pacing;
        bool paused;
        int32_t majorVersion;
        CRoom* room;
        int32_t pendingRoom;
        bool drawEvents;
    } m_saved{};
};
} // namespace

// The next frame counts from where this one was due: a frame that came late (a busy machine) shortens
// the waits after it, up to four frames or a quarter of a second behind; further behind, from now.
TEST_F(MainLoop, TheDeadlineCountsFromWhereTheFrameWasDue)
{
    PaceBySleeping();
    struct Case {
        int32_t speed;
        int64_t elapsed;
        int64_t expectedSleep; // 0: no sleep
        int32_t speedAfter;
        int64_t nextStart; // the next frame's start, from the tick's
    };
    // A frame that started 20,000 us ago at 60 a second was due at 16,666, so the next one starts
    // at 16,666 - 20,000 = -3,334 from now. At 90,000 the lag of 73,334 is more than four frames,
    // 66,664, and the next starts now. At one frame a second the quarter of a second decides:
    // 200,000 behind is made up, 2,000,000 is let go.
    const Case cases[] = {
        {60, 5000, 11666, 60, 11666},    // 16,666.67 - 5,000 in single precision, truncated
        {30, 0, 33333, 30, 33333},       //
        {60, 16666, 0, 60, 0},           // 0.67 us left: truncated to nothing
        {60, 20000, 0, 60, -3334},       // late: no wait at all, and the next frame makes it up
        {60, 60000, 0, 60, -43334},      // nearly four frames behind: still made up
        {60, 90000, 0, 60, 0},           // more than four frames behind: let go
        {0, 0, 1000000, 1, 1000000},     // the room's speed is raised to 1: a one-second frame
        {-5, 250000, 750000, 1, 750000}, //
        {1000, 0, 1000, 1000, 1000},     //
        {1, 1200000, 0, 1, -200000},     // a fifth of a second behind
        {1, 3000000, 0, 1, 0},           // far past the deadline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " after " + std::to_string(c.elapsed));
        room.m_speed = c.speed;
        clock.sleeps.clear();
        // Moves far enough that the start, now - elapsed, stays positive even in the row of
        // 3,000,000.
        clock.now += 5000000;
        const int64_t before = clock.now;
        EXPECT_EQ(TickAfter(c.elapsed), c.speedAfter);
        if (c.expectedSleep > 0)
            EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{c.expectedSleep, true}}));
        else
            EXPECT_TRUE(clock.sleeps.empty());
        EXPECT_EQ(room.m_speed, c.speedAfter);
        EXPECT_EQ(g_FrameTiming.targetFrameRate, c.speedAfter);
        EXPECT_EQ(g_FrameTiming.frameStart, before + c.nextStart) << "the next deadline counts from here";
    }
    Run_CurrentRoom = nullptr;
    clock.sleeps.clear();
    EXPECT_EQ(TickAfter(0), 60) << "without a room the loop runs at 60";
    EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{16666, true}}));
}

TEST_F(MainLoop, ThePreciseSleepLeavesTheMarginForTheSpin)
{
    // The tick asks the engine clock for precise sleeps: a coarse wait in whole milliseconds for all
    // but the margin, then a spin that pumps messages until the time is up.
    EXPECT_EQ(Timing_GetSleepMargin(), 10);
    struct Case {
        int64_t sleep;
        int32_t margin;
        int64_t coarse;
    };
    // 16,666 us less a margin of 10 ms leaves 6,666, cut to whole milliseconds: 6,000. A sleep
    // shorter than the margin, 9,000, is left to the spin altogether, and a negative margin gives
    // the whole sleep uncut.
    const Case cases[] = {{16666, 10, 6000}, {11666, 10, 1000},  {9000, 10, 0}, {16666, 0, 16000},
                          {16666, 2, 14000}, {16666, -3, 16666}, {0, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sleep) + " with margin " + std::to_string(c.margin));
        EXPECT_EQ(host::PreciseSleepCoarseWait(c.sleep, c.margin), c.coarse);
    }
    // With the fake taken out, the loop's time must fall between two readings of the engine clock.
    // The fake is put back below for the rest of the fixture.
    RunClock* fake = Run_SetClock(nullptr);
    EXPECT_EQ(fake, &clock);
    const int64_t before = Timing_Time();
    const int64_t engine = Run_Time();
    EXPECT_GE(engine, before) << "without a clock of its own the loop reads the engine clock";
    EXPECT_LE(engine, Timing_Time());
    Run_SetClock(fake);
}

TEST_F(MainLoop, VerticalSyncPacesFrameRatesNearAWholeNumberOfRefreshes)
{
    struct Case {
        float refresh;
        bool vsync;
        int32_t rate;
        int32_t swapInterval;
        int64_t sleep; // 0: none
    };
    // The ratio of refresh rate to frame rate decides. 60 / 30 = 2 becomes the swap interval and
    // needs no sleep; 60 / 45 = 1.33 is no whole number, so the tick sleeps the full 22,222 us.
    // 59.94 / 60 is near enough to 1. 120 / 24 = 5 is whole and still sleeps; the largest interval
    // used here is 4. When the tick sleeps, or the rate is far above the refresh, the interval is
    // 1 with vertical sync and 0 without.
    const Case cases[] = {
        {60, true, 30, 2, 0},  {60, true, 45, 1, 22222},  {60, true, 1000, 1, 0},    {60, false, 1000, 0, 0},
        {60, false, 60, 1, 0}, {60, false, 45, 0, 22222}, {144, true, 60, 1, 16666}, {120, true, 25, 1, 40000},
        {120, true, 30, 4, 0}, {120, true, 24, 1, 41666}, {59.94f, true, 60, 1, 0},  {60, true, 20, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.refresh) + " Hz, rate " + std::to_string(c.rate));
        g_DisplayTiming.refreshRate = c.refresh;
        g_DisplayTiming.vsync = c.vsync;
        // No row expects 9, so a match shows that the tick wrote the interval. In the sleep-based
        // rounds below, 9 has to survive.
        g_DisplayTiming.swapInterval = 9;
        room.m_speed = c.rate;
        clock.sleeps.clear();
        TickAfter(0);
        EXPECT_EQ(g_DisplayTiming.swapInterval, c.swapInterval);
        if (c.sleep > 0)
            EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{c.sleep, true}}));
        else
            EXPECT_TRUE(clock.sleeps.empty());
    }

    // The sleep timing method and reverted vertical-sync timing leave the interval alone and sleep.
    for (bool method : {true, false}) {
        SCOPED_TRACE(method ? "sleep timing method" : "vertical-sync timing reverted");
        g_DisplayTiming = DisplayTiming{};
        g_DisplayTiming.sleepTimingMethod = method;
        g_DisplayTiming.vsyncTimingReverted = !method;
        g_DisplayTiming.swapInterval = 9;
        room.m_speed = 30;
        clock.sleeps.clear();
        TickAfter(0);
        EXPECT_EQ(g_DisplayTiming.swapInterval, 9);
        EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{33333, true}}));
    }
}

TEST_F(MainLoop, WithoutPacingTheTickNeitherWaitsNorDeletes)
{
    // The four probes stay pooled and are deleted in TearDown. With pacing off, the wait and the
    // deletions are both skipped, yet the tick still counts as completed.
    PoolProbes(0, 4, 10, &deleted, 0);
    g_DebugLink.framePacing = false;
    g_DisplayTiming.swapInterval = 9;
    room.m_speed = 30;
    TickAfter(0);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(g_DisplayTiming.swapInterval, 9);
    EXPECT_EQ(g_FrameTiming.completedTicks, 1u);
}

TEST_F(MainLoop, IdleTimeDeletesPooledObjectsAndReadsTheClockEveryEightDeletions)
{
    PaceBySleeping();
    struct Pool {
        int32_t kind;
        int32_t count;
    };
    struct Case {
        const char* label;
        int32_t speed;
        int64_t elapsed;
        std::vector<Pool> pools;
        int32_t deleted;             // probes deleted, each taking 100 us
        std::vector<int32_t> remain; // what stays in each pool
        int64_t sleep;
    };
    // Deletions are paid from the idle time: in the third row 5 + 8 = 13 of them cost 1,300 us,
    // past the 1,000 there were. The late row deletes nothing, although GC_DrainFreePools called
    // directly with a budget of 0 deletes eight.
    const Case cases[] = {
        // 16,666 us of idle time: all 25 go (2,500 us), then the rest is slept.
        {"enough time", 60, 0, {{0, 20}, {4, 5}}, 25, {0, 0}, 14166},
        // 1,000 us: the clock says 800 after 8 (go on), 1,600 after 16 (stop).
        {"budget runs out", 1000, 0, {{0, 20}}, 16, {4}, 0},
        // The count starts again in each pool: 5 in the first, then 8 more before the clock read.
        {"count per pool", 1000, 0, {{0, 5}, {2, 20}}, 13, {0, 12}, 0},
        {"late tick", 60, 30000, {{0, 20}}, 0, {20}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KKObjectBase_DrainPools();
        deleted.clear();
        int32_t tag = 0;
        for (const Pool& pool : c.pools) {
            PoolProbes(pool.kind, pool.count, 100, &deleted, tag);
            // Tags run on across the pools, so the expected order of deletion is simply 0, 1, 2
            // and so on.
            tag += pool.count;
        }
        room.m_speed = c.speed;
        clock.sleeps.clear();
        TickAfter(c.elapsed);
        ASSERT_EQ(deleted.size(), size_t(c.deleted));
        for (int32_t i = 0; i < c.deleted; ++i)
            EXPECT_EQ(deleted[size_t(i)], i) << "pools are walked in kind order from their heads";
        for (size_t p = 0; p < c.pools.size(); ++p)
            EXPECT_EQ(PoolLength(c.pools[p].kind), c.remain[p]);
        if (c.sleep > 0)
            EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{c.sleep, true}}));
        else
            EXPECT_TRUE(clock.sleeps.empty());
        for (const Pool& pool : c.pools) {
            KKObjectBase* head = g_ObjectFreePools[pool.kind];
            if (head != nullptr) {
                EXPECT_EQ(head->m_pPrev, nullptr) << "the new head has no back link";
            }
        }
    }
    KKObjectBase_DrainPools();
}

TEST_F(MainLoop, DrainingAnswersWhatIsLeftOfTheBudget)
{
    PoolProbes(0, 10, 100, &deleted, 0);
    clock.reads = 0;
    EXPECT_EQ(GC_DrainFreePools(5000), 4000);
    EXPECT_EQ(deleted.size(), 10u);
    EXPECT_EQ(clock.reads, 3) << "the start, after the 8th deletion, and the end";

    PoolProbes(0, 30, 100, &deleted, 10);
    // The clock is first read after eight deletions, at 800 us, past the budget of 700. The answer
    // is 0 and not -100, and 30 - 8 = 22 probes stay.
    EXPECT_EQ(GC_DrainFreePools(700), 0);
    EXPECT_EQ(deleted.size(), 18u);
    EXPECT_EQ(PoolLength(0), 22);
    EXPECT_EQ(GC_DrainFreePools(0), 0);
    EXPECT_EQ(deleted.size(), 26u) << "a budget of 0 still deletes up to the first clock read";
}

// The frame starts a second thread that asks for the buffer lock while the tick holds it and then
// notes the phase it finds. Phase 1 is set by the frame before the thread starts, phase 2 by the
// pending-room handler, so the thread is sure to read 2 only if the tick keeps the lock until
// after that handler.
TEST_F(MainLoop, TheFrameRunsInOrderUnderTheBufferLock)
{
    PaceBySleeping();
    room.m_speed = 50;
    std::atomic<int32_t> phase{0};
    std::atomic<int32_t> phaseWhenLocked{-1};
    std::thread contender;
    // The lambdas capture nothing, so they reach the test's locals through static pointers.
    static std::atomic<int32_t>* s_phase = nullptr;
    static std::thread* s_contender = nullptr;
    static std::atomic<int32_t>* s_seen = nullptr;
    s_phase = &phase;
    s_contender = &contender;
    s_seen = &phaseWhenLocked;
    g_RunTickServices.frame = [] {
        g_log.push_back("frame");
        g_clock->now += 4000;
        s_phase->store(1);
        *s_contender = std::thread([] {
            g_pBufferMutex->Lock();
            s_seen->store(s_phase->load());
            g_pBufferMutex->Unlock();
        });
    };
    g_RunTickServices.handlePendingRoom = [] {
        g_log.push_back("room " + std::to_string(Run_PendingRoom));
        s_phase->store(2);
        return false;
    };
    EXPECT_EQ(TickAfter(0), 50);
    contender.join();
    EXPECT_EQ(phaseWhenLocked.load(), 2) << "another thread gets the lock only after the frame";
    EXPECT_EQ(g_log, (Texts{"audio", "begin", "frame", "keys", "end present", "room -1"}));
    // The wait before the frame is a profile marker, opened and closed around it.
    ASSERT_EQ(g_FrameProfile.count, 2);
    EXPECT_STREQ(g_FrameProfile.markers[1].name, "TimingWait");
    EXPECT_EQ(g_FrameProfile.markers[1].colour, 4286595136u);
    EXPECT_EQ(g_FrameProfile.depth, 1) << "only the frame's \"Total\" stays open";
    EXPECT_EQ(g_FrameTiming.completedTicks, 1u);
    EXPECT_EQ(g_FPSReal, 250.0) << "1,000,000 over the 4,000 us the frame's work took";
}

TEST_F(MainLoop, PresentingAndTheEndOfTheLoopFollowThePendingRoom)
{
    g_DebugLink.framePacing = false;
    struct Case {
        const char* label;
        int32_t pendingFromFrame;
        bool drawEvents;
        bool endLoop;
        Texts log;
        int32_t result;
        uint64_t ticks;
    };
    // A frame is presented when draw events are on and no room is waiting: room 3 and switched-off
    // events both give "end", while the negative -100 still presents. The tick that ends the loop
    // is not counted as completed.
    const Case cases[] = {
        {"a room change", 3, true, false, {"end", "room 3"}, 60, 1},
        {"draw events off", -1, false, false, {"end", "room -1"}, 60, 1},
        {"the game ends", -100, true, true, {"end present", "room -100"}, 60, 0},
    };
    static int32_t s_pending = -1;
    // The pending room is set from inside the frame, so the tick has to look at it after the frame
    // has run and not before.
    g_RunTickServices.frame = [] { Run_PendingRoom = s_pending; };
    g_RunTickServices.audioTick = nullptr;
    g_RunTickServices.beginFrame = nullptr;
    g_RunTickServices.drawVirtualKeys = nullptr;
    room.m_speed = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        s_pending = c.pendingFromFrame;
        Run_PendingRoom = -1;
        g_RunValues.drawEventEnabled = c.drawEvents;
        g_endLoop = c.endLoop;
        g_log.clear();
        g_FrameTiming.completedTicks = 0;
        EXPECT_EQ(TickAfter(0), c.endLoop ? 60 : 30);
        EXPECT_EQ(g_log, c.log);
        EXPECT_EQ(g_FrameTiming.completedTicks, c.ticks);
    }
}

TEST_F(MainLoop, WhileTheDebuggerHoldsTheGameOnlyTheAudioTickAndTheLinkRun)
{
    // The frame, the drawing and the room handling are skipped, but the tick counts as completed
    // and returns the room's rate as usual.
    g_DebugLink.paused = true;
    g_DebugLink.framePacing = false;
    EXPECT_EQ(TickAfter(0), 60);
    EXPECT_EQ(g_log, Texts{"audio"});
    EXPECT_EQ(g_FrameTiming.completedTicks, 1u);
}

TEST_F(MainLoop, AWindowChangeAppliesTheRectangleThenResetsTheDevice)
{
    g_DebugLink.framePacing = false;
    g_RunTickServices = RunTickServices{};
    g_RunTickServices.applyWindowRect = [] { g_log.push_back("rect"); };
    g_RunTickServices.resetDevice = [] { g_log.push_back("reset"); };
    g_DisplayTiming.windowChangeCountdown = 3;
    // The countdown goes from 3 to 2 and from 2 to 1 with the rectangle applied, then from 1 to 0
    // with the device reset. At 0 the fourth tick does neither.
    const int32_t expected[] = {2, 1, 0, 0};
    for (int32_t countdown : expected) {
        Run_FrameTick();
        EXPECT_EQ(g_DisplayTiming.windowChangeCountdown, countdown);
    }
    EXPECT_EQ(g_log, (Texts{"rect", "rect", "reset"}));
}

TEST_F(MainLoop, FpsChangesOnlyWhenTheClockCrossesAWholeSecond)
{
    g_DebugLink.framePacing = false;
    Run_ResetFrameTiming();
    struct Case {
        int64_t time;
        int32_t fps;
        int32_t framesThisSecond;
    };
    // The frame that crosses into a new second publishes the count of the frames before it and is
    // itself the first of the new count: at 1,100,000 the rate becomes 3 and the count 1. At
    // 1,999,999 the second is still the same. The jump from 2,000,000 to 4,500,000 gives 1, the
    // frames counted and not an average over the gap.
    const Case cases[] = {{100000, 0, 1},  {500000, 0, 2},  {900000, 0, 3},  {1100000, 3, 1},
                          {1500000, 3, 2}, {1999999, 3, 3}, {2000000, 3, 1}, {4500000, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        clock.now = c.time;
        Run_FrameTick();
        EXPECT_EQ(g_FPS, c.fps);
        EXPECT_EQ(g_FrameTiming.framesThisSecond, c.framesThisSecond);
    }
}

TEST_F(MainLoop, ARunStateOfZeroEndsTheTickBeforeTheFrame)
{
    g_DebugLink.framePacing = false;
    g_RunState = 0;
    // The time sources take their time before the run state is tested, so the 40,000 us since 0
    // are pending even though no service ran, not even the audio.
    clock.now = 40000;
    EXPECT_EQ(Run_FrameTick(), 60);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_FrameTiming.completedTicks, 0u);
    EXPECT_EQ(TimeSource_BuiltIn(0)->m_pendingDelta, 40000) << "the clocks still advanced";
}

TEST_F(MainLoop, TheFirstTickHandsTheRealTimeSourcesTheWholeStartUp)
{
    int32_t logId = -1;
    // The function table is shared by the whole test program, so the built-ins and the test
    // function are added only if they are not there yet. The later Find overwrites logId, which
    // ends as the index of the test function.
    if (!Function_Find("time_source_create", &logId))
        TimeSource_RegisterFunctions();
    static int32_t s_fired = 0;
    s_fired = 0;
    if (!Function_Find("loop_test_fired", &logId)) {
        Function_Add(
            "loop_test_fired", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { ++s_fired; }, 0);
        Function_Find("loop_test_fired", &logId);
    }
    KKObjectBase* savedGlobal = g_pGlobalObject;
    g_pGlobalObject = KKObjectBase::Alloc(0, KIND_UNSET, OBJECT_KIND_STRUCT);

    // Made during start-up (a Create event of the first room) with a period shorter than start-up.
    const auto id = static_cast<int32_t>(CallBuiltin("time_source_create", {0, 0.25, 0, logId}).Number());
    CallBuiltin("time_source_start", {id});
    const auto later = static_cast<int32_t>(CallBuiltin("call_later", {0.25, 0, logId}).Number());
    // Ids 0 to 2 are the built-in sources, so one made by a script starts at 3.
    ASSERT_GE(later, 3);
    g_DebugLink.framePacing = false;
    // Ten times the period of 0.25 seconds. The tick passes all 2,500,000 us on to sources 0 and 2
    // without cutting them to a frame's length.
    clock.now = 2500000;
    Run_FrameTick();
    EXPECT_EQ(TimeSource_BuiltIn(0)->m_pendingDelta, 2500000);
    EXPECT_EQ(TimeSource_BuiltIn(2)->m_pendingDelta, 2500000);
    EXPECT_EQ(TimeSource_BuiltIn(1)->m_pendingDelta, 0) << "the stateful built-in waits for the step";
    g_DeltaTime = 16000;
    // The update spends the pending time. Each of the two sources fires once, although ten periods
    // have gone by.
    Run_TimeSourceUpdate();
    EXPECT_EQ(s_fired, 2) << "both fire in the first step";

    clock.now += 16000;
    // The next tick hands over its own 16,000 us alone, so nothing of the start-up is counted
    // twice.
    Run_FrameTick();
    EXPECT_EQ(TimeSource_BuiltIn(0)->m_pendingDelta, 16000);

    KKObjectBase::FreeObject(g_pGlobalObject, false);
    g_pGlobalObject = savedGlobal;
}

TEST_F(MainLoop, DeltaTimeIsTheTimeBetweenFrameStarts)
{
    // The first call gives the starting point; the deltas are 17,000 - 1,000 and 50,000 - 17,000.
    clock.now = 1000;
    Run_UpdateDeltaTime();
    clock.now = 17000;
    Run_UpdateDeltaTime();
    EXPECT_EQ(g_DeltaTime, 16000);
    clock.now = 50000;
    Run_UpdateDeltaTime();
    EXPECT_EQ(g_DeltaTime, 33000);
}

TEST_F(MainLoop, GameSpeedTimerKeepsItsRateOrMeasuresTheFrames)
{
    EXPECT_EQ(GameSpeedTimer::GetFPS(), 30.0) << "unset and no delta yet";
    clock.now = 100000;
    GameSpeedTimer::SetFPS(50);
    EXPECT_EQ(g_GameSpeedTimer.lastTick, 100000);
    // Two advances at 50 a second add 2 x 20,000 to the last tick of 100,000. The clock at 100,007
    // plays no part, so its jitter does not build up.
    clock.now = 100007;
    GameSpeedTimer::Advance();
    GameSpeedTimer::Advance();
    EXPECT_EQ(g_GameSpeedTimer.lastTick, 140000) << "exactly one period per advance, whatever the clock says";
    EXPECT_EQ(g_GameSpeedTimer.lastDelta, 20000);
    EXPECT_EQ(g_GameSpeedTimer.total, 40000);
    g_GameSpeedTimer.paused = 1;
    GameSpeedTimer::Advance();
    EXPECT_EQ(g_GameSpeedTimer.total, 40000);
    EXPECT_EQ(GameSpeedTimer::GetFPS(), 50.0);

    clock.now = 300000;
    GameSpeedTimer::Reset();
    EXPECT_EQ(g_GameSpeedTimer.framesPerSecond, 50.0);
    EXPECT_EQ(g_GameSpeedTimer.lastTick, 300000);
    EXPECT_EQ(g_GameSpeedTimer.total, 0);
    EXPECT_EQ(g_GameSpeedTimer.paused, 0);

    // A rate of 0 switches to measuring. The first advance sets the last tick, and the second,
    // 25,000 us later, gives the delta.
    GameSpeedTimer::SetFPS(0);
    EXPECT_EQ(g_GameSpeedTimer.lastTick, 0);
    clock.now = 400000;
    GameSpeedTimer::Advance();
    clock.now = 425000;
    GameSpeedTimer::Advance();
    EXPECT_EQ(g_GameSpeedTimer.lastDelta, 25000);
    EXPECT_EQ(GameSpeedTimer::GetFPS(), 40.0) << "1,000,000 / the last delta";

    struct Case {
        double rate;
        int32_t whole;
    };
    // The fraction is dropped, negative rates and NaN give 0, and a rate too large for the type is
    // held at INT32_MAX instead of overflowing.
    const Case cases[] = {{59.94, 59}, {0.5, 0}, {-3, 0}, {std::nan(""), 0}, {1e12, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(GameSpeed_WholeRate(c.rate), c.whole);
    }
    GameSpeedTimer::SetFPS(1e-300);
    GameSpeedTimer::Advance();
    EXPECT_GT(g_GameSpeedTimer.lastDelta, 0) << "a vanishing rate gives a long period, not an overflow";
}

TEST_F(MainLoop, InGameSpeedModeTheTimerGivesTheRate)
{
    PaceBySleeping();
    // With this major version the tick takes its rate from the timer. At 50 a second a frame is
    // 20,000 us; with 4,000 gone, 16,000 are slept.
    g_GameMajorVersion = 2;
    room.m_speed = 15;
    clock.now = 1000000;
    GameSpeedTimer::SetFPS(50);
    EXPECT_EQ(TickAfter(4000), 50);
    EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{16000, true}}));
    EXPECT_EQ(g_FrameTiming.targetFrameRate, 50);

    // Without a rate there is no wait, and the rate is measured from the frames.
    GameSpeedTimer::SetFPS(0);
    clock.sleeps.clear();
    // Two ticks are needed to measure: 2,020,000 - 2,000,000 = 20,000 us, or 50 a second.
    clock.now = 2000000;
    TickAfter(0);
    clock.now = 2020000;
    EXPECT_EQ(TickAfter(0), 50);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(room.m_speed, 15) << "the room's speed is not read";

    // Below one frame a second the period is cut to the one-second limit of a wait.
    GameSpeedTimer::SetFPS(0.5);
    clock.sleeps.clear();
    // The whole part of 0.5 is 0, which is what the tick returns, while the wait comes from the
    // real period of 2,000,000 us, cut to 1,000,000.
    EXPECT_EQ(TickAfter(0), 0);
    EXPECT_EQ(clock.sleeps, (std::vector<FakeClock::Slept>{{1000000, true}}));
}

TEST_F(MainLoop, IterationsRunWhileTheRunStateIsOne)
{
    g_DebugLink.framePacing = false;
    g_RunTickServices = RunTickServices{};
    g_RunTickServices.copyPointerInput = [] { g_log.push_back("input"); };
    g_RunTickServices.frame = [] { g_log.push_back("frame"); };
    // The quit comes from the message step of the third iteration, at 3 x 3 = 9 log entries, and
    // the loop ends before a fourth input.
    g_RunTickServices.processMessages = [] {
        g_log.push_back("messages");
        if (g_log.size() >= 9)
            g_RunState = 0; // a quit message
    };
    Run_MainLoop();
    EXPECT_EQ(g_log, (Texts{"input", "frame", "messages", "input", "frame", "messages", "input", "frame", "messages"}));
    EXPECT_EQ(g_FrameTiming.completedTicks, 3u);

    g_log.clear();
    g_RunState = 1;
    g_Headless = true;
    Run_MainLoop();
    EXPECT_TRUE(g_log.empty()) << "a headless runner runs no iteration";
}

TEST_F(MainLoop, OtherExceptionsLeaveTheTickAndTheLockBehind)
{
    g_DebugLink.framePacing = false;
    g_RunTickServices.frame = [] { throw std::runtime_error("not a script exception"); };
    EXPECT_THROW(Run_FrameTick(), std::runtime_error);
    std::atomic<bool> locked{false};
    // Another thread tries the lock, since a mutex that its owner may take twice would hide a leak
    // from this thread. If the exception left it locked, the join would hang rather than fail.
    std::thread other([&locked] {
        g_pBufferMutex->Lock();
        locked = true;
        g_pBufferMutex->Unlock();
    });
    other.join();
    EXPECT_TRUE(locked.load());
}

TEST_F(MainLoop, AScriptExceptionFromTheFrameEndsInTheUnhandledExceptionPath)
{
    // The threadsafe style starts the test program anew for the child instead of only forking it,
    // which matters because other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_DebugLink.framePacing = false;
    g_RunTickServices.frame = [] {
        RValue thrown = VM_MakeValue(KIND_UNDEFINED);
        KKSetString(&thrown, "thrown from the frame");
        KKZVLException exception(&thrown);
        RValue_Free(&thrown);
        throw exception;
    };
    // Unlike the runtime_error above, a script exception does not reach the caller: the tick has
    // to end the child process with code 1 and print the thrown text.
    EXPECT_EXIT(
        {
            // The report goes to the output console; the check reads the error stream.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            g_Headless = true;
            Run_FrameTick();
        },
        testing::ExitedWithCode(1), "thrown from the frame");
}
