#pragma once
// The least of the collision tree upkeep that instances call: instances whose shape or position
// changed wait on the pending-update list until the tree is brought up to date; an instance that
// leaves the tree loses its in-tree flag. The tree itself and the collision pass are not here yet.

#include "Files/Code/Code_InstanceState_List.h"

class CInstance;

// Instances waiting for the tree's update.
extern PointerList g_CollisionPending;
// Set when the tree holds every instance rather than those of collision-capable objects.
extern bool g_CollisionTreeHoldsAll;

void Collision_MarkDirty(CInstance* instance);
void Collision_RemoveInstance(CInstance* instance);
