#pragma once
// Turning the live room back into a saved frame: saved records are matched to the live managed
// instances by id, the managed instances made after the saved frame are destroyed, each record is
// read into its instance and the instance is put back on its layer. Also the detached copies of a
// saved state's instances that the state summary and the diff look at.

#include "multiplayer/Rollback_Bytes.h"

#include <string>
#include <vector>

class CInstance;
struct RollbackDeserialiseContext;

// Reads the instance records of the state of `frame` at the reader's position. A state that does not
// read whole, or names an instance that no longer exists, is refused with the reason and changes
// nothing; while errors are suppressed such an instance raises the error and is brought back.
bool Rollback_LoadInstances(RollbackReader& in, const uint32_t* idList, size_t idListBytes, int64_t frame,
                            std::string* error);
// Makes the instance of the id anew from the next record: its saved object, the current room's
// active list in front of the instances of its depth, the id table and a layer. False, with nothing
// made, when the record does not read.
bool Rollback_ResurrectInstance(int32_t instanceId, RollbackReader& in, RollbackDeserialiseContext& context);
// New instances outside the room, one per record; the caller deletes them.
bool Rollback_DeserialiseDetachedInstances(RollbackReader& in, std::vector<CInstance*>* instances);
void Rollback_DeleteDetachedInstances(std::vector<CInstance*>& instances);
