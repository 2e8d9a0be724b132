/*
 * Turns the target of a with block into a flat vector of active instances. A room or
 * single-instance target is pushed straight to the output, while an object target passes through
 * g_WithList, whose membership test drops duplicates without a search. That shared list must be
 * empty when a gather starts, and draining it into the output restores this. The list functions
 * keep a node's owner pointer, its two links and the owner's count in step.
 */
#include "Files/Object/Object_WithList.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Iterator.h"
#include "Files/Object/Object_Pending.h"
#include "Files/Object/Object_RoomInstances.h"
#include "Files/Object/Object_IdMap.h"

WithList g_WithList;

namespace {
bool IsActive(const CInstance* instance)
{
    return (instance->m_instanceFlags & INSTANCE_SKIP_MASK) == 0;
}

// The instance's object is the target or descends from it.
bool BelongsTo(const CInstance* instance, int32_t objectIndex)
{
    const CObject* object = instance->m_pObject;
    return object != nullptr && (object->m_index == objectIndex || object->IsDescendantOf(objectIndex));
}

void GatherRoom(std::vector<KKObjectBase*>* out)
{
    CInstance* head = Run_RoomInstances != nullptr ? Run_RoomInstances->m_pActiveHead : nullptr;
    for (CInstance* instance = head; instance != nullptr; instance = instance->m_pRoomNext)
        if (IsActive(instance))
            out->push_back(instance);
}

void GatherObject(int32_t objectIndex, std::vector<KKObjectBase*>* out)
{
    if (CObject* object = Object_Data(objectIndex)) {
        // Append moves an instance that is already listed to the end, so even a repeated entry
        // here yields one result.
        for (auto* node = object->m_descendantInstances.Head(); node != nullptr; node = node->next)
            if (node->value != nullptr && IsActive(node->value))
                WithList_Append(&g_WithList, node->value);
    }
    for (const PointerList* pending : {&g_ChangedInstances, &g_ActivationChanges}) {
        for (int32_t i = 0; i < pending->count; ++i) {
            auto* instance = static_cast<CInstance*>(pending->items[i]);
            // The pending lists are not kept per object, so each entry is matched against the
            // target here.
            if (IsActive(instance) && BelongsTo(instance, objectIndex))
                WithList_AppendUnlessPresent(&g_WithList, instance);
        }
    }
    while (CInstance* instance = WithList_TakeFirst(&g_WithList))
        out->push_back(instance);
}
} // namespace

void WithList_GatherTargets(int32_t target, std::vector<KKObjectBase*>* out)
{
    // TARGET_ALL is itself negative, so it is tested before the sign; other negative targets leave
    // the output untouched.
    if (target == TARGET_ALL) {
        GatherRoom(out);
    } else if (target >= OBJECT_INDEX_LIMIT) {
        KKObjectBase* found = Instance_FindByID(target);
        if (found != nullptr && found->m_objectKind == OBJECT_KIND_INSTANCE && IsActive(static_cast<CInstance*>(found)))
            out->push_back(found);
    } else if (target >= 0) {
        GatherObject(target, out);
    }
}

WithList::WithList()
{
    sentinel.next = sentinel.previous = &sentinel;
}

WithList::~WithList()
{
    // Detaches the remaining nodes, which live inside instances and would otherwise keep pointing
    // at this sentinel.
    while (WithList_TakeFirst(this) != nullptr) {
    }
}

void WithList_Unlink(WithListNode* node)
{
    if (node->list == nullptr)
        return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    --node->list->count;
    node->next = node->previous = nullptr;
    node->list = nullptr;
}

void WithList_Append(WithList* list, CInstance* instance)
{
    WithListNode* node = &instance->m_withNode;
    WithList_Unlink(node);
    // An empty list needs no special case: the sentinel is then its own previous, so both
    // neighbours are the sentinel.
    node->previous = list->sentinel.previous;
    node->next = &list->sentinel;
    node->previous->next = node;
    list->sentinel.previous = node;
    node->list = list;
    ++list->count;
}

bool WithList_AppendUnlessPresent(WithList* list, CInstance* instance)
{
    if (instance->m_withNode.list == list)
        return true;
    WithList_Append(list, instance);
    return false;
}

CInstance* WithList_TakeFirst(WithList* list)
{
    WithListNode* first = list->sentinel.next;
    if (first == &list->sentinel)
        return nullptr;
    WithList_Unlink(first);
    // Unlinking leaves the node's instance pointer intact, so it can still be read.
    return first->instance;
}
