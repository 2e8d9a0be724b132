#pragma once
// The particle record, its making from a type at a point, and the per-step update of a system:
// ageing with death and step spawns, motion with gravity and wiggles, size, colour and alpha over
// the life, then the emitters' streams. The order of random draws is fixed, since games seed the
// generator.

#include <cstdint>

struct CParticle {
    uint8_t alive;
    int32_t type;
    int32_t age;
    int32_t lifetime;
    float x, y;
    float xPrevious, yPrevious;
    float speed;
    float direction;
    float angle;
    int32_t colour;
    float alpha;
    float size;
    int32_t frameOffset;
    int32_t seed;
    // cos and sin of the direction, valid while the direction equals dirCached or while dirStale
    // is set: then a gravity fold has left the direction as this vector and its degrees are out of
    // date (Particle_Direction reads them).
    float dirCached, dirCos, dirSin;
    uint8_t dirStale;
};

// The particle's direction in degrees.
float Particle_Direction(const CParticle& particle);

struct CParticleSystem;

// Grows the system's particle list to hold at least count particles (exactly count slots).
void ParticleList_Reserve(CParticleSystem* system, int32_t count);
// Fills a zero-filled record from the type; nothing when the type does not exist.
void Particle_Init(float x, float y, int32_t type, CParticle* particle);
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number);
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t number);
// One update of one system, whatever its automatic update flag.
void ParticleSystem_Update(int32_t system);
// The per-step update of every system whose automatic update is on, in id order.
void ParticleSystem_UpdateAll();
void ParticleSystem_AgeParticles(int32_t system);
void ParticleSystem_MoveParticles(int32_t system);
void ParticleSystem_UpdateAppearance(int32_t system);

// One ageing pass appends at most this many particles by death and step spawns, plus twice the
// particles it started with; spawns past that are dropped, so types that keep spawning particles
// which die at once cannot hold the pass forever.
constexpr int32_t PARTICLE_SPAWN_BUDGET_BASE = 100000;
