/*
 * Carries the game from room to room and through its start, restart and end. A request sits in
 * Run_PendingRoom until Run_HandlePendingRoom acts on it, so the frame that asks can finish in the
 * room it began in. A switch runs Run_EndRoom and then Run_StartRoom, in that order, because the
 * first fills Room_CarriedInstances with the persistent instances and the second empties that list
 * into the new room. A persistent room stays registered as running and is resumed later, while
 * others are built again from their data. Run_Start and Run_SingleFrame drive the same steps from
 * outside the main loop.
 */
#include "Files/Run/Run_Room.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_GameGlobals.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/GC_Collector.h"
#include "Files/Code/GC_ObjectContainer.h"
#include "Files/Code/GC_State.h"
#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Graphics/Graphics_RoomDraw.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Events.h"
#include "Files/Run/Run_InputEvents.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Main_Services.h"
#include "Files/Run/Run_Save.h"
#include "Files/Run/Run_Step.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Shader/EffectsManager_Layers.h"
#include "Files/Variable/Variable_State.h"
#include "Platform/MemoryManager.h"
#include "Zorvane_CommandLine.h"

namespace {
// Subtypes of EVENT_OTHER, sent to all instances through PerformEventAll.
constexpr int32_t kGameStart = 2;
constexpr int32_t kGameEnd = 3;
constexpr int32_t kRoomStart = 4;
constexpr int32_t kRoomEnd = 5;
// Persistent, and neither destroyed, deactivated nor waiting for a deferred destruction.
constexpr uint32_t kCarryMask = INSTANCE_SKIP_MASK | INSTANCE_PERSISTENT;

// Works on Run_CurrentRoom, not on a room passed in, so the room being started or ended must be
// the current one when this is called.
void ApplyAndReap(bool atRoomEnd)
{
    Run_ApplyDeferredChanges();
    CRoom::RemoveDestroyedInstances(Run_CurrentRoom, atRoomEnd);
}

void PumpMessages()
{
    if (g_RunTickServices.processMessages != nullptr)
        g_RunTickServices.processMessages();
}

void RunCode(CInstance* self, CCode* code)
{
    if (code == nullptr)
        return;
    // The result starts as undefined so that freeing it is valid even if the code returns nothing;
    // whatever it does return is dropped here.
    RValue result{};
    result.kind = KIND_UNDEFINED;
    Code_Execute(self, self, code, &result);
    RValue_Free(&result);
}

// A kept room's instances leave the object lists, the id map and the collision tree while another
// room runs, so that no pass or lookup of that room reaches them.
void SuspendRoom(CRoom* room)
{
    // Instances with any bit of the mask are passed over. The walk may read m_pRoomNext after the
    // body because the room's own active list is left intact; ResumeRoom later walks that same
    // list to put the instances back.
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        if ((instance->m_instanceFlags & kCarryMask) != 0)
            continue;
        if (instance->m_pObject != nullptr)
            Object_RemoveInstance(instance->m_pObject, instance);
        // Off its layer while another room runs; the recorded layer id brings it back.
        const int32_t layer = instance->m_layer;
        CLayerManager::RemoveInstance(room, instance);
        instance->m_layer = layer;
        InstanceIdMap_Remove(instance);
    }
    CLayerManager::RoomEnd(room);
    Collision_Reset();
}

void ResumeRoom(CRoom* room)
{
    // Undoes SuspendRoom. The tree was reset when the room was suspended, so an in-tree flag left
    // from then would be stale; it is cleared on active and deactivated instances alike before the
    // tree is rebuilt.
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        if (instance->m_pObject != nullptr)
            Object_AddInstance(instance->m_pObject, instance);
        InstanceIdMap_Add(instance);
        instance->m_instanceFlags &= ~INSTANCE_IN_TREE;
    }
    for (CInstance* instance = room->m_pDeactiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        instance->m_instanceFlags &= ~INSTANCE_IN_TREE;
    Collision_RebuildTree(false);
}

// A carried instance joins the new room; when the room already holds an instance of its id (one
// placed in both rooms), that one takes over the carried state instead.
void BringCarriedInstance(CRoom* room, CInstance* carried)
{
    // The id may belong to another kind of object, so the kind is checked before the cast. The
    // lookup may also return the carried instance itself, which must not be copied onto itself.
    KKObjectBase* found = Instance_FindByID(carried->m_id);
    auto* existing =
        found != nullptr && found->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(found) : nullptr;
    if (existing != nullptr && existing != carried && Room_Holds(room, existing)) {
        existing->CopyFrom(carried, false);
        // The carried flag tells CreatePlacedInstances that this instance brings its state along,
        // so its Create event must not run over it.
        existing->m_instanceFlags = (existing->m_instanceFlags | INSTANCE_CARRIED) & ~INSTANCE_IN_TREE;
        return;
    }
    if (carried->m_pObject != nullptr)
        Object_AddInstance(carried->m_pObject, carried);
    carried->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    room->AddInstance(carried);
    carried->m_instanceFlags = (carried->m_instanceFlags | INSTANCE_CARRIED) & ~INSTANCE_IN_TREE;
}

