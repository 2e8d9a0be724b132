#pragma once
// The run loop's state that the object model reads and writes: the pending room change, the
// current room, the event-pass counter and the three pending instance lists. The frame loop
// itself is not here yet.

#include "Files/Code/Code_InstanceState_List.h"

#include <cstdint>

class CInstance;
class CRoom;

// Pending room change: -1 none, -100 end the game, -200 restart, -300 load, 0 or more a room.
extern int32_t Run_PendingRoom;
// The room the step, drawing and instance functions act on; null before the first room.
extern CRoom* Run_CurrentRoom;
// Every pass over instances takes the counter's value and increments it; instances stamped
// later than the pass wait for the next one.
extern int64_t g_EventPassCounter;

// Instances with an unapplied object change, with a changed activation, with a changed depth.
extern PointerList g_ChangedInstances;
extern PointerList g_ActivationChanges;
extern PointerList g_DepthChanges;

// Takes the instance off the three pending lists.
void Run_RemoveInstanceFromLists(CInstance* instance);
// Empties the pending lists and forgets the current room and any pending room change.
void Run_Reset();
