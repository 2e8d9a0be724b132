#pragma once
// The writer of the rollback game state: the managed instances of the room with their built-in
// state and variables, values in the rollback encoding with shared and self-referencing objects
// numbered by reference ids, and the instance-id list produced beside the bytes.

#include "multiplayer/Rollback_Bytes.h"

#include <string>
#include <unordered_map>
#include <vector>

class CInstance;
class KKObjectBase;
struct RValue;

struct RollbackSerialiseContext {
    uint32_t nextReference = 0;
    std::unordered_map<const KKObjectBase*, int32_t> references;
    std::unordered_map<int32_t, int32_t> ordinals; // instance id -> position in the saved list
    // The first value that could not be written; the save reports it after the session call.
    std::string error;
};

enum RollbackReferenceTag : uint8_t { REF_NEW = 0, REF_BACK = 1, REF_OWNER = 2, REF_NEW_UNNAMED = 3 };

// Items 2 and 3 of the frame state; the id list (u32 count, then the ids) comes out beside.
bool Rollback_SerialiseInstances(RollbackWriter& out, std::vector<uint32_t>* idList, int32_t* count,
                                 std::string* error);
bool Rollback_SerialiseInstance(RollbackSerialiseContext& context, RollbackWriter& out, CInstance* instance);
bool Rollback_SerialiseValue(RollbackSerialiseContext& context, RollbackWriter& out, KKObjectBase* owner,
                             const RValue& value, int32_t depth);
// The managed instances of the current room that a save takes, in save order.
std::vector<CInstance*> Rollback_SavedInstances();
