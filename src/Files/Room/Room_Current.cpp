#include "Files/Room/Room_Current.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Room/Room_Main.h"
#include "Files/Variable/Variable_State.h"

int32_t Run_PendingRoom = -1;
CRoom* Run_CurrentRoom = nullptr;

void Room_SetCurrent(CRoom* room)
{
    Run_CurrentRoom = room;
}

void Command_RoomGoto(int32_t room)
{
    if (Run_PendingRoom == RUN_ROOM_EXIT || Run_PendingRoom == RUN_ROOM_END_GAME) {
        DebugConsole.Output("Unable to change room when exiting the game\n");
        return;
    }
    g_GameGlobals.transitionKind = 0;
    Run_PendingRoom = room;
    if (!Room_Exists(room)) {
        KKError("Unexisting room number: %d", room);
        Run_PendingRoom = RUN_ROOM_EXIT;
    }
}

void Command_RoomRestart()
{
    Command_RoomGoto(g_GameGlobals.currentRoomIndex);
}

void Command_RoomGotoNext()
{
    if (g_GameGlobals.currentRoomIndex == Room_Last()) {
        KKError("Moving to next room after the last room.");
        Run_PendingRoom = RUN_ROOM_EXIT;
        return;
    }
    Command_RoomGoto(Room_Next(g_GameGlobals.currentRoomIndex));
}

void Command_RoomGotoPrevious()
{
    if (g_GameGlobals.currentRoomIndex == Room_First()) {
        KKError("Moving to previous room before the first room.");
        Run_PendingRoom = RUN_ROOM_EXIT;
        return;
    }
    Command_RoomGoto(Room_Previous(g_GameGlobals.currentRoomIndex));
}
