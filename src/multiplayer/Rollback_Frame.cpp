/*
 * Runs one simulated frame of a rollback game: fetch the inputs, step the game, advance the frame
 * counters, carry out a requested room change and close the frame with the session. A false result
 * means the frame was not closed.
 */
#include "multiplayer/Rollback_Frame.h"
#include "multiplayer/Rollback_FrameServices.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/VM_Routines.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_RoomInstances.h"
#include "multiplayer/Rollback_Input.h"
#include "multiplayer/Rollback_Players.h"
#include "multiplayer/Rollback_State.h"
#include "multiplayer/lib/session.h"

#include <cstdint>
#include <vector>

RollbackFrameServices g_RollbackFrameServices;

// The event id and parameter are set before the event is performed, because scripts read both
// while handling it.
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
    g_RollbackFrameServices.step();
    if (g_Rollback.ended)
        return false;
    int32_t pending = Run_PendingRoom;
    if (pending >= 0) {
        // A room change needs the session's agreement first. On refusal the request is dropped and
        // the frame counter stays put, so the frame can be run again.
        if (Rollback_SyncOnFrame(g_Rollback.session, 1) != ROLLBACK_OK) {
            DebugConsole.Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                static_cast<long>(g_Rollback.currentFrame), pending);
            Run_PendingRoom = RUN_ROOM_NONE;
            return false;
        }
        DebugConsole.Output("Success sync_on_frame: %ld, change room to %d.\n",
                            static_cast<long>(g_Rollback.currentFrame), pending);
    }
    // Advanced before the room change, so the new room's start event already sees the new frame
    // number.
    g_Rollback.currentFrame++;
    Run_CurrentFrame = g_Rollback.currentFrame;
    Run_ConfirmedFrame = Rollback_GetConfirmedFrame(g_Rollback.session);
    if (pending >= 0) {
        // Ending or restarting the game is left to the main loop, which carries it out after the frame.
        g_RollbackFrameServices.changeRoom();
        Rollback_CheckObjectReferences();
        Rollback_CreatePlayerObjects();
        Rollback_RaiseStart(false);
    } else if (pending != RUN_ROOM_NONE) {
        // The remaining negative requests are not rooms: the counters have moved, but the session
        // is not told that the frame ended.
        return false;
    }
    Rollback_EndFrame(g_Rollback.session);
    return true;
}
