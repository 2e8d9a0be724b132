#pragma once
// The instances whose changes wait for the next pass over the room, the counts of those waiting
// to be removed, and the pass counter that tells a pass which instances are too new for it. The
// world owns them; the frame loop empties them when the game resets.

#include "Files/Code/Code_InstanceState_List.h"

#include <cstdint>

class CInstance;

// Every pass over instances takes the counter's value and increments it; instances stamped
// later than the pass wait for the next one.
extern int64_t g_EventPassCounter;

// Instances with an unapplied object change, with a changed activation, with a changed depth.
extern PointerList g_ChangedInstances;
extern PointerList g_ActivationChanges;
extern PointerList g_DepthChanges;

// Instances marked destroyed since the room's last removal pass, and managed instances whose
// destruction waits for their frame to be confirmed.
extern int32_t g_DestroyedCount;
extern int32_t g_DeferredDestroyCount;

// Takes the instance off the three pending lists.
void Run_RemoveInstanceFromLists(CInstance* instance);
// Empties the three pending lists.
void Object_ClearPendingLists();
