/*
 * Holds the table of particle systems and the calls that make, set, clear and free them by id; an
 * id that names no system is ignored or answered with 0, false or null. With room layers,
 * ParticleSystem_Create gets its element first, then the slot, then ties the two together, so a
 * failed placement uses up no slot. ParticleSystem_Destroy undoes this and drops any queued depth
 * change before the slot can be reused.
 */
#include "Files/Particle/Particle_System.h"

#include "Files/Particle/Particle_Layers.h"
#include "Files/Particle/Particle_Table.h"

namespace {
ParticleTable<CParticleSystem> s_systems;

// Leaves elementId and destroyAtRoomEnd alone, so a cleared system keeps its element and still
// ends or survives with its room as before.
void ResetSettings(CParticleSystem* system)
{
    system->oldestFirst = 1;
    system->depth = 0.0f;
    system->x = system->y = 0.0f;
    system->automaticUpdate = 1;
    system->automaticDraw = 1;
}
} // namespace

CParticleSystem* ParticleSystem_Get(int32_t id)
{
    return s_systems.Get(id);
}

int32_t ParticleSystem_SlotCount()
{
    return s_systems.SlotCount();
}

void ParticleSystem_FreeContents(CParticleSystem* system)
{
    system->particles.clear();
    system->particles.shrink_to_fit();
    system->particleCount = 0;
    ParticleEmitter_FreeList(system);
}

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    CLayerParticleElement* element = nullptr;
    int32_t elementId = -1;
    float layerDepth = 0.0f;
    if (ParticleLayers_Enabled()) {
        elementId = ParticleLayers_PlaceNewElement(layerId, &element, &layerDepth);
        if (elementId == -1)
            return -1;
    }
    const int32_t id = s_systems.TakeSlot();
    CParticleSystem* system = s_systems.Get(id);
    system->elementId = -1;
    // Must come before the depth is set below, since it puts the depth back to 0.
    ParticleSystem_Clear(id, false);
    // Tests the element, not the id: without a current room the id is 0 and there is no element to
    // tie.
    if (element != nullptr) {
        ParticleLayers_SetElementSystem(element, id);
        system->elementId = elementId;
        system->destroyAtRoomEnd = !persistent;
        if (layerId != -1)
            system->depth = layerDepth;
    }
    return id;
}

void ParticleSystem_Clear(int32_t id, bool relayer)
{
    CParticleSystem* system = s_systems.Get(id);
    if (system == nullptr)
        return;
    ParticleSystem_FreeContents(system);
    ResetSettings(system);
    if (relayer)
        ParticleLayers_ResetToDepthZero(id, system);
}

void ParticleSystem_Destroy(int32_t id)
{
    CParticleSystem* system = s_systems.Get(id);
    if (system == nullptr)
        return;
    ParticleSystem_Clear(id, false);
    if (ParticleLayers_Enabled()) {
        ParticleLayers_RemoveElement(system->elementId);
        system->elementId = -1;
        system->destroyAtRoomEnd = 0;
    }
    ParticleLayers_ForgetDepthChange(id);
    s_systems.Free(id);
}

void ParticleSystem_DestroyAll()
{
    for (int32_t id = 0; id < s_systems.SlotCount(); ++id)
        ParticleSystem_Destroy(id);
    s_systems.FreeAll();
}

// The contents are freed one system at a time because the count of emitters in use lives outside
// the records; dropping the table alone would leave it too high.
void ParticleSystem_ForgetAll()
{
    for (int32_t id = 0; id < s_systems.SlotCount(); ++id) {
        if (CParticleSystem* system = s_systems.Get(id))
            ParticleSystem_FreeContents(system);
        ParticleLayers_ForgetDepthChange(id);
    }
    s_systems.FreeAll();
}

bool ParticleSystem_Exists(int32_t id)
{
    return s_systems.Get(id) != nullptr;
}

void ParticleSystem_DrawOrder(int32_t id, bool oldestFirst)
{
    if (CParticleSystem* system = s_systems.Get(id))
        system->oldestFirst = oldestFirst;
}

// Only the stored depth changes at once; until the queue is applied, ParticleSystem_GetLayer still
// gives the old layer.
void ParticleSystem_Depth(int32_t id, float depth)
{
    if (CParticleSystem* system = s_systems.Get(id)) {
        system->depth = depth;
        ParticleLayers_QueueDepthChange(id);
    }
}

void ParticleSystem_Position(int32_t id, float x, float y)
{
    if (CParticleSystem* system = s_systems.Get(id)) {
        system->x = x;
        system->y = y;
    }
}

void ParticleSystem_AutomaticUpdate(int32_t id, bool on)
{
    if (CParticleSystem* system = s_systems.Get(id))
        system->automaticUpdate = on;
}

void ParticleSystem_AutomaticDraw(int32_t id, bool on)
{
    if (CParticleSystem* system = s_systems.Get(id))
        system->automaticDraw = on;
}

// Emitters and settings stay, unlike in ParticleSystem_Clear, so streams can go on making
// particles.
void ParticleSystem_ClearParticles(int32_t id)
{
    if (CParticleSystem* system = s_systems.Get(id)) {
        system->particles.clear();
        system->particles.shrink_to_fit();
        system->particleCount = 0;
    }
}

int32_t ParticleSystem_ParticleCount(int32_t id)
{
    const CParticleSystem* system = s_systems.Get(id);
    return system != nullptr ? system->particleCount : 0;
}

int32_t ParticleSystem_GetCounts(int32_t* highestId, int32_t* slotCount)
{
    return s_systems.Counts(highestId, slotCount);
}
