#pragma once
// The object types at preparation and shutdown.

// Frees the collision-pair lists (shutdown).
void CollisionPairs_Free();
// The object step of game preparation: prints the number of object types; always true.
bool Object_Prepare();
