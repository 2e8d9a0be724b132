#pragma once
// stand-in: the least of the room layers that rooms and instance commands call: a room's layers with their
// id, name, depth, offsets and speeds, the instances placed on each, and the lookups by id and by
// name. Layer elements other than instances, the layer list of the game file and layer drawing
// are not here yet.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CInstance;
class CRoom;

class CLayer {
public:
    int32_t m_id = 0;
    std::string m_name;
    int32_t m_depth = 0;
    float m_xOffset = 0.0f;
    float m_yOffset = 0.0f;
    float m_hSpeed = 0.0f;
    float m_vSpeed = 0.0f;
    bool m_visible = true;
    bool m_dynamic = false;              // made for an instance's depth
    std::vector<CInstance*> m_instances; // instance elements, in placing order
};

// The layers of one room, ordered by depth (lowest first; equal depths in making order).
struct CRoomLayers {
    std::vector<std::unique_ptr<CLayer>> layers;
};

class CLayerManager {
public:
    // A new layer with the next layer id.
    static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name);
    // Puts the instance on its recorded layer when that exists, else on the first dynamic layer at
    // its depth, else on a new dynamic layer made at that depth.
    static void AddInstance(CRoom* room, CInstance* instance);
    // Places the instance on the layer and records the layer's id and depth on the instance.
    static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
    static void RemoveInstance(CRoom* room, CInstance* instance);
    static void RelinkInstanceElement(CRoom* room, CInstance* instance);
    // The target gets layers of the same ids, names, depths, offsets and speeds, without instances.
    static void BuildRoomLayers(CRoom* target, const CRoom* source);
    static void CleanRoomLayers(CRoom* room);
    static CLayer* GetLayerFromID(CRoom* room, int32_t id);
    // The first layer of the room's depth-ordered list with exactly that name.
    static CLayer* GetLayerFromName(CRoom* room, const char* name);
    // The layer an instance id was placed on by the room's data; -1 when none.
    static int32_t GetInstanceLayerID(CRoom* room, int32_t instanceId);
};

// The layer, tilemap and tile built-ins; none is in the runner yet, so nothing is registered.
void InitLayerFunctions();
