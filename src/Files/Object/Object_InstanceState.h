#pragma once
// Instance state operations kept beside the object model: per-step motion, room ordering and the
// deletion of every instance at shutdown. The members are declared with CInstance.

// Deletes every instance held by the instance-id map and empties the map (shutdown).
void CInstance_DeleteAll();
