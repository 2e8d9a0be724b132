#pragma once
// Turning the live room back into a saved frame: saved records are matched to the live managed
// instances by id, the managed instances made after the saved frame are destroyed, each record is
// read into its instance and the instance is put back on its layer. Also the detached copies of a
// saved state's instances that the state summary and the diff look at.

#include "multiplayer/Rollback_Bytes.h"

#include <string>
#include <vector>

class CInstance;

// Reads the instance records of the state of `frame` at the reader's position. A state that does not
// read whole, or names an instance that no longer exists, is refused with the reason and changes
// nothing.
bool Rollback_LoadInstances(RollbackReader& in, const uint32_t* idList, size_t idListBytes, int64_t frame,
                            std::string* error);
// New instances outside the room, one per record; the caller deletes them.
bool Rollback_DeserialiseDetachedInstances(RollbackReader& in, std::vector<CInstance*>* instances);
void Rollback_DeleteDetachedInstances(std::vector<CInstance*>& instances);
