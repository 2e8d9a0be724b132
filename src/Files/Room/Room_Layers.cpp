#include "Files/Room/Room_Layers.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Class.h"

#include <algorithm>

namespace {
int32_t s_lastLayerId = 0;

CRoomLayers& LayersOf(CRoom* room)
{
    if (room->m_pLayers == nullptr)
        room->m_pLayers = std::make_unique<CRoomLayers>();
    return *room->m_pLayers;
}

CLayer* LayerHolding(CRoom* room, const CInstance* instance)
{
    if (room->m_pLayers == nullptr)
        return nullptr;
    for (const auto& layer : room->m_pLayers->layers)
        if (std::find(layer->m_instances.begin(), layer->m_instances.end(), instance) != layer->m_instances.end())
            return layer.get();
    return nullptr;
}

CLayer* Insert(CRoom* room, std::unique_ptr<CLayer> layer)
{
    auto& layers = LayersOf(room).layers;
    const auto at = std::upper_bound(layers.begin(), layers.end(), layer->m_depth,
                                     [](int32_t depth, const auto& other) { return depth < other->m_depth; });
    return layers.insert(at, std::move(layer))->get();
}
} // namespace

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name)
{
    auto layer = std::make_unique<CLayer>();
    layer->m_id = ++s_lastLayerId;
    layer->m_name = name != nullptr ? name : "";
    layer->m_depth = depth;
    return Insert(room, std::move(layer));
}

void CLayerManager::AddInstance(CRoom* room, CInstance* instance)
{
    CLayer* layer = instance->m_layer >= 0 ? GetLayerFromID(room, instance->m_layer) : nullptr;
    const auto depth = static_cast<int32_t>(instance->m_depth);
    if (layer == nullptr && room->m_pLayers != nullptr)
        for (const auto& candidate : room->m_pLayers->layers)
            if (candidate->m_dynamic && candidate->m_depth == depth) {
                layer = candidate.get();
                break;
            }
    if (layer == nullptr) {
        layer = AddLayer(room, depth, "");
        layer->m_dynamic = true;
    }
    AddInstanceToLayer(room, layer, instance);
}

void CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance)
{
    if (layer == nullptr)
        return;
    RemoveInstance(room, instance);
    layer->m_instances.push_back(instance);
    instance->m_layer = layer->m_id;
    instance->m_depth = static_cast<float>(layer->m_depth);
    instance->m_instanceFlags |= INSTANCE_ON_LAYER;
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance)
{
    CLayer* layer = LayerHolding(room, instance);
    if (layer != nullptr)
        std::erase(layer->m_instances, instance);
    instance->m_instanceFlags &= ~INSTANCE_ON_LAYER;
}

void CLayerManager::RelinkInstanceElement(CRoom* room, CInstance* instance)
{
    CLayer* layer = LayerHolding(room, instance);
    if (layer == nullptr)
        return;
    std::erase(layer->m_instances, instance);
    layer->m_instances.push_back(instance);
}

void CLayerManager::BuildRoomLayers(CRoom* target, const CRoom* source)
{
    if (source->m_pLayers == nullptr)
        return;
    for (const auto& layer : source->m_pLayers->layers) {
        auto copy = std::make_unique<CLayer>();
        copy->m_id = layer->m_id;
        copy->m_name = layer->m_name;
        copy->m_depth = layer->m_depth;
        copy->m_xOffset = layer->m_xOffset;
        copy->m_yOffset = layer->m_yOffset;
        copy->m_hSpeed = layer->m_hSpeed;
        copy->m_vSpeed = layer->m_vSpeed;
        copy->m_visible = layer->m_visible;
        copy->m_dynamic = layer->m_dynamic;
        Insert(target, std::move(copy));
    }
}

void CLayerManager::CleanRoomLayers(CRoom* room)
{
    room->m_pLayers.reset();
}

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id)
{
    if (room == nullptr || room->m_pLayers == nullptr)
        return nullptr;
    for (const auto& layer : room->m_pLayers->layers)
        if (layer->m_id == id)
            return layer.get();
    return nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name)
{
    if (room == nullptr || room->m_pLayers == nullptr || name == nullptr)
        return nullptr;
    for (const auto& layer : room->m_pLayers->layers)
        if (layer->m_name == name)
            return layer.get();
    return nullptr;
}

int32_t CLayerManager::GetInstanceLayerID(CRoom*, int32_t)
{
    return -1;
}

void InitLayerFunctions() {}
