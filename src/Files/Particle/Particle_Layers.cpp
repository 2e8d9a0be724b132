/*
 * Ties particle systems to elements on the layers of the current room and keeps two links in step:
 * the element holds the system's id, the system holds the element's. A system is moved by removing
 * its element and placing a new one. Depth changes gather in a queue that
 * ParticleSystem_ApplyDepthChanges carries out together. At a room change ParticleSystem_RoomEnd
 * takes the elements off and notes layer names by system id; ParticleSystem_RoomStart, run once
 * the new room is current, uses those names to place the survivors.
 */
#include "Files/Particle/Particle_Layers.h"

#include "Files/Particle/Particle_System.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_Layers.h"
#include "Files/GameFile/GameFile_Version.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Ids in the order of their first change, each at most once. Depths are not kept here, so the last
// one set counts.
std::vector<int32_t> s_depthQueue;
// Between the end of one room and the start of the next: the name of the layer each persistent
// system was on, by system id (empty: placed by depth).
std::vector<std::string> s_savedLayerNames;

CLayerParticleElement* NewElement(int32_t systemId)
{
    CLayerParticleElement* element = CLayerManager::GetNewParticleElement();
    if (element != nullptr)
        element->m_systemID = systemId;
    return element;
}

// Places a new element of the system at a depth of the current room (truncated toward zero); its
// id or -1.
int32_t PlaceAtDepth(int32_t systemId, float depth)
{
    CLayerParticleElement* element = NewElement(systemId);
    if (element == nullptr)
        return -1;
    // The cast drops the fraction, so 10.9 goes to 10 and -10.9 to -10.
    return CLayerManager::AddNewElementAtDepth(Run_CurrentRoom, static_cast<int32_t>(depth), element, true, true);
}
} // namespace

bool ParticleLayers_Enabled()
{
    return Runner_IsNewerGame();
}

// Called before the system has an id, so the element carries -1 until
// ParticleLayers_SetElementSystem fills it in. A result of 0 with *element null is a success
// without a room; callers must test the element to tell it from a placed one.
int32_t ParticleLayers_PlaceNewElement(int32_t layerId, CLayerParticleElement** element, float* depth)
{
    CRoom* current = Run_CurrentRoom;
    *element = nullptr;
    *depth = 0.0f;
    CLayer* layer = nullptr;
    CRoom* target = nullptr;
    if (layerId != -1) {
        target = CLayerManager::GetTargetRoom();
        layer = CLayerManager::GetLayerFromID(target, layerId);
        if (target == nullptr || layer == nullptr)
            return -1;
    }
    if (current == nullptr)
        return 0;
    CLayerParticleElement* made = NewElement(-1);
    if (made == nullptr)
        return -1;
    const int32_t id = layer != nullptr && target == current
                           ? CLayerManager::AddNewElement(current, layer, made, true)
                           : CLayerManager::AddNewElementAtDepth(current, 0, made, true, true);
    if (id == -1)
        return -1;
    *element = made;
    // Reports the layer the element landed on, which is not the one asked for when the target room
    // is not the current one.
    if (made->m_pLayer != nullptr)
        *depth = static_cast<float>(made->m_pLayer->m_depth);
    return id;
}

void ParticleLayers_SetElementSystem(CLayerParticleElement* element, int32_t systemId)
{
    element->m_systemID = systemId;
}

void ParticleLayers_ResetToDepthZero(int32_t id, CParticleSystem* system)
{
    if (!ParticleLayers_Enabled() || Run_CurrentRoom == nullptr)
        return;
    CLayer* layer = nullptr;
    const CLayerElementBase* element = CLayerManager::GetElementFromID(Run_CurrentRoom, system->elementId, &layer);
    if (element != nullptr && layer != nullptr && layer->m_depth == 0)
        return;
    ParticleLayers_RemoveElement(system->elementId);
    system->elementId = PlaceAtDepth(id, 0.0f);
}

// Leaves the system's elementId as it was; the caller must overwrite it, or it keeps naming an
// element that is gone.
void ParticleLayers_RemoveElement(int32_t elementId)
{
    if (elementId != -1 && Run_CurrentRoom != nullptr)
        CLayerManager::RemoveElement(Run_CurrentRoom, elementId, true, false);
}

void ParticleLayers_QueueDepthChange(int32_t id)
{
    if (std::find(s_depthQueue.begin(), s_depthQueue.end(), id) == s_depthQueue.end())
        s_depthQueue.push_back(id);
}

// Needed when a system is freed: ids are reused, and a change left in the queue would move the
// next system in that slot.
void ParticleLayers_ForgetDepthChange(int32_t id)
{
    std::erase(s_depthQueue, id);
}

