#pragma once
// The room the world acts on and the room change waiting for the end of the frame, with the
// commands that ask for one. The world owns them; the frame loop reads and resets them.

#include <cstdint>

class CRoom;

// Pending room codes besides room indices.
constexpr int32_t RUN_ROOM_NONE = -1;
constexpr int32_t RUN_ROOM_END_GAME = -100;
constexpr int32_t RUN_ROOM_RESTART = -200;
constexpr int32_t RUN_ROOM_LOAD_GAME = -300;
constexpr int32_t RUN_ROOM_EXIT = -400;

// Pending room change: -1 none, -100 end the game, -200 restart, -300 load, -400 end the main
// loop at once, 0 or more a room.
extern int32_t Run_PendingRoom;
// The room the step, drawing and instance functions act on; null before the first room.
extern CRoom* Run_CurrentRoom;

// Set while the game-end scripts run.
extern bool Run_GameEndRunning;
// Set by the debugger link when it asks for a restart; game_end then does nothing.
extern bool Run_DebuggerRestartRequested;

// Makes the room current.
void Room_SetCurrent(CRoom* room);

// The room changes scripts ask for: each sets the pending room, or reports an error and ends the
// main loop for a room that does not exist or lies beyond the first or last.
void Command_RoomGoto(int32_t room);
void Command_RoomRestart();
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();

// Runs the game-end code once and asks for the game to end; nothing while the debugger's restart
// is under way.
void Command_EndGame();
void Command_RestartGame();
