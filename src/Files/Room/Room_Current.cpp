/*
 * Holds the current-room state and turns requests from scripts into a pending room. The commands
 * do not change the room themselves: they write Run_PendingRoom, and the frame loop acts on it
 * later. A request that cannot be met reports an error and leaves RUN_ROOM_EXIT pending, after
 * which Command_RoomGoto refuses further changes.
 */
#include "Files/Room/Room_Current.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_JSObject.h"
#include "Files/Room/Room_Main.h"
#include "Files/GameFile/GameFile_Form.h"
#include "Files/GameFile/GameFile_Tables.h"

CurrentRoom Run_CurrentRoom;
int32_t Run_CurrentRoomIndex = 0;
int32_t Run_TransitionKind = 0;
bool Run_GameEndRunning = false;
bool Run_DebuggerRestartRequested = false;

void Room_SetCurrent(CRoom* room)
{
    Run_CurrentRoom = room;
}

void Command_RoomGoto(int32_t room)
{
    // A pending exit or game end wins over a later room change.
    if (Run_PendingRoom == RUN_ROOM_EXIT || Run_PendingRoom == RUN_ROOM_END_GAME) {
        DebugConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    Run_TransitionKind = 0;
    Run_PendingRoom = room;
    if (!Room_Exists(room)) {
        KKError("Unexisting room number: %d", room);
        Run_PendingRoom = RUN_ROOM_EXIT;
    }
}

void Command_RoomRestart()
{
    Command_RoomGoto(Run_CurrentRoomIndex);
}

void Command_RoomGotoNext()
{
    // Tested before Room_Next is asked, as the last room has no successor to go to.
    if (Run_CurrentRoomIndex == Room_Last()) {
        KKError("Moving to next room after the last room.");
        Run_PendingRoom = RUN_ROOM_EXIT;
        return;
    }
    Command_RoomGoto(Room_Next(Run_CurrentRoomIndex));
}

void Command_RoomGotoPrevious()
{
    if (Run_CurrentRoomIndex == Room_First()) {
        KKError("Moving to previous room before the first room.");
        Run_PendingRoom = RUN_ROOM_EXIT;
        return;
    }
    Command_RoomGoto(Room_Previous(Run_CurrentRoomIndex));
}

void Command_EndGame()
{
    if (Run_DebuggerRestartRequested)
        return;
    // Raised just for the scripts below and lowered again before the game end becomes pending.
    Run_GameEndRunning = true;
    // Taken first: the game-end code never runs twice, even when it ends the game itself.
    const FormIndexList list = g_GameEndCode;
    g_GameEndCode = {};
    for (uint32_t i = 0; i < list.count; ++i) {
        // The stored index is wrapped in a code object that lives for one run; the script's result
        // is released unread.
        auto* code = new CCode(static_cast<int32_t>(list.Get(i)));
        RValue result{};
        result.kind = KIND_UNDEFINED;
        Code_Execute(g_pGlobalObject, g_pGlobalObject, code, &result);
        RValue_Free(&result);
        delete code;
    }
    Run_GameEndRunning = false;
    // Set after the scripts have run, so a room change they asked for is overridden by the game
    // end.
    Run_PendingRoom = RUN_ROOM_END_GAME;
}

void Command_RestartGame()
{
    // Command_RoomGoto does not refuse on a pending restart, so a room change asked for later
    // replaces it.
    Run_PendingRoom = RUN_ROOM_RESTART;
}