void ParticleSystem_ApplyDepthChanges()
{
    // Moving an element may not queue again, but take the queue first all the same.
    std::vector<int32_t> queue;
    // An id queued while the loop runs goes into the emptied s_depthQueue and waits for the next
    // pass, without upsetting the iteration.
    queue.swap(s_depthQueue);
    for (int32_t id : queue)
        ParticleSystem_MoveToLayerDepth(id);
}

int32_t ParticleSystem_GetLayer(int32_t id)
{
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || Run_CurrentRoom == nullptr)
        return -1;
    CLayer* layer = nullptr;
    if (CLayerManager::GetElementFromID(Run_CurrentRoom, system->elementId, &layer) == nullptr || layer == nullptr)
        return -1;
    return layer->m_id;
}

void ParticleSystem_SetLayer(int32_t id, int32_t layerId)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !ParticleLayers_Enabled())
        return;
    ParticleLayers_RemoveElement(system->elementId);
    CRoom* target = CLayerManager::GetTargetRoom();
    if (target == nullptr)
        return;
    CLayer* layer = CLayerManager::GetLayerFromID(target, layerId);
    if (layer == nullptr || target != Run_CurrentRoom) {
        // The system waits without an element until its depth is set or the room changes.
        system->elementId = -1;
        return;
    }
    CLayerParticleElement* element = NewElement(id);
    system->elementId = element != nullptr ? CLayerManager::AddNewElement(target, layer, element, true) : -1;
    // Set before the fallback below, which then places the system at the depth of the layer it
    // could not join.
    system->depth = static_cast<float>(layer->m_depth);
    if (system->elementId == -1)
        system->elementId = PlaceAtDepth(id, system->depth);
}

void ParticleSystem_MoveToLayerDepth(int32_t id)
{
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr || !ParticleLayers_Enabled())
        return;
    ParticleLayers_RemoveElement(system->elementId);
    system->elementId = Run_CurrentRoom != nullptr ? PlaceAtDepth(id, system->depth) : -1;
}

void ParticleSystem_RoomEnd()
{
    if (!ParticleLayers_Enabled())
        return;
    const int32_t slots = ParticleSystem_SlotCount();
    s_savedLayerNames.resize(static_cast<size_t>(slots));
    for (int32_t id = 0; id < slots; ++id) {
        CParticleSystem* system = ParticleSystem_Get(id);
        if (system == nullptr)
            continue;
        // The layer's name is kept before the element goes: removing the last element of a
        // dynamic layer frees the layer.
        std::string layerName;
        if (system->elementId != -1) {
            CLayer* layer = nullptr;
            // The name stays empty for a dynamic or unnamed layer, so the next room places that
            // system by depth.
            if (CLayerManager::GetElementFromID(Run_CurrentRoom, system->elementId, &layer) != nullptr &&
                layer != nullptr && !layer->m_dynamic && layer->m_pName != nullptr)
                layerName = layer->m_pName;
            ParticleLayers_RemoveElement(system->elementId);
            // With -1 here, ParticleSystem_Destroy below has no element to remove a second time.
            system->elementId = -1;
        }
        std::string& saved = s_savedLayerNames[static_cast<size_t>(id)];
        if (system->destroyAtRoomEnd) {
            // Destroying empties the slot without shortening the table, so the loop's bound and
            // the remaining ids stay valid.
            ParticleSystem_Destroy(id);
            saved.clear();
        } else {
            saved = layerName;
        }
    }
}

void ParticleSystem_RoomStart()
{
    if (!ParticleLayers_Enabled())
        return;
    CRoom* room = Run_CurrentRoom;
    const int32_t slots = ParticleSystem_SlotCount();
    // Systems made since the room end may have lengthened the table; their empty names send them
    // to their depth.
    if (s_savedLayerNames.size() < static_cast<size_t>(slots))
        s_savedLayerNames.resize(static_cast<size_t>(slots));
    for (int32_t id = 0; id < slots && room != nullptr; ++id) {
        CParticleSystem* system = ParticleSystem_Get(id);
        if (system == nullptr || system->elementId != -1)
            continue;
        const std::string& saved = s_savedLayerNames[static_cast<size_t>(id)];
        CLayer* layer = nullptr;
        if (!saved.empty()) {
            layer = CLayerManager::GetLayerFromName(room, saved.c_str());
            if (layer == nullptr)
                layer = CLayerManager::AddLayer(room, static_cast<int32_t>(system->depth), saved.c_str());
        }
        // Without a layer this element is given back, since PlaceAtDepth makes its own; that call
        // also catches a failed AddNewElement.
        CLayerParticleElement* element = NewElement(id);
        if (layer != nullptr && element != nullptr)
            system->elementId = CLayerManager::AddNewElement(room, layer, element, true);
        else if (element != nullptr)
            CLayerManager::FreeElement(element);
        if (system->elementId == -1)
            system->elementId = PlaceAtDepth(id, system->depth);
    }
    s_savedLayerNames.clear();
}
