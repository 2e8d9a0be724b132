#include "multiplayer/Rollback_Frame.h"

#include "Files/Base/Console.h"
#include "Platform/Random.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Room/Room_Current.h"
#include "Files/Run/Run_FrameHook.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Step.h"
#include "Host/Os/Clock.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_SeedLock.h"
#include "multiplayer/Rollback_State.h"
#include "multiplayer/lib/session.h"

#include <cstdio>

namespace {
// The managed-object guard: raised while managed instances may not change, with its reason.
class RestrictedSection {
public:
    explicit RestrictedSection(const char* reason)
    {
        Rollback_RestrictedSection.depth++;
        std::snprintf(Rollback_RestrictedSection.reason, sizeof Rollback_RestrictedSection.reason, "%s", reason);
    }
    ~RestrictedSection() { Rollback_RestrictedSection.depth--; }
    RestrictedSection(const RestrictedSection&) = delete;
    RestrictedSection& operator=(const RestrictedSection&) = delete;
};

void Reset()
{
    DebugConsole.Output("Resetting the game state\n");
    Rollback_ResetState();
    Run_SetFrameHook(nullptr);
    Run_SetRollbackActive(false);
    RollbackInput_Clear();
}

void Draw()
{
    RandomSavedState simulation;
    Random_Save(&simulation);
    Random_Restore(&g_Rollback.drawRandomState);
    {
        RestrictedSection guard("Managed object can't be changed during the draw event");
        g_RandomSeedLocked = false;
        Run_FrameDraw();
    }
    g_RandomSeedLocked = true;
    Random_Save(&g_Rollback.drawRandomState);
    Random_Restore(&simulation);
}
} // namespace

void Rollback_RaiseStart(bool firstStart)
{
    RValue made{};
    KKCreateStruct(&made);
    made.pObj->AddReal("num_players", g_Rollback.numPlayers, 0);
    made.pObj->AddReal("player_id", g_Rollback.localPlayer, 0);
    made.pObj->AddBool("first_start", firstStart, 0);
    g_Rollback.eventId = 0;
    Rollback_SetEventParam(made.pObj);
    PerformEventAll(EVENT_OTHER, 77);
}

bool Rollback_AdvanceFrame()
{
    std::vector<uint8_t>& inputs = RollbackInput_NewFrame();
    uint32_t mask = 0;
    if (Rollback_GetFrameInputs(g_Rollback.session, inputs.data(), static_cast<int32_t>(inputs.size()), &mask) !=
        ROLLBACK_OK)
        return false;
    RollbackInput_Distribute();
    Run_Step();
    if (g_Rollback.ended)
        return false;
    int32_t pending = Run_PendingRoom;
    if (pending >= 0) {
        if (Rollback_SyncOnFrame(g_Rollback.session, 1) != ROLLBACK_OK) {
            DebugConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                static_cast<long>(g_Rollback.currentFrame), pending);
            Run_PendingRoom = RUN_ROOM_NONE;
            return false;
        }
        DebugConsole.Output("Success sync_on_frame: %ld, change room to %d.\n",
                            static_cast<long>(g_Rollback.currentFrame), pending);
    }
    g_Rollback.currentFrame++;
    Run_CurrentFrame = g_Rollback.currentFrame;
    Run_ConfirmedFrame = Rollback_GetConfirmedFrame(g_Rollback.session);
    if (pending >= 0) {
        // Ending or restarting the game is left to the main loop, which carries it out after the frame.
        Run_HandlePendingRoom();
        Rollback_CheckObjectReferences();
        Rollback_CreatePlayerObjects();
        Rollback_RaiseStart(false);
    } else if (pending != RUN_ROOM_NONE) {
        return false;
    }
    Rollback_EndFrame(g_Rollback.session);
    return true;
}

void Rollback_FrameHook()
{
    if (g_Rollback.ended) {
        Reset();
        return;
    }
    if (g_Rollback.session == nullptr)
        return;
    Run_FrameBegin();
    Rollback_Idle(g_Rollback.session);
    Rollback_RaisePendingError();
    if (g_Rollback.waitUntil > 0) {
        if (Timing_Time() < g_Rollback.waitUntil) {
            Run_FrameCollect();
            return;
        }
        g_Rollback.waitUntil = 0;
    }
    Run_DoIO();
    if (!g_Rollback.running) {
        RestrictedSection guard("Managed object can't be changed before the game has started");
        Run_Step();
    } else if (g_Rollback.localPlayer != -1) {
        const std::vector<uint8_t>& local = RollbackInput_GatherLocal();
        if (Rollback_AddLocalInput(g_Rollback.session, static_cast<uint32_t>(g_Rollback.localPlayer), local.data(),
                                   static_cast<int32_t>(local.size())) == ROLLBACK_OK)
            Rollback_AdvanceFrame();
    } else {
        Rollback_AdvanceFrame();
    }
    Rollback_RaisePendingError();
    Draw();
    Run_FrameCollect();
}
