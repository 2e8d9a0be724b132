#pragma once
// The room the world acts on, with the commands that ask for a room change; the change waiting for
// the end of the frame is kept with the room's instances. The world owns them; the frame loop reads
// and resets them.

#include "Files/Room/Room_Class.h"

#include <cstdint>

// The room the step, drawing and instance functions act on; null before the first room. It keeps
// no pointer of its own: it is the current room's instances (Run_RoomInstances) seen as the whole
// room, so that the instance code and the rest of the engine always agree on the current room.
class CurrentRoom {
public:
    CurrentRoom& operator=(CRoom* room)
    {
        Run_RoomInstances = room;
        return *this;
    }
    operator CRoom*() const { return static_cast<CRoom*>(Run_RoomInstances); }
    CRoom* operator->() const { return static_cast<CRoom*>(Run_RoomInstances); }
};
extern CurrentRoom Run_CurrentRoom;

// The index of the room being played (0 before the first) and the transition asked for the next
// room change (transition_kind; 0 none).
extern int32_t Run_CurrentRoomIndex;
extern int32_t Run_TransitionKind;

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
