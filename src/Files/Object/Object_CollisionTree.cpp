/*
 * Keeps the room's tree of bounding boxes in step with its instances and picks the way a query
 * target is answered. Changes are queued on two intrusive lists; Collision_UpdatePending drains
 * the pending one, and Collision_UpdateInstance swaps an instance's old entry for a new one. The
 * INSTANCE_IN_TREE bit records whether an entry exists, so it has to change together with the
 * tree. Collision_SelectTree can fill the tree on demand, so it comes before the search it is
 * meant for. Searches raise a depth counter, and while it is above zero updates are queued instead
 * of applied.
 */
#include "Files/Object/Object_CollisionTree.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_CollisionPass.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"

#include <algorithm>
#include <cmath>

CollisionRTree* g_pCollisionTree = nullptr;
uint32_t g_CollisionExclusionMask = 0;
bool g_CollisionTreeHoldsAll = false;
CollisionLinkList g_CollisionPending;
CollisionLinkList g_CollisionCheck;
int32_t g_CollisionPassStamp = 0;

namespace {
// Depth of the tree searches running now; the tree must not change under them.
int32_t s_searchDepth = 0;

// One bit of the skip mask is enough.
bool Flagged(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0;
}

// An object qualifies through its own collision events or through the mark an earlier query left
// on it.
bool ObjectWantsTree(const CObject* object)
{
    return (object->m_flags & (OBJECT_COLLISION_EVENTS | OBJECT_IN_COLLISION_TREE)) != 0;
}

// Solid instances qualify whatever their object asks for. The object pointer is read unchecked, so
// callers test it for null first.
bool WantsTree(const CInstance* instance)
{
    return ObjectWantsTree(instance->m_pObject) || (instance->m_instanceFlags & INSTANCE_SOLID) != 0;
}

// While rollback is active, managed instances get no new entries; Collision_SelectTree sends
// queries for managed objects to the plain walk to match.
bool ManagedExcluded(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_MANAGED) != 0 && Run_IsRollbackActive();
}

// Created on first use, so code that only removes must test the global for null instead of calling
// this.
CollisionRTree* Tree()
{
    if (g_pCollisionTree == nullptr)
        g_pCollisionTree = new CollisionRTree(COLLISION_TREE_CAPACITY);
    return g_pCollisionTree;
}

// Takes the instance's entry out, searching the whole tree when the box given misses it.
void RemoveEntry(CInstance* instance, const float box[4])
{
    // Remove answers false once it has taken the entry out, so only a miss goes on to the wider
    // search.
    if (!g_pCollisionTree->Remove(box, instance))
        return;
    // The root's cover encloses every entry, so a second try with it finds the instance even when
    // its box changed after insertion.
    float cover[4];
    if (g_pCollisionTree->RootCover(cover))
        g_pCollisionTree->Remove(cover, instance);
}

void InsertEntry(CInstance* instance)
{
    // The entry is filed under the box stored in the instance now, so that box must be current
    // before the call.
    float rect[4];
    Collision_NormalisedBox(instance, rect);
    Tree()->Insert(rect, rect + 2, instance);
    instance->m_instanceFlags |= INSTANCE_IN_TREE;
}

// Queues an instance with an object for a tree update when it may be in the tree.
void QueueForTree(CInstance* instance)
{
    if (WantsTree(instance))
        CollisionList_Queue(&g_CollisionPending, &instance->m_pendingLink, instance);
}

// Puts an instance of an object that a query named into the tree.
void InsertForQuery(CInstance* instance, bool needSprite)
{
    // A second insert would leave two entries for one instance, and a later removal would take out
    // only one.
    if ((instance->m_instanceFlags & INSTANCE_IN_TREE) != 0 ||
        (instance->m_instanceFlags & g_CollisionExclusionMask) != 0)
        return;
    if (needSprite && !Sprite_Exists(instance->MaskSprite()))
        return;
    // A box still marked dirty would file the instance under its former place.
    if ((instance->m_instanceFlags & INSTANCE_BBOX_DIRTY) != 0)
        instance->Compute_BoundingBox(false);
    InsertEntry(instance);
}

