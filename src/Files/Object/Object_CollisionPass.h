#pragma once
// The collision pass of the step: finds the overlapping pairs among the instances on the
// collision-check list through the collision tree, then raises both instances' collision events
// for each pair, moving solid instances back. While a rollback game runs, pairs of managed
// objects' instances are tested exhaustively.

class CInstance;

struct CollisionPassStats {
    int candidates; // tree hits examined by the last pass
    int events;     // pairs that raised events in the last pass
};

void Collision_EventPass();
// Figures of the last pass; the candidate count is reset before its pairs are handled, so only
// the event count survives it.
CollisionPassStats Collision_LastPassStats();
// Forgets the instance's recorded pairs of the running pass (the instance is going away).
void Collision_DropFromPass(CInstance* instance);
// Frees the pair buffer (shutdown).
void Collision_FreePairs();
