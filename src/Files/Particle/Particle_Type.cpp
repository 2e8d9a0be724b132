/*
 * Holds the table of particle types and the setters that fill them in. ParticleType_Create takes a
 * slot and writes the defaults; each setter then looks the type up by id and stores what it is
 * given, doing nothing when the id names no type. The colour setters all go through SetColours,
 * the alpha setters through ParticleType_Alpha3. No setter touches the vectors kept for the motion
 * pass, which carry the input they were worked out from.
 */
#include "Files/Particle/Particle_Type.h"

#include "Files/Particle/Particle_Effects.h"
#include "Files/Particle/Particle_Table.h"

#include <cmath>
#include <limits>

namespace {
ParticleTable<CParticleType> s_types;

// The flag is true for ParticleType_Clear: a type set by ParticleType_ColourRGB and then cleared
// still holds gMax, bMin and bMax in slots 3 to 5, and its blend mode. A new type gets zeros
// there.
void SetDefaults(CParticleType* t, bool keepBlendAndLastColours)
{
    t->sprite = -1;
    t->animate = 1;
    t->stretch = 0;
    t->randomFrame = 0;
    t->shape = 0;
    t->sizeMin = t->sizeMax = 1.0f;
    t->sizeIncr = t->sizeWiggle = 0.0f;
    t->xScale = t->yScale = 1.0f;
    t->lifeMin = t->lifeMax = 100;
    t->deathType = t->deathNumber = 0;
    t->stepType = t->stepNumber = 0;
    t->speedMin = t->speedMax = t->speedIncr = t->speedWiggle = 0.0f;
    t->dirMin = t->dirMax = t->dirIncr = t->dirWiggle = 0.0f;
    t->gravAmount = 0.0f;
    t->gravDir = 270.0f;
    t->angMin = t->angMax = t->angIncr = t->angWiggle = 0.0f;
    t->angRelative = 0;
    t->colourMode = 0;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    if (!keepBlendAndLastColours) {
        t->colour[3] = t->colour[4] = t->colour[5] = 0;
        t->additive = 0;
    }
    t->alphaStart = t->alphaMiddle = t->alphaEnd = 1.0f;
    // NaN compares unequal to everything, itself included, so the first comparison finds the kept
    // vectors out of date. A 0 here would pass for a direction of 0 already worked out.
    t->gravCachedDir = std::numeric_limits<float>::quiet_NaN();
    t->wiggleCachedAmount = std::numeric_limits<float>::quiet_NaN();
}

// Fills the slots from 0 up and leaves the rest with their old values, so the mode decides which
// slots count. The list must not be longer than the six slots.
void SetColours(int32_t id, int32_t mode, std::initializer_list<int32_t> values)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->colourMode = mode;
        int32_t i = 0;
        for (int32_t value : values)
            t->colour[i++] = value;
    }
}
} // namespace

const char* ParticleType_ShapeName(int32_t shape)
{
    // The position is the shape number: 0 gives pt_shape_pixel, 13 pt_shape_snow, and 14 is
    // already out of range.
    static const char* const kNames[PARTICLE_SHAPE_COUNT] = {
        "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
        "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
        "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};
    return shape >= 0 && shape < PARTICLE_SHAPE_COUNT ? kNames[shape] : nullptr;
}

CParticleType* ParticleType_Get(int32_t id)
{
    return s_types.Get(id);
}

int32_t ParticleType_Create()
{
    const int32_t id = s_types.TakeSlot();
    SetDefaults(s_types.Get(id), false);
    return id;
}

// Particles hold the type's id, not a pointer, so those still alive find no type until the slot is
// reused, and then the new one.
void ParticleType_Destroy(int32_t id)
{
    s_types.Free(id);
}

bool ParticleType_Exists(int32_t id)
{
    return s_types.Get(id) != nullptr;
}

void ParticleType_Clear(int32_t id)
{
    if (CParticleType* t = s_types.Get(id))
        SetDefaults(t, true);
}

void ParticleType_Shape(int32_t id, int32_t shape)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->shape = shape;
        // Without this an earlier sprite would stay set beside the shape. ParticleType_Sprite
        // leaves the shape number as it is.
        t->sprite = -1;
    }
}