// Counts a running search; the depth is restored also when a callback unwinds.
struct SearchScope {
    SearchScope() { ++s_searchDepth; }
    ~SearchScope() { --s_searchDepth; }
    // A copy would lower the depth twice for one raise, and the tree could then change under a
    // running search.
    SearchScope(const SearchScope&) = delete;
    SearchScope& operator=(const SearchScope&) = delete;
};
} // namespace

// A null owner means the link is on no list, so unlinking twice is harmless.
void CollisionList_Unlink(CollisionLink* link)
{
    if (link->owner == nullptr)
        return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = link->prev = link;
    link->owner = nullptr;
}

void CollisionList_Queue(CollisionLinkList* list, CollisionLink* link, CInstance* instance)
{
    CollisionLink* sentinel = &list->sentinel;
    if (link->owner == list) {
        // Already on the list: only its place changes, to the front.
        link->prev->next = link->next;
        link->next->prev = link->prev;
    } else {
        link->instance = instance;
        link->owner = list;
    }
    // The old first link is reached through the sentinel, so its back pointer is set before the
    // sentinel's next is replaced. On an empty list that old first link is the sentinel itself,
    // and both its pointers end up at the new link.
    link->prev = sentinel;
    link->next = sentinel->next;
    sentinel->next->prev = link;
    sentinel->next = link;
}

CInstance* CollisionList_Front(const CollisionLinkList* list)
{
    const CollisionLink* first = list->sentinel.next;
    return first != &list->sentinel ? first->instance : nullptr;
}

void CollisionList_Clear(CollisionLinkList* list)
{
    CollisionLink* sentinel = &list->sentinel;
    for (CollisionLink* link = sentinel->next; link != sentinel;) {
        // The successor is read first because the next line makes the link point at itself.
        CollisionLink* next = link->next;
        link->next = link->prev = link;
        link->owner = nullptr;
        link = next;
    }
    sentinel->next = sentinel->prev = sentinel;
}

void Collision_NormalisedBox(const CInstance* instance, float rect[4])
{
    // A box that is not a number would be lost in the tree: such coordinates count as 0.
    const auto clean = [](float v) { return std::isnan(v) ? 0.0f : v; };
    const float left = clean(instance->m_bboxLeft);
    const float right = clean(instance->m_bboxRight);
    const float top = clean(instance->m_bboxTop);
    const float bottom = clean(instance->m_bboxBottom);
    // Left and right may come in either order: left 40 and right 10 give a minimum of 10 and a
    // maximum of 40.
    rect[0] = std::min(left, right);
    rect[1] = std::min(top, bottom);
    rect[2] = std::max(left, right);
    rect[3] = std::max(top, bottom);
}

int32_t Collision_Search(const float rect[4], CollisionRTree::SearchCallback callback, void* context)
{
    // The scope lasts through all callbacks, so an instance moved by one of them is queued and its
    // entry stays put.
    const SearchScope scope;
    return Tree()->Search(rect, rect + 2, callback, context);
}

int32_t Collision_SearchLine(float x1, float y1, float x2, float y2, CollisionRTree::LineCallback callback,
                             void* context)
{
    const SearchScope scope;
    return Tree()->SearchLine(x1, y1, x2, y2, callback, context);
}

void Collision_AddInstance(CInstance* instance)
{
    Tree();
    instance->Compute_BoundingBox(true);
    Collision_QueueCheck(instance);
}

void Collision_MarkDirty(CInstance* instance)
{
    // Each list applies its own test, so an instance can land on both, on one or on neither.
    if (instance->m_pObject == nullptr)
        return;
    QueueForTree(instance);
    Collision_QueueCheck(instance);
}

void Collision_MarkBodyMoved(CInstance* instance)
{
    if (instance->m_pObject != nullptr)
        QueueForTree(instance);
}

void Collision_QueueCheck(CInstance* instance)
{
    // No collision pass runs in a room with a physics world, so nothing there reads the list: its
    // bodies' instances, which move every step, are not queued on it for nothing.
    if (instance->m_pObject == nullptr || (instance->m_pObject->m_flags & OBJECT_COLLISION_EVENTS) == 0)
        return;
    // With no current room the instance is still queued; only a known physics world prevents it.
    if (Run_RoomInstances == nullptr || Run_RoomInstances->m_pPhysicsWorld == nullptr)
        CollisionList_Queue(&g_CollisionCheck, &instance->m_checkLink, instance);
}

