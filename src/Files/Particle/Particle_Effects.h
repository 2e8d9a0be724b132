#pragma once
// The twelve built-in effects: ready-made particle types of the engine's own, filled for the size
// asked for and emitted into one of two hidden persistent systems, one drawn below everything and
// one above. Speeds and lifetimes follow the game speed, so effects look the same above 30 steps a
// second.

#include <cstdint>

// The effect kinds, in the order the language numbers them.
enum EffectKind : int32_t {
    EFFECT_EXPLOSION,
    EFFECT_RING,
    EFFECT_ELLIPSE,
    EFFECT_FIREWORK,
    EFFECT_SMOKE,
    EFFECT_SMOKEUP,
    EFFECT_STAR,
    EFFECT_SPARK,
    EFFECT_FLARE,
    EFFECT_CLOUD,
    EFFECT_RAIN,
    EFFECT_SNOW,
    EFFECT_KIND_COUNT
};
// The language's name of an effect kind ("ef_firework"); null outside 0 to 11.
const char* Effect_KindName(int32_t kind);

// Makes the hidden systems and the effect types when they do not exist, then the effect of that kind
// (0 to 11) at (x, y); size 0 small, 2 large, anything else medium.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes the particles of both hidden systems.
void Effect_Clear();
void Effects_Init();
// The time factor: 30 over the game speed (or over the frames counted in the last second when
// those fall short of it by a fifth or more) above 30 steps a second, else 1.
float Effect_SpeedFactor();
// The effect types were freed with every other type: the next effect makes them again.
void Effect_ForgetTypes();
