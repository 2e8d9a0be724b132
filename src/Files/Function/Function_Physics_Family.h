#pragma once
// The parts of the physics family's registration, each in the file of its built-ins, and what
// they share.

#include <cstdint>

class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

// World and fixture functions.
void InitPhysicsWorldFunctions();
// Forces, mass, overlap and the fixtures on a body.
void InitPhysicsBodyFunctions();
// Joint creators, values, motors and deletion.
void InitPhysicsJointFunctions();
// Particles and particle groups.
void InitPhysicsParticleFunctions();

// The current room's world; null after the error "The current room does not have a physics
// world representation" (with the prefix before it when one is given).
CPhysicsWorld* PhysicsFunction_World(const char* prefix = "");
// Self's physics object; null after the error "The instance does not have an associated physics
// representation".
CPhysicsObject* PhysicsFunction_Object(CInstance* self);
// The step rate of the world functions: the game-speed timer's frames per second, else the room's speed.
int32_t PhysicsFunction_UpdateSpeed();
