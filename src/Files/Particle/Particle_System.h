#pragma once
// Particle systems: the containers that own particles and emitters, with their drawing order,
// offset, depth and automatic update and draw flags. In a game with room layers each system has a
// particle element on a layer of the current room; persistent systems follow the game from room
// to room by their layer's name, the others end with their room.

#include "Files/Particle/Particle_Emitter.h"
#include "Files/Particle/Particle_Particle.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CParticleSystem {
    // The particle list: slots 0 to particleCount - 1 in creation order; the slots past the count may
    // hold stale records, reused when the list grows into them. Its size is the capacity.
    std::vector<std::unique_ptr<CParticle>> particles;
    int32_t particleCount = 0;
    // The emitter list; destroyed emitters keep their slot until it is reused.
    std::vector<std::unique_ptr<CParticleEmitter>> emitters;
    uint8_t oldestFirst = 1;
    float depth = 0.0f;
    float x = 0.0f, y = 0.0f;
    uint8_t automaticUpdate = 1;
    uint8_t automaticDraw = 1;
    int32_t elementId = -1;
    uint8_t destroyAtRoomEnd = 0;
};

// The system of an id, null when the id names none.
CParticleSystem* ParticleSystem_Get(int32_t id);
// The table's slot count (ids run below it).
int32_t ParticleSystem_SlotCount();

// A new system; layerId -1 places it at depth 0. -1 when no element could be had in layer mode.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Clear(int32_t id, bool relayer);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
// Frees every system without touching a room (start-up and shutdown, when no room is running).
void ParticleSystem_ForgetAll();
bool ParticleSystem_Exists(int32_t id);
void ParticleSystem_DrawOrder(int32_t id, bool oldestFirst);
// Sets the depth; the element moves at the next pass of pending changes.
void ParticleSystem_Depth(int32_t id, float depth);
void ParticleSystem_Position(int32_t id, float x, float y);
void ParticleSystem_AutomaticUpdate(int32_t id, bool on);
void ParticleSystem_AutomaticDraw(int32_t id, bool on);
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_SetLayer(int32_t id, int32_t layerId);
void ParticleSystem_MoveToLayerDepth(int32_t id);
void ParticleSystem_ClearParticles(int32_t id);
int32_t ParticleSystem_ParticleCount(int32_t id);
int32_t ParticleSystem_GetCounts(int32_t* highestId, int32_t* slotCount);
// Frees a system's particles and emitters (the count of emitters in use drops accordingly).
void ParticleSystem_FreeContents(CParticleSystem* system);

// Room changes (layer mode): detach every system from the room being left, ending the
// non-persistent ones; re-attach the others to the new room by their layer's name or depth.
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();
// The pending-change pass: moves the element of every system whose depth changed, then forgets them.
void ParticleSystem_ApplyDepthChanges();
