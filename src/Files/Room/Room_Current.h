#pragma once
// The room the world acts on and the room change waiting for the end of the frame. The world owns
// them; the frame loop reads and resets them.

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

// Makes the room current.
void Room_SetCurrent(CRoom* room);

// The room changes scripts ask for: each sets the pending room, or reports an error and ends the
// main loop for a room that does not exist or lies beyond the first or last.
void Command_RoomGoto(int32_t room);
void Command_RoomRestart();
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