void Collision_UpdateInstance(CInstance* instance, const float oldBox[4])
{
    const uint32_t flags = instance->m_instanceFlags;
    // A flagged instance gets no new entry, but one that already has an entry still has it moved.
    if ((flags & INSTANCE_IN_TREE) == 0 && Flagged(instance))
        return;
    const CObject* object = instance->m_pObject;
    if (object == nullptr || (object->m_flags & OBJECT_COLLISION_CAPABLE) == 0)
        return;
    if (!g_CollisionTreeHoldsAll && !WantsTree(instance))
        return;
    if (ManagedExcluded(instance))
        return;
    // The old box is not stored with the queued link. RemoveEntry's search of the whole tree finds
    // the entry later, when its box is no longer known.
    if (s_searchDepth > 0) {
        CollisionList_Queue(&g_CollisionPending, &instance->m_pendingLink, instance);
        return;
    }
    Tree();
    if ((flags & INSTANCE_IN_TREE) != 0) {
        // The corners are ordered as they were on insertion: {40, 5, 10, 25} becomes {10, 5, 40,
        // 25}.
        float old[4] = {std::min(oldBox[0], oldBox[2]), std::min(oldBox[1], oldBox[3]), std::max(oldBox[0], oldBox[2]),
                        std::max(oldBox[1], oldBox[3])};
        for (float& v : old)
            v = std::isnan(v) ? 0.0f : v;
        RemoveEntry(instance, old);
    }
    InsertEntry(instance);
}

void Collision_RemoveInstance(CInstance* instance)
{
    // The current box may differ from the one filed if a move is still pending; RemoveEntry copes
    // with that.
    if (g_pCollisionTree != nullptr && (instance->m_instanceFlags & INSTANCE_IN_TREE) != 0) {
        float box[4];
        Collision_NormalisedBox(instance, box);
        RemoveEntry(instance, box);
    }
    instance->m_instanceFlags &= ~INSTANCE_IN_TREE;
    CollisionList_Unlink(&instance->m_pendingLink);
    CollisionList_Unlink(&instance->m_checkLink);
    Collision_DropFromPass(instance);
}

void Collision_UpdatePending()
{
    // Nothing is lost by returning: the instances stay queued until a call made outside a search.
    if (s_searchDepth > 0)
        return;
    for (CInstance* instance = CollisionList_Front(&g_CollisionPending); instance != nullptr;
         instance = CollisionList_Front(&g_CollisionPending)) {
        // Unlinking comes first because it moves the loop on to the next front. An instance queued
        // again while its box is computed is then handled in a later turn, and a flagged one
        // simply leaves the list.
        CollisionList_Unlink(&instance->m_pendingLink);
        if (!Flagged(instance))
            instance->Compute_BoundingBox(true);
    }
}

// Unlike Collision_Free, this leaves an empty tree ready and keeps the holds-all flag and the
// exclusion mask.
void Collision_Reset()
{
    delete g_pCollisionTree;
    g_pCollisionTree = new CollisionRTree(COLLISION_TREE_CAPACITY);
    CollisionList_Clear(&g_CollisionPending);
    CollisionList_Clear(&g_CollisionCheck);
}

void Collision_Free()
{
    delete g_pCollisionTree;
    g_pCollisionTree = nullptr;
    g_CollisionTreeHoldsAll = false;
    g_CollisionExclusionMask = 0;
    g_CollisionPassStamp = 0;
    CollisionList_Clear(&g_CollisionPending);
    CollisionList_Clear(&g_CollisionCheck);
    Collision_FreePairs();
}

