#include "Files/Run/Run_Main.h"

#include "Files/Base/Clock.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_ObjectPool.h"
#include "Files/Code/Code_Scratch.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Function_TimeSource.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Zorvane_CommandLine.h"

#include <algorithm>
#include <cmath>

RunFrameTiming g_FrameTiming;
RunTickServices g_RunTickServices;

namespace {
// The tick deletes this many pooled objects between two looks at the clock.
constexpr int32_t kDeletionsPerClockRead = 8;
constexpr int64_t kLongestWait = 1000000;
constexpr uint32_t kTimingWaitColour = 0xFF804040u;
// How far behind its schedule the game may fall and still catch up: a few frames, at most a quarter
// of a second.
constexpr int64_t kCatchUpFrames = 4;
constexpr int64_t kLongestCatchUp = 250000;

int64_t g_previousFrameTime = 0;

// The current room's speed, a speed below 1 first raised to 1 in the room.
int32_t CurrentRoomSpeed()
{
    if (Run_CurrentRoom->m_speed < 1)
        Run_CurrentRoom->m_speed = 1;
    return Run_CurrentRoom->m_speed;
}

// The rate that paces this tick; rateKnown is false in game-speed mode without a rate.
int32_t PacingRate(bool gameSpeed, bool* rateKnown)
{
    *rateKnown = true;
    if (gameSpeed) {
        GameSpeedTimer::Advance();
        if (g_GameSpeedTimer.framesPerSecond > 0.0)
            return GameSpeed_WholeRate(GameSpeedTimer::GetFPS());
        *rateKnown = false;
        return 60;
    }
    return Run_CurrentRoom != nullptr ? CurrentRoomSpeed() : 60;
}

// Microseconds left until the deadline, computed in single precision, never below 0 nor above a
// second.
int64_t WaitUntilDeadline(int32_t rate, int64_t elapsed)
{
    float wait = 1000000.0f / static_cast<float>(rate) - static_cast<float>(elapsed);
    if (!(wait > 0.0f))
        return 0;
    if (wait > static_cast<float>(kLongestWait))
        return kLongestWait;
    return static_cast<int64_t>(wait);
}

// With vertical sync pacing the frame (the refresh rate within 0.1 of n frame periods, n below 5)
// the swap interval becomes n and there is no sleep; true then.
bool ChooseSwapInterval(int32_t rate, bool rateKnown, int64_t* wait)
{
    DisplayTiming& display = g_DisplayTiming;
    if (display.sleepTimingMethod || display.vsyncTimingReverted)
        return false;
    display.swapInterval = display.vsync ? 1 : 0;
    if (!rateKnown)
        return false;
    const float x = display.refreshRate / static_cast<float>(rate);
    float n = std::floor(x);
    float d = x - n;
    if (d > 1.0f - d) {
        n = std::ceil(x);
        d = 1.0f - d;
    }
    if (d < 0.1f && n < 5.0f) {
        display.swapInterval = std::max(static_cast<int32_t>(n), display.swapInterval);
        *wait = 0;
        return true;
    }
    return false;
}

void WaitForDeadline(int64_t wait)
{
    RunMarker marker("TimingWait", kTimingWaitColour);
    ProfilerScope scope(PROFILE_SECTION, PROFILE_ROOM_SPEED_SYNC);
    if (wait > 0)
        wait = GC_DrainFreePools(wait);
    if (wait > 0)
        Run_GetClock()->Sleep(wait, true);
}

// The next frame counts from its scheduled start (the previous start plus a frame), so that a late
// wake or a slow frame on a busy machine shortens the waits after it instead of slowing the game;
// from now when the frame is not paced by sleeping, or the game fell more than a few frames behind
// (a stall is let go rather than made up in a burst).
int64_t NextFrameStart(int64_t scheduled, int64_t period)
{
    const int64_t now = Run_Time();
    return scheduled >= 0 && now - scheduled < std::min(kCatchUpFrames * period, kLongestCatchUp) ? scheduled : now;
}

void CountFrame(RunFrameTiming& timing, int64_t scheduled, int64_t period)
{
    timing.frameStart = NextFrameStart(scheduled, period);
    timing.secondStart = std::min(timing.secondStart, timing.frameStart);
    if (timing.frameStart / 1000000 > timing.secondStart / 1000000) {
        g_FPS = timing.framesThisSecond;
        timing.framesThisSecond = 0;
        timing.secondStart = timing.frameStart;
    }
    timing.framesThisSecond += 1;
}

void ServiceDebugger()
{
    const int64_t work = std::max<int64_t>(Run_Time() - g_FrameTiming.frameStart, 1);
    g_FPSReal = 1000000.0 / static_cast<double>(work);
    Debug_SetFrameRates(static_cast<float>(g_FPSReal), g_FPS);
    Debug_Update();
}

void ApplyWindowChange()
{
    const RunTickServices& services = g_RunTickServices;
    int32_t& countdown = g_DisplayTiming.windowChangeCountdown;
    if (countdown > 1) {
        if (services.applyWindowRect != nullptr)
            services.applyWindowRect();
        --countdown;
    } else if (countdown == 1) {
        if (services.resetDevice != nullptr)
            services.resetDevice();
        countdown = 0;
    }
}

// The frame under the buffer lock; false when the pending room change ends the loop.
bool RunLockedFrame()
{
    const RunTickServices& services = g_RunTickServices;
    MutexGuard lock(*g_pBufferMutex);
    if (services.audioTick != nullptr)
        services.audioTick();
    // A step's share of rendered sound follows the room's speed, the game's own steps a second,
    // whatever pace the frames run at (a game that sets a high game speed to run fast included).
    if (services.audioRenderStep != nullptr)
        services.audioRenderStep(Run_CurrentRoom != nullptr ? CurrentRoomSpeed() : g_FrameTiming.targetFrameRate);
    if (g_DebugLink.paused) {
        g_Profiler.EndFrame();
        // A paused game still hears the window and the stop signals (a SIGTERM while it waits for
        // the editor ends it).
        if (services.processMessages != nullptr)
            services.processMessages();
        ServiceDebugger();
        return true;
    }
    ApplyWindowChange();
    if (services.beginFrame != nullptr)
        services.beginFrame();
    if (g_ProfilerActive)
        g_Profiler.BeginStep();
    if (services.frame != nullptr)
        services.frame();
    if (g_ProfilerActive)
        g_Profiler.EndStep();
    if (services.drawVirtualKeys != nullptr)
        services.drawVirtualKeys();
    if (services.endFrame != nullptr)
        services.endFrame(Run_PendingRoom < 0 && g_RunValues.drawEventEnabled);
    // A frame that ends the game still counts as a frame.
    const bool loopEnds = services.handlePendingRoom != nullptr && services.handlePendingRoom();
    g_Profiler.EndFrame();
    if (loopEnds)
        return false;
    ServiceDebugger();
    return true;
}

int32_t FrameTick()
{
    RunFrameTiming& timing = g_FrameTiming;
    ScratchReset();
    g_Profiler.BeginFrame();
    MemoryManager::NextFrame();

    const int64_t now = Run_Time();
    const int64_t delta = now - timing.previousTickTime;
    timing.previousTickTime = now;
    timing.frameStart = std::min(timing.frameStart, now);
    TimeSource_BuiltIn(0)->Tick(delta);
    TimeSource_BuiltIn(2)->Tick(delta);

    const bool gameSpeed = Runner_IsNewerGame();
    bool rateKnown = true;
    const int32_t rate = PacingRate(gameSpeed, &rateKnown);
    timing.targetFrameRate = rate;

    int64_t elapsed = now - timing.frameStart;
    if (g_ProfilerActive)
        elapsed -= static_cast<int64_t>(g_ProfilerPreviousOverhead);
    int64_t wait = rateKnown ? WaitUntilDeadline(rate, elapsed) : 0;
    const auto period = static_cast<int64_t>(1000000.0f / static_cast<float>(rate));
    // When sleeping paces the frame: where this frame was due to start.
    int64_t scheduled = -1;
    if (Debug_FramePacing()) {
        if (!ChooseSwapInterval(rate, rateKnown, &wait) && rateKnown)
            scheduled = timing.frameStart + period;
        WaitForDeadline(wait);
    }
    if (g_RunState == 0) {
        g_Profiler.EndFrame();
        return 60;
    }
    CountFrame(timing, scheduled, period);
    if (!RunLockedFrame())
        return 60;
    timing.completedTicks += 1;
    if (gameSpeed)
        return GameSpeed_WholeRate(GameSpeedTimer::GetFPS());
    return Run_CurrentRoom != nullptr ? CurrentRoomSpeed() : 60;
}
} // namespace

