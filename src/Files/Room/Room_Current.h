#pragma once
// The room the world acts on and the room change waiting for the end of the frame. The world owns
// them; the frame loop reads and resets them.

#include <cstdint>

class CRoom;

// Pending room change: -1 none, -100 end the game, -200 restart, -300 load, -400 end the main
// loop at once, 0 or more a room.
extern int32_t Run_PendingRoom;
// The room the step, drawing and instance functions act on; null before the first room.
extern CRoom* Run_CurrentRoom;

// Makes the room current.
void Room_SetCurrent(CRoom* room);