// Starts from an empty tree and lets each instance earn its entry again. Without a room the new
// tree simply stays empty.
void Collision_RebuildTree(bool clearObjectMarks)
{
    delete g_pCollisionTree;
    g_pCollisionTree = new CollisionRTree(COLLISION_TREE_CAPACITY);
    CRoomInstances* room = Run_RoomInstances;
    if (room == nullptr)
        return;
    if (clearObjectMarks)
        for (int32_t index = 0; index < g_ObjectCount; ++index)
            if (CObject* object = Object_Data(index))
                object->m_flags &= ~OBJECT_IN_COLLISION_TREE;
    for (CInstance* instance = room->m_pActiveHead; instance != nullptr; instance = instance->m_pRoomNext) {
        // The entry went with the old tree. If the bit stayed set, InsertForQuery would take the
        // instance for present and skip it.
        instance->m_instanceFlags = (instance->m_instanceFlags & ~INSTANCE_IN_TREE) | INSTANCE_BBOX_DIRTY;
        const CObject* object = instance->m_pObject;
        if (object != nullptr && WantsTree(instance)) {
            CollisionList_Queue(&g_CollisionPending, &instance->m_pendingLink, instance);
            Collision_QueueCheck(instance);
        }
        if ((instance->m_instanceFlags & g_CollisionExclusionMask) == 0 && object != nullptr &&
            (object->m_flags & OBJECT_COLLISION_CAPABLE) != 0)
            instance->Compute_BoundingBox(true);
    }
    // Deactivated instances only lose the bit; they are neither queued nor given a new box here.
    for (CInstance* instance = room->m_pDeactiveHead; instance != nullptr; instance = instance->m_pRoomNext)
        instance->m_instanceFlags &= ~INSTANCE_IN_TREE;
}

void Collision_IncludeManagedInstances()
{
    // The mask changes before the rebuild, which reads it to choose the instances whose boxes are
    // computed.
    g_CollisionExclusionMask &= ~INSTANCE_MANAGED;
    Collision_RebuildTree(true);
}

void Collision_ExcludeManagedInstances()
{
    g_CollisionExclusionMask |= INSTANCE_MANAGED;
    Collision_RebuildTree(true);
}

int32_t Collision_SelectTree(int32_t target, CObject** outObject)
{
    // Only numbers from 0 up to the limit can name an object; instance ids and negative targets
    // leave this null.
    CObject* object = target >= 0 && target < OBJECT_INDEX_LIMIT ? Object_Data(target) : nullptr;
    if (outObject != nullptr)
        *outObject = object;
    if (Run_IsRollbackActive() && object != nullptr && (object->m_flags & OBJECT_MANAGED) != 0)
        return COLLISION_SELECT_BRUTE;
    if (target >= OBJECT_INDEX_LIMIT)
        return COLLISION_SELECT_BRUTE;
    if (target == -3) {
        if (g_CollisionTreeHoldsAll)
            return COLLISION_SELECT_TREE;
        // The first query for all instances pays for filling the tree; later ones return above at
        // once.
        g_CollisionTreeHoldsAll = true;
        for (int32_t index = 0; index < g_ObjectCount; ++index) {
            CObject* each = Object_Data(index);
            if (each == nullptr || ObjectWantsTree(each))
                continue;
            // This loop visits every object itself, so each adds only its direct instances, not
            // those of its descendants.
            each->m_flags |= OBJECT_IN_COLLISION_TREE;
            for (auto* node = each->m_instances.Head(); node != nullptr; node = node->next)
                InsertForQuery(node->value, true);
        }
        return COLLISION_SELECT_TREE;
    }
    if (object == nullptr)
        return COLLISION_SELECT_NOTHING;
    const int32_t instances = object->m_descendantInstances.Count();
    if (instances == 0)
        return COLLISION_SELECT_NOTHING;
    // Fewer instances than the tree has levels are cheaper to walk: at height 3, two instances are
    // walked and three use the tree. Without a tree the height counts as 0, which never picks the
    // walk.
    if (instances < (g_pCollisionTree != nullptr ? g_pCollisionTree->Height() : 0))
        return COLLISION_SELECT_BRUTE;
    if (ObjectWantsTree(object) || g_CollisionTreeHoldsAll)
        return COLLISION_SELECT_TREE;
    Object_MarkCollisionTree(object);
    // Descendants' instances count as instances of the target, so they go in too, here even
    // without a mask sprite. Those already present are skipped.
    for (auto* node = object->m_descendantInstances.Head(); node != nullptr; node = node->next)
        InsertForQuery(node->value, false);
    return COLLISION_SELECT_TREE;
}
