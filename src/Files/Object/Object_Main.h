#pragma once
// The object types as a whole.

// Frees the collision-pair lists (shutdown).
void CollisionPairs_Free();
// Frees the object types (shutdown).
void Object_FreeAll();
// The object step of game preparation: prints the number of object types; always true.
bool Object_Prepare();
