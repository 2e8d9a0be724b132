#pragma once
// Particle types: the process-wide table of templates from which particles are made. A type says
// how its particles look, live, move and spawn; particles read it every step, so changing a type
// changes every live particle of it. Ids are table slots, the lowest free one reused first.

#include <cstdint>

constexpr int32_t PARTICLE_SHAPE_COUNT = 14;

struct CParticleType {
    int32_t sprite;
    uint8_t animate;
    uint8_t stretch;
    uint8_t randomFrame;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncr, sizeWiggle;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncr, speedWiggle;
    float dirMin, dirMax, dirIncr, dirWiggle;
    float gravAmount, gravDir;
    float angMin, angMax, angIncr, angWiggle;
    uint8_t angRelative;
    int32_t colourMode;
    int32_t colour[6];
    float alphaStart, alphaMiddle, alphaEnd;
    uint8_t additive;
    // The gravity's direction as a vector, kept for the motion pass; gravCachedDir says for which
    // direction it was worked out (NaN: not yet).
    float gravCachedDir, gravCos, gravSin;
    // The direction wiggle's 24 phases as turns (cos, sin), kept for the motion pass;
    // wiggleCachedAmount says for which amplitude they were worked out (NaN: not yet).
    float wiggleCachedAmount, wiggleCos[24], wiggleSin[24];
};

// The name of a shape (also the name of the game file's image that replaces its picture); null
// outside 0 to 13.
const char* ParticleType_ShapeName(int32_t shape);

// The type of an id, null when the id names no type.
CParticleType* ParticleType_Get(int32_t id);

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
void ParticleType_Clear(int32_t id);
void ParticleType_Shape(int32_t id, int32_t shape);
void ParticleType_Sprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t id, float x, float y);
void ParticleType_Life(int32_t id, int32_t min, int32_t max);
void ParticleType_Step(int32_t id, int32_t number, int32_t type);
void ParticleType_Death(int32_t id, int32_t number, int32_t type);
void ParticleType_Speed(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t id, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t id, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t id, float amount, float direction);
void ParticleType_Colour1(int32_t id, int32_t c1);
void ParticleType_Colour2(int32_t id, int32_t c1, int32_t c2);
void ParticleType_Colour3(int32_t id, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_ColourRGB(int32_t id, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                            int32_t bMax);
void ParticleType_ColourHSV(int32_t id, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                            int32_t vMax);
void ParticleType_ColourMix(int32_t id, int32_t c1, int32_t c2);
void ParticleType_Alpha1(int32_t id, float a);
void ParticleType_Alpha2(int32_t id, float a, float b);
void ParticleType_Alpha3(int32_t id, float a, float b, float c);
void ParticleType_Blend(int32_t id, bool additive);
// Frees every type and the table; the built-in effects must make their types again.
void ParticleType_DestroyAll();
// The number of types in use; the highest id in use (-1 for none) and the table's slot count.
int32_t ParticleType_GetCounts(int32_t* highestId, int32_t* slotCount);
