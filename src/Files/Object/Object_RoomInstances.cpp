/*
 * Keeps instances on two doubly linked lists that share one pair of link fields, so an instance
 * can be on only one list at a time. Neither linking function unlinks first, so an instance must
 * be taken off its list before it is linked again. Its deactivated flag then picks the head, tail
 * and count that an unlink corrects.
 */
#include "Files/Object/Object_RoomInstances.h"

#include "Files/Object/Object_Instance.h"

CRoomInstances* Run_RoomInstances = nullptr;
int32_t Run_PendingRoom = RUN_ROOM_NONE;

void CRoomInstances::UnlinkInstance(CInstance* instance)
{
    const bool deactivated = (instance->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) != 0;
    CInstance*& head = deactivated ? m_pDeactiveHead : m_pActiveHead;
    CInstance*& tail = deactivated ? m_pDeactiveTail : m_pActiveTail;
    // The head has no previous link either, so only comparing with the head shows that the
    // instance is on no list.
    if (instance->m_pRoomPrev == nullptr && head != instance)
        return;
    (instance->m_pRoomPrev != nullptr ? instance->m_pRoomPrev->m_pRoomNext : head) = instance->m_pRoomNext;
    (instance->m_pRoomNext != nullptr ? instance->m_pRoomNext->m_pRoomPrev : tail) = instance->m_pRoomPrev;
    instance->m_pRoomNext = instance->m_pRoomPrev = nullptr;
    --(deactivated ? m_deactiveCount : m_activeCount);
    instance->m_instanceFlags &= ~INSTANCE_IN_DEACTIVATED_LIST;
}

void CRoomInstances::InsertActive(CInstance* instance, EqualDepth place)
{
    // Compares with the depth each entry was linked at. With list depths 0, 5, 9 and a new 5,
    // Behind lands after the 5 and InFront after the 0.
    const auto goesAfter = [instance, place](const CInstance* entry) {
        return place == EqualDepth::Behind ? instance->m_depth >= entry->m_sortDepth
                                           : instance->m_depth > entry->m_sortDepth;
    };
    CInstance* after = m_pActiveTail;
    while (after != nullptr && !goesAfter(after))
        after = after->m_pRoomPrev;
    LinkActive(instance, after);
    instance->m_sortDepth = instance->m_depth;
}

void CRoomInstances::LinkActive(CInstance* instance, CInstance* after)
{
    instance->m_pRoomPrev = after;
    instance->m_pRoomNext = after != nullptr ? after->m_pRoomNext : m_pActiveHead;
    (after != nullptr ? after->m_pRoomNext : m_pActiveHead) = instance;
    (instance->m_pRoomNext != nullptr ? instance->m_pRoomNext->m_pRoomPrev : m_pActiveTail) = instance;
    ++m_activeCount;
}

void CRoomInstances::LinkDeactivated(CInstance* instance)
{
    instance->m_pRoomNext = nullptr;
    instance->m_pRoomPrev = m_pDeactiveTail;
    (m_pDeactiveTail != nullptr ? m_pDeactiveTail->m_pRoomNext : m_pDeactiveHead) = instance;
    m_pDeactiveTail = instance;
    ++m_deactiveCount;
    instance->m_instanceFlags |= INSTANCE_IN_DEACTIVATED_LIST;
}