void ParticleType_Sprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = random;
    }
}

void ParticleType_Size(int32_t id, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncr = incr;
        t->sizeWiggle = wiggle;
    }
}

void ParticleType_Scale(int32_t id, float x, float y)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->xScale = x;
        t->yScale = y;
    }
}

void ParticleType_Life(int32_t id, int32_t min, int32_t max)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

void ParticleType_Step(int32_t id, int32_t number, int32_t type)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->stepNumber = number;
        t->stepType = type;
    }
}

void ParticleType_Death(int32_t id, int32_t number, int32_t type)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->deathNumber = number;
        t->deathType = type;
    }
}

void ParticleType_Speed(int32_t id, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->speedMin = min;
        t->speedMax = max;
        t->speedIncr = incr;
        t->speedWiggle = wiggle;
    }
}

void ParticleType_Direction(int32_t id, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->dirMin = min;
        t->dirMax = max;
        t->dirIncr = incr;
        t->dirWiggle = wiggle;
    }
}

void ParticleType_Orientation(int32_t id, float min, float max, float incr, float wiggle, bool relative)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->angMin = min;
        t->angMax = max;
        t->angIncr = incr;
        t->angWiggle = wiggle;
        t->angRelative = relative;
    }
}

void ParticleType_Gravity(int32_t id, float amount, float direction)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->gravAmount = amount;
        // The kept vector needs no reset: after a change from 270 to 90, gravCachedDir still says
        // 270 and the mismatch shows it is out of date.
        t->gravDir = direction;
    }
}

void ParticleType_Colour1(int32_t id, int32_t c1)
{
    SetColours(id, 0, {c1});
}

void ParticleType_Colour2(int32_t id, int32_t c1, int32_t c2)
{
    SetColours(id, 1, {c1, c2});
}

void ParticleType_Colour3(int32_t id, int32_t c1, int32_t c2, int32_t c3)
{
    SetColours(id, 2, {c1, c2, c3});
}

void ParticleType_ColourRGB(int32_t id, int32_t rMin, int32_t rMax, int32_t gMin, int32_t gMax, int32_t bMin,
                            int32_t bMax)
{
    SetColours(id, 3, {rMin, rMax, gMin, gMax, bMin, bMax});
}

void ParticleType_ColourHSV(int32_t id, int32_t hMin, int32_t hMax, int32_t sMin, int32_t sMax, int32_t vMin,
                            int32_t vMax)
{
    SetColours(id, 4, {hMin, hMax, sMin, sMax, vMin, vMax});
}

void ParticleType_ColourMix(int32_t id, int32_t c1, int32_t c2)
{
    // Stores two colours just as ParticleType_Colour2 does; only the mode, 5 against 1, tells them
    // apart.
    SetColours(id, 5, {c1, c2});
}

void ParticleType_Alpha1(int32_t id, float a)
{
    ParticleType_Alpha3(id, a, a, a);
}

void ParticleType_Alpha2(int32_t id, float a, float b)
{
    // The middle is the mean of the ends, so alpha runs in a straight line: 1 and 0.2 give 0.6.
    ParticleType_Alpha3(id, a, (a + b) * 0.5f, b);
}

void ParticleType_Alpha3(int32_t id, float a, float b, float c)
{
    if (CParticleType* t = s_types.Get(id)) {
        t->alphaStart = a;
        t->alphaMiddle = b;
        t->alphaEnd = c;
    }
}

void ParticleType_Blend(int32_t id, bool additive)
{
    if (CParticleType* t = s_types.Get(id))
        t->additive = additive;
}

void ParticleType_DestroyAll()
{
    s_types.FreeAll();
    // The emptied table hands out ids from 0 again, so an id remembered from before could name an
    // unrelated type.
    Effect_ForgetTypes();
}

// With slots 0 and 2 in use and 1 empty, the result is 2, the highest id 2 and the slot count 3.
int32_t ParticleType_GetCounts(int32_t* highestId, int32_t* slotCount)
{
    return s_types.Counts(highestId, slotCount);
}
