#pragma once
// The physics subsystem as the rest of the engine meets it: its hooks into rooms, instances and the
// phy_ variables, and the kit's assertion handler.

#include <cstdint>

class CInstance;
class CPhysicsWorld;
struct RValue;

// Empties the assertion context and makes the kit's refusals run-time errors.
void Physics_InstallAssertHandler();
// Fills g_PhysicsHooks (Runner_InstallServices); the check tells whether they are in place.
void Physics_InstallHooks();
bool Physics_HooksInstalled();

// The body of an instance from its object's physics settings, in the room's world.
void Physics_CreateInstanceBody(CInstance* instance, CPhysicsWorld* world);
bool Physics_GetVariable(CInstance* self, int32_t variable, int32_t index, RValue* out);
bool Physics_SetVariable(CInstance* self, int32_t variable, int32_t index, RValue* value);