void Run_Reset()
{
    Object_ClearPendingLists();
    Run_CurrentRoom = nullptr;
    Run_PendingRoom = -1;
}

void Run_ResetFrameTiming()
{
    RunFrameTiming& timing = g_FrameTiming;
    timing.frameStart = Run_Time();
    timing.secondStart = timing.frameStart;
    timing.framesThisSecond = 0;
    g_FPS = 0;
    g_previousFrameTime = timing.frameStart;
}

void Run_UpdateDeltaTime()
{
    const int64_t now = Run_Time();
    g_DeltaTime = now - g_previousFrameTime;
    g_previousFrameTime = now;
}

void Run_MainLoopIteration()
{
    const RunTickServices& services = g_RunTickServices;
    if (services.copyPointerInput != nullptr)
        services.copyPointerInput();
    Run_FrameTick();
    if (services.processMessages != nullptr)
        services.processMessages();
}

void Run_MainLoop()
{
    while (g_RunState == 1 && !g_Headless)
        Run_MainLoopIteration();
}

int32_t Run_FrameTick()
{
    // The buffer lock is a guard inside: it is released while the exception leaves the frame.
    try {
        return FrameTick();
    } catch (const KKZVLException& exception) {
        HandleUnhandledException(exception.Value());
    }
}

int64_t GC_DrainFreePools(int64_t budget)
{
    RunClock* clock = Run_GetClock();
    const int64_t start = clock->Now();
    bool stopped = false;
    for (KKObjectBase*& head : g_ObjectFreePools) {
        int32_t deleted = 0;
        while (head != nullptr && !stopped) {
            KKObjectBase* object = head;
            head = object->m_pNext;
            if (head != nullptr)
                head->m_pPrev = nullptr;
            delete object;
            if (++deleted == kDeletionsPerClockRead) {
                deleted = 0;
                stopped = clock->Now() - start > budget;
            }
        }
        if (stopped)
            break;
    }
    return std::max<int64_t>(0, start + budget - clock->Now());
}

void Run_TimeSourceUpdate()
{
    CTimeSource* global = TimeSource_BuiltIn(0);
    CTimeSource* game = TimeSource_BuiltIn(1);
    CTimeSource* callLater = TimeSource_BuiltIn(2);
    TimeSource_Propagate(global);
    TimeSource_Propagate(callLater);
    game->Tick(g_DeltaTime);
    TimeSource_Propagate(game);
    TimeSource_Update(global);
    TimeSource_Update(callLater);
    TimeSource_Update(game);
}
