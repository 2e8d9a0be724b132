#pragma once
// The reader of the rollback game state. Every length, count, tag, kind, slot id and ordinal is
// checked against the data: a state is first read without touching anything, and only a state
// that reads whole is applied, so a failed load changes nothing.

#include "multiplayer/Rollback_Bytes.h"

#include <string>
#include <unordered_map>
#include <vector>

class CInstance;
class KKObjectBase;
struct RValue;

struct RollbackDeserialiseContext {
    // Ordinal i of a ref value maps to instanceIds[i]; empty: mapping off.
    std::vector<int32_t> instanceIds;
    // False: read only, to check the data; nothing is made or changed.
    bool apply = false;
    // Preferences come from other players: pointer values are not taken over.
    bool untrusted = false;
    std::unordered_map<int32_t, KKObjectBase*> references;
    std::unordered_map<int32_t, bool> referenceIds; // the ids met so far, and whether each is an array
    struct Pending {
        KKObjectBase* container;
        RValue* slot;
        int32_t id;
        int32_t objectIndex;
    };
    std::vector<Pending> pending;
    std::string error; // the first fault met
    int32_t depth = 0; // arrays and objects being read, one inside the other
};

bool Rollback_DeserialiseValue(RollbackDeserialiseContext& context, RollbackReader& in, KKObjectBase* owner,
                               KKObjectBase* container, RValue* slot);
// One instance record into the instance (null in a checking read); setObject takes the saved
// object index as the instance's object.
bool Rollback_DeserialiseInstance(RollbackDeserialiseContext& context, RollbackReader& in, CInstance* instance,
                                  bool setObject);
// Stores the instance references whose instances were not present when read.
void Rollback_ResolveInstanceReferences(RollbackDeserialiseContext& context);