// Pre-Create, pre-create code, Create and creation code of the instances placed by the room's data.
void CreatePlacedInstances(CRoom* room)
{
    // The list is moved out first, so ids added to the room by the events below cannot disturb the
    // loop. The explicit clear is needed because a moved-from vector is only promised to be valid,
    // not empty.
    const std::vector<int32_t> ids = std::move(room->m_createdIds);
    room->m_createdIds.clear();
    for (int32_t id : ids) {
        // Each id is looked up at its turn instead of keeping pointers, as the Create event of an
        // earlier instance may have removed a later one.
        KKObjectBase* found = Instance_FindByID(id);
        if (found == nullptr || found->m_objectKind != OBJECT_KIND_INSTANCE)
            continue;
        auto* instance = static_cast<CInstance*>(found);
        // Takes the flag set by BringCarriedInstance and skips all four creation steps. For
        // example, if a persistent instance arrives with the id of one placed here, the placed one
        // keeps the copied state.
        if ((instance->m_instanceFlags & INSTANCE_CARRIED) != 0) {
            instance->m_instanceFlags &= ~INSTANCE_CARRIED;
            continue;
        }
        if ((instance->m_instanceFlags & (INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED)) != 0)
            continue;
        PerformEvent(instance, instance, instance->m_objectIndex, EVENT_PRECREATE, 0);
        RunCode(instance, instance->m_pPreCreateCode);
        PerformEvent(instance, instance, instance->m_objectIndex, EVENT_CREATE, 0);
        RunCode(instance, instance->m_pCreationCode);
        instance->m_instanceFlags |= INSTANCE_CREATED;
    }
}

// The room's creation code, with a fresh instance of the internal object as self and the event
// values of no event.
void RunRoomCreationCode(CRoom* room)
{
    if (room->m_pCreationCode == nullptr)
        return;
    // The event values are put back afterwards because a room can start while an event's values
    // are still in place.
    const int32_t savedObject = g_CurrentEventObject;
    const int32_t savedType = g_CurrentEventType;
    const int32_t savedNumber = g_CurrentEventNumber;
    g_CurrentEventObject = -1;
    g_CurrentEventType = -2;
    g_CurrentEventNumber = -1;
    auto* self = new CInstance(0.0f, 0.0f, 0, g_InternalObjectIndex, false);
    RunCode(self, room->m_pCreationCode.get());
    delete self;
    g_CurrentEventObject = savedObject;
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
}
} // namespace

// Ends the current room and leaves its persistent instances in Room_CarriedInstances for the next
// Run_StartRoom. With gameEnding, Game End follows Room End while the instances still exist. Does
// nothing without a current room.
void Run_EndRoom(bool gameEnding)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr)
        return;
    // A persistent room keeps the cameras of its views; the others' go now.
    for (const RoomView& view : room->m_views)
        if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId))
            camera->m_keep = room->m_persistent;
    if (Runner_IsNewerGame())
        g_CameraManager.RoomEnd();
    ApplyAndReap(true);
    // The request is set aside while the ending events run and then restored, so a room change
    // asked for by those events is dropped. With 5 pending and a Room End event asking for 7, the
    // value is 5 again afterwards. Run_StartGame relies on this too: after Run_EndGame it still
    // finds the restart code.
    const int32_t saved = Run_PendingRoom;
    Run_PendingRoom = RUN_ROOM_NONE;
    FX_CallLayerEffectMethods(room, "room_end", false);
    PerformEventAll(EVENT_OTHER, kRoomEnd);
    ApplyAndReap(true);
    if (gameEnding) {
        PerformEventAll(EVENT_OTHER, kGameEnd);
        room->CleanUpPersistentInstances();
        ApplyAndReap(true);
    }
    Run_PendingRoom = saved;
    ParticleSystem_RoomEnd();
    Run_ApplyActivation();

    Room_CarriedInstances.clear();
    // Comparing with the persistent bit alone demands that it is set and that the destroyed,
    // deactivated and deferred bits are all clear. Instances are collected first and detached in a
    // second loop, so that detaching cannot break the links this walk follows.
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        if ((instance->m_instanceFlags & kCarryMask) == INSTANCE_PERSISTENT)
            Room_CarriedInstances.push_back(instance);
    if (room->m_persistent)
        for (CInstance* carried : Room_CarriedInstances)
            room->DetachInstance(carried);
    ApplyAndReap(true);

    const int32_t index = Run_CurrentRoomIndex;
    // A persistent room keeps its running slot, which is how Run_StartRoom finds it and resumes
    // it. For other rooms the slot is emptied, so the next visit builds the room anew.
    if (room->m_persistent) {
        SuspendRoom(room);
    } else if (Room_GetRunning(index) == room) {
        CLayerManager::RoomEnd(room);
        Room_SetRunning(index, nullptr);
        Room_SetCurrent(nullptr);
    }
    g_ActivationChanges.count = 0;
    VirtualKey_ClearAll();
}

