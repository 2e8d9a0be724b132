/*
 * Drives one game step as a fixed chain of event passes over the current room and holds the pieces
 * of the frame around it. PrepareInstances saves the previous positions and returns two flags that
 * later decide whether the timeline pass runs and what the physics world is told. Activation,
 * object and depth changes wait in global lists; PassEnds applies them after a pass and tells
 * Run_Step to return when a room change is pending. Drawing and collection make that room test
 * themselves.
 */
#include "Files/Run/Run_Step.h"

#include "Files/Code/GC_Collector.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/Graphics_RoomDraw.h"
#include "Files/IO/IO_Input.h"
#include "Files/Networking/Network_Main.h"
#include "Files/Object/Object_CollisionPass.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Particle/Particle_Particle.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Events.h"
#include "Files/Run/Run_InputEvents.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Run/Run_Room.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Shader/EffectsManager_Layers.h"
#include "Files/Support/Support_OS.h"
#include "Files/Support/Support_OS_Input.h"
#include "Files/TimeLine/Sequence_Events.h"
#include "Files/TimeLine/Sequence_Playback.h"
#include "Files/TimeLine/Sequence_Tables.h"

namespace {
constexpr int32_t kWindowResize = 65;
constexpr int32_t kBeginStep = 1;
constexpr int32_t kNormalStep = 0;
constexpr int32_t kEndStep = 2;
constexpr int32_t kEndOfPath = 8;

// Run_Step clears this before it performs the event, so several requests between two steps raise
// one event, and a request made by the event itself waits for the next step.
bool s_windowResizeRequested = false;

// Debug-overlay marker colours.
constexpr uint32_t kUpdateColour = 0xFF0000FFu;
constexpr uint32_t kCollectorColour = 0xFFFF0000u;
constexpr uint32_t kInputColour = 0xFF00FF00u;
constexpr uint32_t kDrawColour = 0xFF00FFFFu;
constexpr uint32_t kScrollColour = 0xFF008080u;

// Applies the deferred changes after a pass; true when a room change is pending and the step ends.
bool PassEnds()
{
    Run_ApplyDeferredChanges();
    return Run_PendingRoom != RUN_ROOM_NONE;
}

// A begin, normal or end step pass, the sequences' step members first; true when the step ends
// after it.
bool StepPass(int32_t subtype)
{
    {
        ProfilerScope scope(PROFILE_SECTION, PROFILE_HANDLE_STEP);
        SequenceInstance_RunEvent(&g_SequenceManager, Run_CurrentRoom, EVENT_STEP, subtype);
        Run_StepEvents(subtype);
    }
    return PassEnds();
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

// Without layers all changed instances leave the active list first, then each goes back after the last instance of
// a depth not above its own, so equal depths keep their order and a changed one goes behind them.
void ApplyDepthChanges(CRoom* room)
{
    if (room != nullptr && Runner_IsNewerGame()) {
        // Games with layers order instances by their layers: each moves to the layer of its depth.
        for (int32_t i = 0; i < g_DepthChanges.count; ++i)
            CLayerManager::UpdateInstanceDepth(room, static_cast<CInstance*>(g_DepthChanges.items[i]));
    } else if (room != nullptr) {
        for (int32_t i = 0; i < g_DepthChanges.count; ++i) {
            auto* instance = static_cast<CInstance*>(g_DepthChanges.items[i]);
            if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0)
                room->UnlinkInstance(instance);
        }
        // Starts only when all have left: a changed instance still linked at its old place would
        // already carry its new depth and mislead the search. The flag test matches the first
        // loop, so what was unlinked is linked again.
        for (int32_t i = 0; i < g_DepthChanges.count; ++i) {
            auto* instance = static_cast<CInstance*>(g_DepthChanges.items[i]);
            if ((instance->m_instanceFlags & INSTANCE_DEACTIVATED) == 0)
                room->InsertActive(instance);
        }
    }
    // Without a room the requests are dropped here, not kept for the next one.
    g_DepthChanges.count = 0;
}

// Step 3 of the step: previous positions and animation; whether some instance runs a timeline.
struct PreparedInstances {
    bool timelineRunning = false;
    bool onPath = false;
};

// Both flags describe the instances before the begin step. A timeline started in the begin step is
// passed over until the next step unless another instance already had one running.
PreparedInstances PrepareInstances(CRoom* room)
{
    PreparedInstances prepared;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        // Taken before the motion pass: with x 100, hspeed 4 and no friction, gravity or path,
        // that pass leaves x at 104 and the previous x at 100.
        instance->m_xPrevious = instance->m_x;
        instance->m_yPrevious = instance->m_y;
        if (CPathAndTimeline* state = instance->m_pPathAndTimeline; state != nullptr)
            state->pathPositionPrevious = state->pathPosition;
        if ((instance->m_instanceFlags & INSTANCE_TIMELINE_RUNNING) != 0)
            prepared.timelineRunning = true;
        if (instance->GetPathIndex() >= 0)
            prepared.onPath = true;
        Run_AnimateInstance(instance);
        instance = next;
    }
    return prepared;
}
} // namespace

void Run_ApplyDeferredChanges()
{
    CRoom* room = Run_CurrentRoom;
    // Activation comes first, so object and depth changes work on active lists that are already up
    // to date.
    if (g_ActivationChanges.count != 0)
        CRoom::UpdateActiveLists(room);
    ApplyObjectChanges();
    if (g_DepthChanges.count != 0)
        ApplyDepthChanges(room);
    ParticleSystem_ApplyDepthChanges();
}

