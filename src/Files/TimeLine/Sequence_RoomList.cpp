#include "Files/TimeLine/Sequence_RoomList.h"

#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/TimeLine/Sequence_Tables.h"

void SequenceManager_AddRoomSequences(SequenceManager* manager, CRoom* room, std::span<const uint32_t> indices)
{
    if (manager == nullptr || room == nullptr || room->m_pLayers == nullptr || indices.empty())
        return;
    CLayer* layer = CLayerManager::AddLayer(room, 0, "Sequence");
    // A new layer's id lies above the id base, which rises to it.
    CLayerManager::SetLayerIDBase(layer->m_id);
    // Any occupied slot counts, also past the number of occupied slots when an earlier one is empty.
    for (const uint32_t index : indices) {
        if (SequenceManager_Get(manager, static_cast<int32_t>(index)) == nullptr)
            continue;
        CLayerSequenceElement* element = CLayerManager::GetNewSequenceElement();
        element->m_sequenceIndex = static_cast<int32_t>(index);
        element->m_instanceIndex = -1;
        element->m_x = 0.0f;
        CLayerManager::AddNewElement(room, layer, element, false);
    }
}