// Makes the room current, brings in the carried instances and then runs the starting events. A new
// room gets Create events, then Game Start if the game is starting, then its creation code, then
// Room Start. A resumed room skips the Create events and the creation code.
void Run_StartRoom(int32_t room, bool gameStarting)
{
    // Cleared before any event runs, so that a request made by the starting events survives for
    // the caller or the next Run_HandlePendingRoom.
    Run_PendingRoom = RUN_ROOM_NONE;
    if (gameStarting)
        IO_Clear();
    Effect_Clear();
    CRoom* data = Room_Data(room);
    if (data == nullptr) {
        // Reached only through an empty room order or a bad code: reported, never thrown from the loop.
        DebugConsole.Output("Unexisting room number: %d\n", room);
        // The next Run_HandlePendingRoom turns this code into run state 0, which stops the main
        // loop.
        Run_PendingRoom = RUN_ROOM_EXIT;
        return;
    }
    Run_CurrentRoomIndex = room;
    CRoom* running = Room_GetRunning(room);
    const bool newlyBuilt = running == nullptr;
    if (newlyBuilt) {
        running = new CRoom();
        Room_SetRunning(room, running);
        Room_SetCurrent(running);
        CRoom::CopyFrom(running, data, false, true);
    } else {
        Room_SetCurrent(running);
        ResumeRoom(running);
    }
    CLayerManager::RoomStart(running);
    ParticleSystem_RoomStart();
    if (Runner_IsNewerGame())
        g_CameraManager.RoomStart();
    Room_ComputeViewExtents();
    // This has to come before CreatePlacedInstances, which needs the carried flags set here to
    // know whose Create events to skip.
    for (CInstance* carried : Room_CarriedInstances)
        BringCarriedInstance(running, carried);
    Room_CarriedInstances.clear();
    if (newlyBuilt)
        CreatePlacedInstances(running);
    ApplyAndReap(false);
    if (gameStarting) {
        PerformEventAll(EVENT_OTHER, kGameStart);
        ApplyAndReap(false);
    }
    if (newlyBuilt)
        RunRoomCreationCode(running);
    PerformEventAll(EVENT_OTHER, kRoomStart);
    FX_CallLayerEffectMethods(running, "room_start", false);
    ApplyAndReap(false);
}

void SwitchRoom(int32_t room)
{
    // Logged before the switch, while Run_CurrentRoomIndex still names the room being left.
    if (Debug_TagsWanted())
        Debug_AddTag(DEBUG_TAG_GAME, "Room switch from %s to %s", Room_GetName(Run_CurrentRoomIndex),
                     Room_GetName(room));
    MemoryManager::LogEvent("SwitchRoom to %s", Room_GetName(room));
    Run_EndRoom(false);
    Run_StartRoom(room, false);
}

void Run_StartGame()
{
    FX_Init();
    Create_Object_Lists();
    // When the initialisers report failure, no room is started and the current room stays as it
    // was.
    if (!Extension_RunInitialisers())
        return;
    Run_ResetJoysticks();
    Room_CarriedInstances.clear();
    // A game that waits for the editor starts its first room only once the editor lets it.
    if (g_DebugLink.waitingForDebugger)
        return;
    // A request already naming a room is kept; no request, or the restart code that brought us
    // here, becomes the first room.
    if (Run_PendingRoom == RUN_ROOM_NONE || Run_PendingRoom == RUN_ROOM_RESTART)
        Run_PendingRoom = Room_First();
    Run_StartRoom(Run_PendingRoom, true);
    // The first room's events may already have asked for another room, and that is followed once
    // here. If room 0 asks for 1 and room 1 asks for 2, the move to 2 waits for
    // Run_HandlePendingRoom.
    if (Run_PendingRoom >= 0)
        SwitchRoom(Run_PendingRoom);
}

