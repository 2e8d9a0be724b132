/*
 * Walks the candidates of a target as a small state machine. Init resolves the target and picks
 * the first state, Next gives the current candidate and moves to a later list when one runs out,
 * and Advance steps past it, so callers loop over Next, their own work and Advance. An object
 * index goes through the object's descendant list, then pending object changes, then pending
 * activations, and last, when asked for, the room's deactivated list.
 */
#include "Files/Object/Object_Iterator.h"

#include "Files/Code/Code_JSObject.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"

namespace {
// The instance's object is the target or has it as an ancestor.
bool BelongsTo(const CInstance* instance, int32_t target)
{
    for (const CObject* object = instance->m_pObject; object != nullptr; object = object->m_pParent)
        if (object->m_index == target)
            return true;
    return false;
}

CInstance* At(const PointerList& list, int32_t index)
{
    return static_cast<CInstance*>(list.items[index]);
}

// Called after each move of the node, so the walk leaves the object list as soon as it runs out,
// even when it was empty from the start.
void StartObjectList(WithIterator* it)
{
    if (it->node == nullptr || it->node->value == nullptr) {
        it->state = 1;
        it->index = 0;
    }
}
} // namespace

void WithIterator_Init(WithIterator* it, int32_t target, KKObjectBase* self, KKObjectBase* other,
                       bool includeDeactivated)
{
    *it = WithIterator{nullptr, nullptr, nullptr, nullptr, nullptr, target, -1, 0, includeDeactivated};
    switch (target) {
    case TARGET_SELF:
        it->single = self;
        return;
    case TARGET_OTHER:
        it->single = other;
        return;
    case TARGET_GLOBAL:
        it->single = g_pGlobalObject;
        return;
    case TARGET_ALL:
        if (Run_RoomInstances != nullptr) {
            it->state = -2;
            it->roomCursor = Run_RoomInstances->m_pActiveHead;
        }
        return;
    default:
        break;
    }
    // Numbers from 100000 up are instance ids and lower ones object indexes: 100005 is looked up
    // as an instance, 12 as an object.
    if (target >= TARGET_INSTANCE_BASE) {
        it->single = Instance_FindByID(target);
        return;
    }
    it->object = Object_Data(target);
    // The state is still -1 with a null single here, so the first Next ends the walk.
    if (it->object == nullptr)
        return;
    it->state = 0;
    it->node = it->object->m_descendantInstances.Head();
    StartObjectList(it);
}

KKObjectBase* WithIterator_Next(WithIterator* it)
{
    // The loop lets an exhausted list fall through to the next one within the same call; null is
    // returned only when the whole sequence is over.
    for (;;) {
        switch (it->state) {
        case -2:
            return it->roomCursor;
        case -1:
            return it->single;
        case 0:
            return it->node != nullptr ? it->node->value : nullptr;
        case 1:
            // The index stays on the match, so Next gives the same instance until Advance moves
            // on.
            for (; it->index < g_ChangedInstances.count; ++it->index)
                if (BelongsTo(At(g_ChangedInstances, it->index), it->target))
                    return At(g_ChangedInstances, it->index);
            it->index = 0;
            it->state = 2;
            continue;
        case 2:
            for (; it->index < g_ActivationChanges.count; ++it->index) {
                CInstance* instance = At(g_ActivationChanges, it->index);
                if ((instance->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) != 0 && BelongsTo(instance, it->target))
                    return instance;
            }
            it->index = 0;
            it->state = 3;
            // State 3 with a null cursor is the finished state: further calls to Next keep
            // returning null.
            if (!it->includeDeactivated || Run_RoomInstances == nullptr) {
                it->tailCursor = nullptr;
                return nullptr;
            }
            it->tailCursor = Run_RoomInstances->m_pDeactiveHead;
            continue;
        case 3:
            for (; it->tailCursor != nullptr; it->tailCursor = it->tailCursor->m_pRoomNext)
                if (BelongsTo(it->tailCursor, it->target))
                    return it->tailCursor;
            return nullptr;
        default:
            return nullptr;
        }
    }
}

void WithIterator_Advance(WithIterator* it)
{
    switch (it->state) {
    case -2:
        // The link is read only now, after the caller's work, so the current instance must still
        // be alive and linked. Instances linked behind it in the meantime are reached.
        if (it->roomCursor != nullptr)
            it->roomCursor = it->roomCursor->m_pRoomNext;
        break;
    case -1:
        it->single = nullptr;
        break;
    case 0:
        if (it->node != nullptr)
            it->node = it->node->next;
        StartObjectList(it);
        break;
    case 1:
    case 2: {
        const int32_t count = it->state == 1 ? g_ChangedInstances.count : g_ActivationChanges.count;
        // Next left the index on a match, so it is below the count unless the list shrank during
        // the caller's work; the walk then goes on to the next state.
        if (it->index < count) {
            ++it->index;
        } else {
            ++it->state;
            it->index = 0;
        }
        break;
    }
    case 3:
        if (it->tailCursor != nullptr)
            it->tailCursor = it->tailCursor->m_pRoomNext;
        break;
    default:
        break;
    }
}

KKObjectBase* Instance_FirstOfTarget(KKObjectBase* self, KKObjectBase* other, int32_t target)
{
    WithIterator it;
    WithIterator_Init(&it, target, self, other, false);
    for (KKObjectBase* found; (found = WithIterator_Next(&it)) != nullptr; WithIterator_Advance(&it)) {
        // Only instances carry m_instanceFlags, so the kind is checked before the cast.
        if (found->m_objectKind != OBJECT_KIND_INSTANCE)
            return found;
        const uint32_t flags = static_cast<CInstance*>(found)->m_instanceFlags;
        // Self, other and all use the wider mask just as object indexes do; only a lookup by
        // instance id gets the narrower one.
        const uint32_t skip =
            target >= TARGET_INSTANCE_BASE ? INSTANCE_DESTROYED | INSTANCE_DESTROY_DEFERRED : INSTANCE_SKIP_MASK;
        if ((flags & skip) == 0)
            return found;
    }
    return nullptr;
}
