#include "Files/Run/Run_Step.h"

#include "Files/Code/GC_Collector.h"
#include "Files/Object/Object_CollisionPass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Events.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Save.h"
#include "Files/Variable/Variable_State.h"
#include "Host/Os/Clock.h"

namespace {
constexpr int32_t kWindowResize = 65;
constexpr int32_t kBeginStep = 1;
constexpr int32_t kNormalStep = 0;
constexpr int32_t kEndStep = 2;

bool s_windowResizeRequested = false;
RunFrameHook s_frameHook = nullptr;
RunFrameHookContext s_frameHookContext;
int64_t s_previousFrameTime = 0;

// Applies the deferred changes after a pass; true when a room change is pending and the step ends.
bool PassEnds()
{
    Run_ApplyDeferredChanges();
    return Run_PendingRoom != -1;
}

void ApplyObjectChanges()
{
    for (int32_t i = 0; i < g_ChangedInstances.count; ++i) {
        auto* instance = static_cast<CInstance*>(g_ChangedInstances.items[i]);
        instance->UpdateRoomOrder();
        instance->m_instanceFlags &= ~INSTANCE_OBJECT_CHANGED;
    }
    g_ChangedInstances.count = 0;
}

// All changed instances leave the active list first, then each goes back after the last instance of
// a depth not above its own, so equal depths keep their order and a changed one goes behind them.
void ApplyDepthChanges(CRoom* room)
{
    if (room != nullptr) {
        for (int32_t i = 0; i < g_DepthChanges.count; ++i) {
            auto* instance = static_cast<CInstance*>(g_DepthChanges.items[i]);
            if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0)
                room->UnlinkInstance(instance);
        }
        for (int32_t i = 0; i < g_DepthChanges.count; ++i) {
            auto* instance = static_cast<CInstance*>(g_DepthChanges.items[i]);
            if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0)
                room->InsertActive(instance);
        }
    }
    g_DepthChanges.count = 0;
}

// Step 3 of the step: previous positions and animation; whether some instance runs a timeline.
bool PrepareInstances(CRoom* room)
{
    bool timelineRunning = false;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        instance->m_xPrevious = instance->m_x;
        instance->m_yPrevious = instance->m_y;
        if (CPathAndTimeline* state = instance->m_pPathAndTimeline; state != nullptr)
            state->pathPositionPrevious = state->pathPosition;
        if ((instance->m_instanceFlags & INSTANCE_TIMELINE_RUNNING) != 0)
            timelineRunning = true;
        Run_AnimateInstance(instance);
        instance = next;
    }
    return timelineRunning;
}
} // namespace

void Run_ApplyDeferredChanges()
{
    CRoom* room = Run_CurrentRoom;
    if (g_ActivationChanges.count != 0)
        CRoom::UpdateActiveLists(room);
    ApplyObjectChanges();
    if (g_DepthChanges.count != 0)
        ApplyDepthChanges(room);
}

void Run_ApplyActivation()
{
    CRoom::UpdateActiveLists(Run_CurrentRoom);
    g_ActivationChanges.count = 0;
}

bool Run_MoveInstances()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return false;
    if (room->m_pPhysicsWorld != nullptr)
        return true;
    ++g_EventPassCounter;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0) {
            instance->ApplyFrictionAndGravity();
            instance->SetPosition(instance->m_x + instance->m_hspeed, instance->m_y + instance->m_vspeed);
        }
        instance = next;
    }
    return false;
}

void Run_Step()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    if (s_windowResizeRequested) {
        s_windowResizeRequested = false;
        CRoom::RemoveDestroyedInstances(room, false);
        PerformEventAll(EVENT_DRAW, kWindowResize);
        Run_ApplyDeferredChanges();
        CRoom::RemoveDestroyedInstances(room, false);
    }
    const bool timelineRunning = PrepareInstances(room);
    CRoom::UpdateLayers(room);

    Run_StepEvents(kBeginStep);
    if (PassEnds())
        return;
    if (timelineRunning)
        Run_TimelineEvents();
    if (PassEnds())
        return;
    Run_AlarmEvents();
    if (PassEnds())
        return;
    Run_StepEvents(kNormalStep);
    if (PassEnds())
        return;
    const bool physics = Run_MoveInstances();
    if (PassEnds())
        return;
    Run_BoundaryEvents();
    if (PassEnds())
        return;
    Run_AsyncEvents();
    if (PassEnds())
        return;
    if (!physics)
        Collision_EventPass();
    if (PassEnds())
        return;
    Run_StepEvents(kEndStep);
    PassEnds();
}

void Run_Frame()
{
    if (s_frameHook != nullptr) {
        s_frameHook(&s_frameHookContext);
        return;
    }
    const int64_t now = Timing_Time();
    g_DeltaTime = now - s_previousFrameTime;
    s_previousFrameTime = now;
    Run_LoadQueuedGame();
    Run_Step();
    if (Run_PendingRoom != -1)
        return;
    CRoom::RemoveDestroyedInstances(Run_CurrentRoom, false);
    if (g_RunValues.drawEventEnabled)
        Run_ApplyDeferredChanges();
    CRoom::ScrollBackgrounds(Run_CurrentRoom);
    Run_ApplyDeferredChanges();
    ++g_RunValues.frameCounter;
    if (Run_PendingRoom == -1)
        GC_Collect(-1);
}

void Run_SignalWindowResize()
{
    s_windowResizeRequested = true;
}

void Run_SetFrameHook(RunFrameHook hook)
{
    s_frameHook = hook;
}

RunFrameHookContext* Run_GetFrameHookContext()
{
    return &s_frameHookContext;
}