// Room End and Game End run just for the current room. Suspended persistent rooms then lose their
// slots without events of their own, so a restarted game builds them afresh.
void Run_EndGame()
{
    Run_EndRoom(true);
    for (uint32_t i = 0; i < Room_Count(); ++i)
        Room_SetRunning(static_cast<int32_t>(i), nullptr);
    Room_SetCurrent(nullptr);
    Extension_RunFinalisers();
    // Persistent instances collected by the last room end have no room to go to: the collector
    // takes them.
    for (CInstance* carried : Room_CarriedInstances)
        RemoveGlobalObjectReference(carried);
    Room_CarriedInstances.clear();
    Run_ClearQueuedCalls();
    GR_Text_ResetState();
    Collision_Reset();
    FX_Shutdown();
    GC_Collect(4);
}

// Returns true when the loop must end, which is for the end-game and exit codes; a restart, a load
// or a room switch lets it go on.
bool Run_HandlePendingRoom()
{
    const int32_t code = Run_PendingRoom;
    switch (code) {
    case RUN_ROOM_NONE:
        return false;
    case RUN_ROOM_END_GAME:
    case RUN_ROOM_EXIT:
        g_RunState = 0;
        return true;
    case RUN_ROOM_RESTART:
        Run_EndGame();
        // The restarted game learns again which pads are there.
        Gamepad_RaiseDiscoveredForAll();
        // The editor's restart is carried out: game_end works again.
        Run_DebuggerRestartRequested = false;
        if (Debug_TagsWanted())
            Debug_AddTag(DEBUG_TAG_GAME, "Game restarted");
        Run_StartGame();
        Debug_ReapplyBreakpoints();
        return false;
    case RUN_ROOM_LOAD_GAME:
        Run_LoadStoredGame();
        return false;
    default:
        SwitchRoom(code);
        Debug_ReapplyBreakpoints();
        return false;
    }
}

void Run_ResetGlobals()
{
    g_GameGlobals.lives = -1;
    g_GameGlobals.score = 0;
    Run_TransitionKind = 0;
    g_GameGlobals.cursorSprite = -1;
    g_RunValues.frameCounter = 0;
    if (Runner_IsNewerGame())
        GameSpeedTimer::SetFPS(g_GeneralSettings.gameSpeedFPS);
}

void Run_LoadStoredGame()
{
    Run_PendingRoom = RUN_ROOM_NONE;
    IO_Clear();
    // Nothing stores a load name for this code: the request ends in the queue's warning.
    Run_QueueGameLoad(nullptr);
}

void Run_StartLoopOnly()
{
    Run_ResetFrameTiming();
    PumpMessages();
    DebugConsole.Output("**********************************.\n");
    DebugConsole.Output("Entering main loop.\n");
    DebugConsole.Output("**********************************.\n");
    MemoryManager::DumpStats(-1, "Current Memory Stats");
}

void Run_Start(const char* gamePath)
{
    // The game is started just when the run state is 0; a call while it is running goes straight
    // on to the timing reset and the profiler. The state becomes 1 before the first room's events
    // run.
    if (g_RunState == 0) {
        g_RunState = 1;
        Run_StartGame();
    }
    g_DebugLink.paused = false;
    Run_StartLoopOnly();
    if ((g_GeneralSettings.debuggerDisabled & 1) == 0)
        g_Profiler.Init(g_ProfileDumpFile, g_ProfileDumpFrames, gamePath);
    // Run_StartGame returned before its first room in this case. Pausing makes the frame tick
    // service the debugger and the window instead of running a frame without a room.
    if (g_DebugLink.waitingForDebugger) {
        g_DebugLink.paused = true;
        OutputConsole.Output("...Waiting for debugger to connect...\n");
    }
}

// Runs one whole frame outside the frame tick, with no wait for a deadline. Returns true when the
// pending request ends the game.
bool Run_SingleFrame()
{
    const RunTickServices& services = g_RunTickServices;
    PumpMessages();
    Run_Frame();
    // The end comes before the begin: it presents what Run_Frame has just drawn, and the begin
    // opens a device frame for later drawing. Both are skipped when a room change is pending or
    // drawing is off.
    if (Run_PendingRoom == RUN_ROOM_NONE && g_RunValues.drawEventEnabled) {
        if (services.endFrame != nullptr)
            services.endFrame(true);
        if (services.beginFrame != nullptr)
            services.beginFrame();
    }
    if (Run_HandlePendingRoom())
        return true;
    PumpMessages();
    return false;
}

// False means either that no frame ran, because the game is not running or not paused, or that one
// ran and the game goes on.
bool Run_SingleFrameWhilePaused()
{
    if (g_RunState != 1 || !g_DebugLink.paused)
        return false;
    return Run_SingleFrame();
}

void Run_ReleaseCarryList()
{
    // With the collector enabled, an instance whose slot is negative is not deleted here, just
    // dropped from the list.
    for (CInstance* carried : Room_CarriedInstances)
        if (carried->m_slot >= 0 || !g_GC.enabled)
            delete carried;
    Room_CarriedInstances.clear();
    Room_CarriedInstances.shrink_to_fit();
}
