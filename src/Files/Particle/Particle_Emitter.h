#pragma once
// Emitters: regions of the room (rectangle, ellipse, diamond or line) in which a system makes
// particles with one of three random distributions, once on demand (a burst) or every update (a
// stream).

#include <cstdint>

struct CParticleEmitter {
    uint8_t inUse;
    int32_t streamNumber; // 0 no stream; negative: one particle with a chance of one in -n
    float xMin, xMax, yMin, yMax;
    int32_t distribution; // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape;        // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t streamType;
};

// A random value in [min, max) of the distribution; min without a draw when max is not above min.
float Particle_RandomRange(float min, float max, int32_t distribution);

int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t index);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t index);
void ParticleEmitter_Clear(int32_t system, int32_t index);
void ParticleEmitter_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax,
                            int32_t shape, int32_t distribution);
void ParticleEmitter_Stream(int32_t system, int32_t index, int32_t type, int32_t number);
void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, int32_t number);
// Emitters in use over all systems.
int32_t ParticleEmitter_InUseCount();
struct CParticleSystem;
// Frees a system's emitter list, lowering the count of emitters in use by those it held.
void ParticleEmitter_FreeList(CParticleSystem* system);