void Run_ApplyActivation()
{
    CRoom::UpdateActiveLists(Run_CurrentRoom);
    g_ActivationChanges.count = 0;
}

void Run_MoveInstances(bool onPath)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // The physics world takes over all motion and the loop below is skipped, end-of-path event
    // included. Its rate is the game speed in newer games and the room's own speed in older ones.
    if (CPhysicsWorld* world = room->m_pPhysicsWorld.get()) {
        const int32_t fps = Runner_IsNewerGame() ? static_cast<int32_t>(GameSpeedTimer::GetFPS()) : room->m_speed;
        world->Update(fps, onPath);
        return;
    }
    // The stamp is the counter's value before it goes up: at 7 the stamp is 7 and the counter 8.
    // An instance stamped 8 during this pass still moves but gets no end-of-path event, since 8 is
    // above 7.
    const int64_t stamp = g_EventPassCounter++;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr;) {
        CInstance* next = instance->m_pRoomNext;
        if ((instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0) {
            instance->ApplyFrictionAndGravity();
            // UpdatePath stands first in the condition because it must run for its own effect; the
            // stamp may hold back only the event.
            if (instance->UpdatePath() && instance->m_eventPassStamp <= stamp)
                PerformInstanceEvent(instance, instance, EVENT_OTHER, kEndOfPath);
            instance->SetPosition(instance->m_x + instance->m_hspeed, instance->m_y + instance->m_vspeed);
        }
        instance = next;
    }
}

void Run_Step()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    RunMarker marker("Update", kUpdateColour);
    if (s_windowResizeRequested) {
        s_windowResizeRequested = false;
        // Destroyed instances go before the event so that they do not receive it, and again after
        // it so that those it destroyed do not enter the step.
        CRoom::RemoveDestroyedInstances(room, false);
        PerformEventAll(EVENT_DRAW, kWindowResize);
        Run_ApplyDeferredChanges();
        CRoom::RemoveDestroyedInstances(room, false);
    }
    const PreparedInstances prepared = PrepareInstances(room);
    CRoom::UpdateLayers(room);

    if (StepPass(kBeginStep))
        return;
    Network_Process();
    if (PassEnds())
        return;
    if (prepared.timelineRunning)
        Run_TimelineEvents();
    if (PassEnds())
        return;
    Run_TimeSourceUpdate();
    if (PassEnds())
        return;
    {
        ProfilerScope scope(PROFILE_SECTION, PROFILE_HANDLE_ALARM);
        Run_AlarmEvents();
    }
    if (PassEnds())
        return;
    Run_KeyboardEvents();
    if (PassEnds())
        return;
    Run_JoystickEvents();
    if (PassEnds())
        return;
    Run_MouseEvents();
    if (PassEnds())
        return;
    FX_StepLayerEffects(room);
    SequenceManager_Update(&g_SequenceManager, room);
    if (StepPass(kNormalStep))
        return;
    // Messages queued by sprite animation in PrepareInstances are delivered only here, after the
    // normal step, and then cleared so that none is delivered twice.
    Sequence_DispatchSpriteEvents();
    Sequence_ClearQueuedMessages();
    {
        ProfilerScope scope(PROFILE_SECTION, PROFILE_INSTANCE_MOVEMENT);
        // Motion follows the normal step so that speeds set there act at once, and precedes the
        // boundary and collision passes, which then test the new positions.
        Run_MoveInstances(prepared.onPath);
    }
    if (PassEnds())
        return;
    {
        ProfilerScope scope(PROFILE_SECTION, PROFILE_HANDLE_OTHER);
        Run_BoundaryEvents();
    }
    if (PassEnds())
        return;
    Run_AsyncEvents();
    if (PassEnds())
        return;
    if (room->m_pPhysicsWorld == nullptr)
        Collision_EventPass();
    if (PassEnds())
        return;
    if (StepPass(kEndStep))
        return;
    // Reached only when no room change is pending after any pass; each early return above skips
    // this update.
    ParticleSystem_UpdateAll();
}

void Run_FrameBegin()
{
    Run_UpdateDeltaTime();
    RunMarker collector("Garbage Collector", kCollectorColour);
}

void Run_DoIO()
{
    RunMarker marker("IO&Kiko", kInputColour);
    IO_Update();
    OS_UpdatePauseEvent();
}

void Run_FrameDraw()
{
    if (Run_PendingRoom != RUN_ROOM_NONE)
        return;
    {
        RunMarker marker("Draw", kDrawColour);
        if (g_RunTickServices.videoUpdate != nullptr)
            g_RunTickServices.videoUpdate();
        CRoom::RemoveDestroyedInstances(Run_CurrentRoom, false);
        // With drawing switched off the backgrounds still scroll and the frame is still counted.
        if (g_RunValues.drawEventEnabled) {
            Draw_Room();
            Run_ApplyDeferredChanges();
        }
    }
    RunMarker marker("Scroll", kScrollColour);
    CRoom::ScrollBackgrounds(Run_CurrentRoom);
    Run_ApplyDeferredChanges();
    ++g_RunValues.frameCounter;
}

void Run_FrameCollect()
{
    if (Run_PendingRoom != RUN_ROOM_NONE)
        return;
    RunMarker marker("Garbage Collector", kCollectorColour);
    GC_Collect(-1);
}

void Run_SignalWindowResize()
{
    s_windowResizeRequested = true;
}
