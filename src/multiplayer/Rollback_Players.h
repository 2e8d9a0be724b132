#pragma once
// The players of a rollback game: their info records, the struct rollback_get_info answers, the
// player objects made in the room for every known player, and the warning pass over persistent
// managed instances that precedes each creation of player objects.

#include <cstdint>

class KKObjectBase;

void Rollback_AddPlayerInfo(int32_t playerId, bool guest);
KKObjectBase* Rollback_GetPlayerInfo(int32_t playerId);
void Rollback_CreatePlayerObjects();
void Rollback_CheckObjectReferences();
int32_t& Rollback_PlayerInstanceSlot(int32_t playerId);
// A preferences record decoded into a value (undefined when it does not read).
struct RValue;
struct RollbackPrefsRecord;
void Rollback_DeserialisePrefs(const RollbackPrefsRecord& record, RValue* out);
bool Rollback_SerialisePrefs(const RValue& value, RollbackPrefsRecord* record);
