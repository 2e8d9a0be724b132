#pragma once
// The Game family of built-ins: creating, finding, (de)activating and destroying instances, the
// collision, position and containment queries, moving self, changing rooms, ending or restarting
// the game.

#include <cstdint>

class CInstance;
struct RValue;

// Registers the family's built-ins in the family's order.
void InitGameFunctions();
// The room and game control block of the family (room_goto .. scheduler_resolution_get), in order.
void InitGameRoomFunctions();

// Destroys every instance the target denotes (-1 self, -2 other, -3 all, an object or an instance
// id): with the Destroy event through Command_Destroy, else with Clean Up only. Managed instances
// of a running rollback session wait for their frame to be confirmed unless forced.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force);
// A reference value to the instance id (kind 15).
void Instance_MakeReference(RValue* result, int32_t id);
