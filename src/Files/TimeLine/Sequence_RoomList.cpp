#include "Files/TimeLine/Sequence_RoomList.h"

#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/TimeLine/Sequence_Tables.h"

#include <algorithm>

void SequenceManager_AddRoomSequences(SequenceManager* manager, CRoom* room, std::span<const uint32_t> indices)
{
    if (manager == nullptr || room == nullptr || room->m_pLayers == nullptr || indices.empty())
        return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
    // A new layer's id lies above the id base, which rises to it.
    CLayerManager::SetLayerIDBase(layer->m_id);
    // Only slots below the count of occupied slots are used: an index past it is skipped as an
    // empty slot is, even when a slot before it was emptied.
    for (const uint32_t index : indices) {
        if (index >= static_cast<uint32_t>(std::max(manager->sequenceCount, 0)) ||
            SequenceManager_Get(manager, static_cast<int32_t>(index)) == nullptr)
            continue;
        CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
        element->m_sequenceIndex = static_cast<int32_t>(index);
        element->m_instanceIndex = -1;
        element->m_x = 0.0f;
        CLayerManager::AddNewElement(room, layer, element, false);
    }
}
