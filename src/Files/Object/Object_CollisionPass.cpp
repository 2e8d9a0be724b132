#include "Files/Object/Object_CollisionPass.h"

#include "Files/Code/VM_DebugHooks.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_CollisionTree.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Rollback.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Asset/Sprite_Table.h"
#include "Platform/MemoryManager.h"

namespace {
struct CollisionPair {
    CInstance* self;
    CInstance* other;
};

// Pairs found by the running pass; the buffer is kept between passes, emptied after each.
CollisionPair* s_pairs = nullptr;
int32_t s_pairCapacity = 0;
int32_t s_pairCount = 0;
CollisionPassStats s_stats = {0, 0};

void AddPair(CInstance* self, CInstance* other)
{
    if (s_pairCount == s_pairCapacity) {
        s_pairCapacity = 2 * (s_pairCapacity > 32 ? s_pairCapacity : 32);
        MemoryManager::SetLength(reinterpret_cast<void**>(&s_pairs), sizeof(CollisionPair) * s_pairCapacity, __FILE__,
                                 __LINE__);
    }
    s_pairs[s_pairCount++] = CollisionPair{self, other};
}

bool Flagged(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) != 0;
}

bool Solid(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_SOLID) != 0;
}

bool HasCollisionEvent(const CInstance* instance, int32_t otherObject)
{
    return instance->m_pObject != nullptr && instance->m_pObject->GetEvent(EVENT_COLLISION, otherObject) != nullptr;
}

// The tree search of one checking instance: records the pairs it makes with instances not yet
// examined in this pass.
struct CheckContext {
    CInstance* self;
};

bool RecordCandidate(CInstance* other, void* context)
{
    CInstance* self = static_cast<CheckContext*>(context)->self;
    ++s_stats.candidates;
    if (other != self && other->m_collisionPassStamp != g_CollisionPassStamp &&
        (HasCollisionEvent(self, other->m_objectIndex) || HasCollisionEvent(other, self->m_objectIndex)))
        AddPair(self, other);
    return true;
}

// Back to the previous position, and to the previous path position when following a path.
void MoveBack(CInstance* instance)
{
    instance->SetPosition(instance->m_xPrevious, instance->m_yPrevious);
    CPathAndTimeline* path = instance->m_pPathAndTimeline;
    if (path != nullptr && path->pathIndex >= 0)
        path->pathPosition = path->pathPositionPrevious;
}

// Solid handling and both events of a pair that collides; the final re-test refreshes boxes only
// for the exhaustive pairs of a rollback game.
void RaiseEvents(CInstance* a, CInstance* b, bool refresh)
{
    if (Solid(a) || Solid(b)) {
        MoveBack(a);
        MoveBack(b);
    }
    PerformInstanceEvent(a, b, EVENT_COLLISION, b->m_objectIndex);
    PerformInstanceEvent(b, a, EVENT_COLLISION, a->m_objectIndex);
    if (Solid(a) || Solid(b)) {
        a->UpdatePath();
        b->UpdatePath();
        a->SetPosition(a->m_x + a->m_hspeed, a->m_y + a->m_vspeed);
        b->SetPosition(b->m_x + b->m_hspeed, b->m_y + b->m_vspeed);
        if (Collision_Instances(a, b, refresh)) {
            MoveBack(a);
            MoveBack(b);
        }
    }
}

void HandlePair(int32_t index)
{
    CInstance* a = s_pairs[index].self;
    CInstance* b = s_pairs[index].other;
    if (a == nullptr || b == nullptr || !Collision_Instances(a, b, false))
        return;
    if (((a->m_instanceFlags | b->m_instanceFlags) & INSTANCE_DEACTIVATED) != 0)
        return;
    ++s_stats.events;
    Collision_QueueCheck(b);
    RaiseEvents(a, b, false);
}

// While a rollback game runs: every pair of instances of two objects joined by a collision event
// where one of them is managed, tested without the tree.
void ManagedPairs()
{
    for (int32_t low = 0; low < g_ObjectCount; ++low) {
        CObject* lowObject = Object_Data(low);
        if (lowObject == nullptr || (lowObject->m_flags & OBJECT_COLLISION_EVENTS) == 0)
            continue;
        for (int32_t high = low; high < g_ObjectCount; ++high) {
            CObject* highObject = Object_Data(high);
            if (highObject == nullptr || ((lowObject->m_flags | highObject->m_flags) & OBJECT_MANAGED) == 0 ||
                !Object_HasCollisionPair(low, high))
                continue;
            for (auto* na = lowObject->m_instances.Head(); na != nullptr;) {
                auto* nextA = na->next;
                CInstance* a = na->value;
                for (auto* nb = Flagged(a) ? nullptr : highObject->m_instances.Head(); nb != nullptr;) {
                    auto* nextB = nb->next;
                    CInstance* b = nb->value;
                    if (!Flagged(a) && !Flagged(b) && Collision_Instances(a, b, true))
                        RaiseEvents(a, b, true);
                    nb = nextB;
                }
                na = nextA;
            }
        }
    }
}
} // namespace

void Collision_EventPass()
{
    ProfilerScope scope(PROFILE_SECTION, 0);
    s_pairCount = 0;
    CollisionLinkList keep;
    if (g_pCollisionTree != nullptr) {
        Collision_UpdatePending();
        for (CInstance* self = CollisionList_Front(&g_CollisionCheck); self != nullptr;
             self = CollisionList_Front(&g_CollisionCheck)) {
            if (Flagged(self)) {
                CollisionList_Unlink(&self->m_checkLink);
                continue;
            }
            float box[4];
            Collision_NormalisedBox(self, box);
            CheckContext context{self};
            Collision_Search(box, RecordCandidate, &context);
            CollisionList_Unlink(&self->m_checkLink);
            // Animated precise instances are examined again next pass although they did not move.
            const CSprite* sprite = Sprite_Data(self->MaskSprite());
            if ((self->m_instanceFlags & INSTANCE_PRECISE) != 0 && sprite != nullptr && sprite->m_numFrames > 1)
                CollisionList_Queue(&keep, &self->m_checkLink, self);
            self->m_collisionPassStamp = g_CollisionPassStamp;
        }
    }
    ++g_CollisionPassStamp;
    s_stats = {0, 0};
    CollisionList_Clear(&g_CollisionCheck);
    // Kept instances go to the front in their order on the keep list.
    while (keep.sentinel.prev != &keep.sentinel) {
        CollisionLink* last = keep.sentinel.prev;
        CollisionList_Unlink(last);
        CollisionList_Queue(&g_CollisionCheck, last, last->instance);
    }
    for (int32_t i = 0; i < s_pairCount; ++i)
        HandlePair(i);
    s_pairCount = 0;
    if (Run_IsRollbackActive())
        ManagedPairs();
}

CollisionPassStats Collision_LastPassStats()
{
    return s_stats;
}

void Collision_DropFromPass(CInstance* instance)
{
    for (int32_t i = 0; i < s_pairCount; ++i) {
        if (s_pairs[i].self == instance)
            s_pairs[i].self = nullptr;
        if (s_pairs[i].other == instance)
            s_pairs[i].other = nullptr;
    }
}

void Collision_FreePairs()
{
    MemoryManager::Free(s_pairs);
    s_pairs = nullptr;
    s_pairCapacity = s_pairCount = 0;
}
