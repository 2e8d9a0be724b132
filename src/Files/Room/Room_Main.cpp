#include "Files/Room/Room_Main.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_Main.h"
#include "Platform/Hash.h"

namespace {
using InstanceIdMap = CHashMap<int32_t, CInstance*>;
InstanceIdMap* s_pInstanceIds = nullptr; // made on first use, freed by InstanceIdMap_Clear
int32_t s_lastInstanceId = 100000;

InstanceIdMap& Ids()
{
    if (s_pInstanceIds == nullptr)
        s_pInstanceIds = new InstanceIdMap();
    return *s_pInstanceIds;
}
} // namespace

void CRoom::LinkActive(CInstance* instance, CInstance* after)
{
    instance->m_pRoomPrev = after;
    instance->m_pRoomNext = after != nullptr ? after->m_pRoomNext : m_pActiveHead;
    (after != nullptr ? after->m_pRoomNext : m_pActiveHead) = instance;
    (instance->m_pRoomNext != nullptr ? instance->m_pRoomNext->m_pRoomPrev : m_pActiveTail) = instance;
    ++m_activeCount;
}

void CRoom::LinkDeactivated(CInstance* instance)
{
    instance->m_pRoomNext = nullptr;
    instance->m_pRoomPrev = m_pDeactiveTail;
    (m_pDeactiveTail != nullptr ? m_pDeactiveTail->m_pRoomNext : m_pDeactiveHead) = instance;
    m_pDeactiveTail = instance;
    ++m_deactiveCount;
    instance->m_instanceFlags |= INSTANCE_IN_DEACTIVATED_LIST;
}

void CRoom::UnlinkInstance(CInstance* instance)
{
    const bool deactivated = (instance->m_instanceFlags & INSTANCE_IN_DEACTIVATED_LIST) != 0;
    CInstance*& head = deactivated ? m_pDeactiveHead : m_pActiveHead;
    CInstance*& tail = deactivated ? m_pDeactiveTail : m_pActiveTail;
    const bool linked = instance->m_pRoomPrev != nullptr || head == instance;
    if (!linked)
        return;
    (instance->m_pRoomPrev != nullptr ? instance->m_pRoomPrev->m_pRoomNext : head) = instance->m_pRoomNext;
    (instance->m_pRoomNext != nullptr ? instance->m_pRoomNext->m_pRoomPrev : tail) = instance->m_pRoomPrev;
    instance->m_pRoomNext = instance->m_pRoomPrev = nullptr;
    --(deactivated ? m_deactiveCount : m_activeCount);
    instance->m_instanceFlags &= ~INSTANCE_IN_DEACTIVATED_LIST;
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, int32_t depth, int32_t objectIndex)
{
    auto* instance = new CInstance(x, y, Room_NewInstanceId(), objectIndex, true);
    instance->m_depth = static_cast<float>(depth);
    InstanceIdMap_Add(instance);
    CRoom* current = Run_CurrentRoom;
    Run_CurrentRoom = this;
    instance->UpdateRoomOrder();
    Run_CurrentRoom = current;
    return instance;
}

KKObjectBase* Instance_FindByID(int32_t id)
{
    const auto* element = Ids().Find(id);
    return element != nullptr ? element->value : nullptr;
}

void InstanceIdMap_Add(CInstance* instance)
{
    Ids().Insert(instance->m_id, instance);
}

void InstanceIdMap_Remove(CInstance* instance)
{
    const auto* element = Ids().Find(instance->m_id);
    if (element != nullptr && element->value == instance)
        Ids().Remove(instance->m_id);
}

void InstanceIdMap_Clear()
{
    delete s_pInstanceIds;
    s_pInstanceIds = nullptr;
}

std::vector<CInstance*> InstanceIdMap_Instances()
{
    std::vector<CInstance*> instances;
    if (s_pInstanceIds == nullptr)
        return instances;
    const InstanceIdMap::Element* elements = s_pInstanceIds->Elements();
    for (int32_t i = 0; i < s_pInstanceIds->Capacity(); ++i)
        if (elements[i].hash != 0)
            instances.push_back(elements[i].value);
    return instances;
}

int32_t Room_NewInstanceId()
{
    return ++s_lastInstanceId;
}

void Room_SetLastInstanceId(int32_t id)
{
    s_lastInstanceId = id;
}
