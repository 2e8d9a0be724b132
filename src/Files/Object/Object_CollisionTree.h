#pragma once
// The current room's collision tree: an R-tree of the bounding boxes of the instances that some
// collision query or collision event can need, and the two lists that record what changed since
// it was last brought up to date (the pending-update list, brought in before a query or the
// collision pass, and the collision-check list, examined by the next pass). Main thread only.

#include "Files/Object/Object_CollisionLink.h"
#include "Files/Object/Object_RTree.h"

#include <cstdint>

class CInstance;
class CObject;

// Node-block capacity of every collision tree.
constexpr int32_t COLLISION_TREE_CAPACITY = 1024;
// Answers of Collision_SelectTree.
constexpr int32_t COLLISION_SELECT_NOTHING = -1;
constexpr int32_t COLLISION_SELECT_TREE = 1;
constexpr int32_t COLLISION_SELECT_BRUTE = 2;

// The tree of the current room; null until first needed.
extern CollisionRTree* g_pCollisionTree;
// Instance flags that keep an instance out of the tree when it is filled (0x200000 while managed
// instances are excluded).
extern uint32_t g_CollisionExclusionMask;
// Set by the first query for all instances; while set every eligible instance is kept in the tree.
extern bool g_CollisionTreeHoldsAll;
extern CollisionLinkList g_CollisionPending;
extern CollisionLinkList g_CollisionCheck;
// Number of the current collision pass.
extern int32_t g_CollisionPassStamp;

// Queuing puts the instance at the front of the list (taking it out first when it is already on
// it); the front instance, or null for an empty list.
void CollisionList_Queue(CollisionLinkList* list, CollisionLink* link, CInstance* instance);
void CollisionList_Unlink(CollisionLink* link);
CInstance* CollisionList_Front(const CollisionLinkList* list);
// Resets every link of the list.
void CollisionList_Clear(CollisionLinkList* list);

void Collision_AddInstance(CInstance* instance);
void Collision_MarkDirty(CInstance* instance);
// The move of an instance's body in a room with a physics world: queued for a tree update like any
// move, but never for a collision pass, which such a room does not run.
void Collision_MarkBodyMoved(CInstance* instance);
// Queues the instance for the next collision pass when its object has collision events; nothing in
// a room with a physics world, where no pass runs.
void Collision_QueueCheck(CInstance* instance);
// Moves the instance's entry from its old box to its current box. While a tree search runs the
// move waits on the pending-update list, so that a search never sees its tree change.
void Collision_UpdateInstance(CInstance* instance, const float oldBox[4]);
// Takes the instance out of the tree and off both lists; no entry or list keeps its pointer.
void Collision_RemoveInstance(CInstance* instance);
void Collision_UpdatePending();
void Collision_Reset();
void Collision_RebuildTree(bool clearObjectMarks);
void Collision_IncludeManagedInstances();
void Collision_ExcludeManagedInstances();
// COLLISION_SELECT_NOTHING, _TREE or _BRUTE for a target (-3, an object index or an instance id);
// the object found for an object index, else null.
int32_t Collision_SelectTree(int32_t target, CObject** outObject);
// Deletes the tree, empties both lists and the pair buffer and resets the flags (shutdown).
void Collision_Free();

// The instance's box as a tree rectangle: minimum corner then maximum corner.
void Collision_NormalisedBox(const CInstance* instance, float rect[4]);
// Tree searches go through these, which keep the tree unchanged while they run.
int32_t Collision_Search(const float rect[4], CollisionRTree::SearchCallback callback, void* context);
int32_t Collision_SearchLine(float x1, float y1, float x2, float y2, CollisionRTree::LineCallback callback,
                             void* context);
