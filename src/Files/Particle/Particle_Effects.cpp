/*
 * Builds each effect by filling in a particle type and emitting from it at once into the system
 * below or above the room. Effect_Create first calls Effects_Init, which makes whatever systems
 * and types are lacking, then reduces the size to 0, 1 or 2, takes the time factor and passes
 * control to the function for that kind. Types are filled again on each call because the time
 * factor may have changed since the last one. Rates per step are multiplied by the factor and
 * lifetimes divided by it. The system ids, the type ids and the flag that says the types exist are
 * shared by all effects.
 */
#include "Files/Particle/Particle_Effects.h"

#include "Files/Particle/Particle_Layers.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Platform/Random.h"

#include <cmath>

namespace {
// Six for the explosion, three for each of nine kinds and one each for rain and snow: 6 + 27 + 2 =
// 35. It must agree with kFirstType.
constexpr int32_t kEffectTypeCount = 35;
int32_t s_belowSystem = -1;
int32_t s_aboveSystem = -1;
// The ids in s_types may be used only while this is true.
bool s_typesMade = false;
int32_t s_types[kEffectTypeCount];

// The first type of each kind in s_types: six for kind 0 (the first type of each size, then the
// second), three for kinds 1 to 9 (one per size), one each for kinds 10 and 11.
constexpr int32_t kFirstType[EFFECT_KIND_COUNT] = {0, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 34};

// Lifetimes over the time factor, to the nearest step (ties to even).
int32_t Life(float steps, float f)
{
    // The factor must be above zero. A lifetime of 15 steps at a factor of 0.5 becomes 30.
    return static_cast<int32_t>(std::nearbyint(steps / f));
}

void SetLife(int32_t type, float min, float max, float f)
{
    ParticleType_Life(type, Life(min, f), Life(max, f));
}

// Makes the system again under a new id if the old one has gone, which is why the id is passed by
// reference. The depth is set only on creation and depends on whether layers are in use at that
// moment.
void EnsureSystem(int32_t& id, float layerDepth, float depth)
{
    if (ParticleSystem_Exists(id))
        return;
    id = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(id, ParticleLayers_Enabled() ? layerDepth : depth);
}

template <typename T> T BySize(int32_t size, T small, T medium, T large)
{
    return size == 0 ? small : size == 2 ? large : medium;
}

void Emit(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number)
{
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, number);
}

void Explosion(int32_t system, float x, float y, int32_t size, int32_t colour, float f)
{
    // Each size has its own pair of types: size 2 uses slots 2 and 5.
    const int32_t first = s_types[kFirstType[EFFECT_EXPLOSION] + size],
                  second = s_types[kFirstType[EFFECT_EXPLOSION] + 3 + size];
    ParticleType_Shape(first, 10);
    ParticleType_Size(first, BySize(size, 0.1f, 0.3f, 0.4f), BySize(size, 0.1f, 0.3f, 0.4f),
                      BySize(size, 0.05f, 0.1f, 0.2f) * f, 0);
    const float speed = BySize(size, 2.0f, 4.0f, 7.0f) * f;
    // The burst slows down without stopping: at factor 1 a medium particle starts at 4 and loses
    // 0.18 a step, so 0.94 is left after its longest life of 17 steps.
    ParticleType_Speed(first, speed, speed, BySize(size, -0.1f, -0.18f, -0.2f) * f, 0);
    ParticleType_Direction(first, 0, 360, 0, 0);
    ParticleType_Orientation(first, 0, 360, 0, 0, false);
    ParticleType_Alpha2(first, 0.6f, 0.0f);
    SetLife(first, BySize(size, 10.0f, 12.0f, 15.0f), BySize(size, 15.0f, 17.0f, 20.0f), f);
    ParticleType_Shape(second, 10);
    ParticleType_Size(second, BySize(size, 0.1f, 0.3f, 0.4f), BySize(size, 0.1f, 0.3f, 0.4f),
                      BySize(size, 0.1f, 0.2f, 0.4f) * f, 0);
    ParticleType_Orientation(second, 0, 360, 0, 0, false);
    ParticleType_Alpha2(second, 0.8f, 0.0f);
    const float life = BySize(size, 15.0f, 17.0f, 20.0f);
    SetLife(second, life, life, f);
    Emit(system, x, y, first, colour, 20);
    // A single particle in colour 0 that is given no speed, so it swells in place while the 20
    // coloured ones fly outwards.
    Emit(system, x, y, second, 0, 1);
}

void Ring(int32_t kind, int32_t system, float x, float y, int32_t size, int32_t colour, float f)
{
    const int32_t type = s_types[kFirstType[kind] + size];
    ParticleType_Shape(type, 6);
    // Size starts at 0 and only grows, so this rate sets the final size: a medium ring living 15
    // steps at factor 1 reaches 3.75. The ellipse grows faster.
    const float grow = kind == EFFECT_RING ? BySize(size, 0.15f, 0.25f, 0.4f) : BySize(size, 0.2f, 0.35f, 0.6f);
    ParticleType_Size(type, 0, 0, grow * f, 0);
    // Ellipses have types of their own, so halving the height here does not touch the rings.
    if (kind == EFFECT_ELLIPSE)
        ParticleType_Scale(type, 1.0f, 0.5f);
    ParticleType_Alpha2(type, 1.0f, 0.0f);
    SetLife(type, BySize(size, 10.0f, 13.0f, 18.0f), BySize(size, 12.0f, 15.0f, 20.0f), f);
    Emit(system, x, y, type, colour, 1);
}

void Firework(int32_t system, float x, float y, int32_t size, int32_t colour, float f)
{
    const int32_t type = s_types[kFirstType[3] + 1];
    ParticleType_Shape(type, 8);
    ParticleType_Size(type, 0.1f, 0.2f, 0, 0);
    // The lowest speed is the same for all sizes and only the highest grows, so particles fill the
    // burst instead of forming a hollow ring.
    ParticleType_Speed(type, 0.5f * f, BySize(size, 3.0f, 6.0f, 8.0f) * f, 0, 0);
    ParticleType_Direction(type, 0, 360, 0, 0);
    // Direction 270 is downwards, so the sparks arc and fall.
    ParticleType_Gravity(type, BySize(size, 0.1f, 0.15f, 0.17f) * f, 270);
    ParticleType_Alpha2(type, 1.0f, 0.4f);
    SetLife(type, BySize(size, 15.0f, 20.0f, 30.0f), BySize(size, 25.0f, 30.0f, 40.0f), f);
    Emit(system, x, y, type, colour, BySize(size, 75, 150, 250));
}

void Smoke(int32_t kind, int32_t system, float x, float y, int32_t size, int32_t colour, float f)
{
    const int32_t type = s_types[kFirstType[kind] + size];
    ParticleType_Shape(type, 10);
    ParticleType_Size(type, BySize(size, 0.2f, 0.4f, 0.4f), BySize(size, 0.4f, 0.7f, 1.0f), -0.01f * f, 0);
    // Plain smoke is given no speed and stays where it was emitted; this kind rises, 90 being
    // upwards.
    if (kind == EFFECT_SMOKEUP) {
        ParticleType_Speed(type, BySize(size, 3.0f, 5.0f, 6.0f) * f, BySize(size, 4.0f, 6.0f, 7.0f) * f, 0, 0);
        ParticleType_Direction(type, 90, 90, 0, 0);
    }
    ParticleType_Alpha2(type, 0.4f, 0.0f);
    const float life = BySize(size, 25.0f, 30.0f, 50.0f);
    SetLife(type, life, life, f);
    const int32_t h = BySize(size, 5, 15, 30), number = BySize(size, 6, 11, 16);
    for (int32_t i = 0; i < number; ++i) {
        // Each puff gets its own place in a square around (x, y), with offsets starting at -h, so
        // -15 for medium. The vertical offset is drawn first; swapping the two draws would change
        // the positions a given random sequence produces.
        const auto dy = static_cast<float>(Random_Int(2 * h));
        const auto dx = static_cast<float>(Random_Int(2 * h));
        Emit(system, x - static_cast<float>(h) + dx, y - static_cast<float>(h) + dy, type, colour, 1);
    }
}

void Star(int32_t kind, int32_t system, float x, float y, int32_t size, int32_t colour, float f)
{
    const int32_t type = s_types[kFirstType[kind] + size];
    ParticleType_Shape(type, kind == EFFECT_STAR ? 4 : kind == EFFECT_SPARK ? 9 : 8);
    const float min = BySize(size, 0.4f, 0.75f, 1.2f),
                max = kind == EFFECT_STAR ? BySize(size, 0.3f, 0.75f, 1.2f) : min;
    // The shrink rate is matched to the lifetime set below: at factor 1 a medium particle loses
    // 0.03 a step for 25 steps, exactly its starting 0.75, so it dwindles to nothing as it ends.
    ParticleType_Size(type, min, max, BySize(size, -0.02f, -0.03f, -0.04f) * f, 0);
    ParticleType_Orientation(type, 0, 360, 0, 0, false);
    const float life = BySize(size, 20.0f, 25.0f, 30.0f);
    SetLife(type, life, life, f);
    Emit(system, x, y, type, colour, 1);
}

void Cloud(int32_t system, float x, float y, int32_t size, int32_t colour, float f)
{
    const int32_t type = s_types[kFirstType[9] + size];
    ParticleType_Shape(type, 10);
    const float scale = BySize(size, 2.0f, 4.0f, 8.0f);
    ParticleType_Size(type, scale, scale, 0, 0);
    // With the built-in 64-pixel quad a medium cloud is 256 pixels wide and 128 high.
    ParticleType_Scale(type, 1.0f, 0.5f);
    // Fades in from invisible to 0.3 and out again, so the cloud neither pops up nor vanishes
    // suddenly.
    ParticleType_Alpha3(type, 0.0f, 0.3f, 0.0f);
    SetLife(type, 100.0f, 100.0f, f);
    Emit(system, x, y, type, colour, 1);
}

// Rain and snow: particles from above the room, across its width.
void Weather(int32_t kind, int32_t system, int32_t size, int32_t colour, float f)
{
    const CRoom* room = Run_CurrentRoom;
    // The width and height of the current room set the spread and the lifetimes, so without a room
    // nothing is emitted.
    if (room == nullptr)
        return;
    const int32_t type = s_types[kFirstType[kind]];
    const auto width = static_cast<double>(room->m_width);
    const float height = static_cast<float>(room->m_height);
    int32_t number = 0;
    if (kind == EFFECT_RAIN) {
        ParticleType_Shape(type, 3);
        ParticleType_Size(type, 0.2f, 0.3f, 0, 0);
        ParticleType_Speed(type, 7.0f * f, 7.0f * f, 0, 0);
        ParticleType_Direction(type, 260, 260, 0, 0);
        ParticleType_Orientation(type, 0, 0, 0, 0, true);
        ParticleType_Alpha1(type, 0.4f);
        // Long enough to cross the room: at height 600 and factor 1 a drop lives 120 steps and
        // travels 840 pixels.
        const float life = height * 0.2f;
        SetLife(type, life, life, f);
        // One call emits only this many drops, so steady rain takes repeated calls.
        number = BySize(size, 2, 5, 9);
    } else {
        ParticleType_Shape(type, 13);
        ParticleType_Size(type, 0.1f, 0.25f, 0, 0);
        ParticleType_Speed(type, 2.5f * f, 3.0f * f, 0, 0);
        ParticleType_Direction(type, 240, 300, 0, 20);
        ParticleType_Orientation(type, 0, 360, 0, 0, false);
        ParticleType_Alpha1(type, 0.6f);
        const float life = height * 0.5f;
        SetLife(type, life, life, f);
        number = BySize(size, 1, 3, 7);
    }
    for (int32_t i = 0; i < number; ++i) {
        const double r = Random_Real(1.0), s = Random_Real(20.0);
        // The spread is a fifth wider than the room. Rain drifts left, so the surplus lies on the
        // right: 0 to 1200 for a width of 1000. Snow drifts both ways and is shifted to -60 to
        // 1140.
        const double x = width * r * 1.2 - (kind == EFFECT_SNOW ? 60.0 : 0.0);
        // The start height lies between 30 and 10 pixels above the room, so particles do not
        // appear in view.
        Emit(system, static_cast<float>(x), static_cast<float>(s - 30.0), type, colour, 1);
    }
}
} // namespace

float Effect_SpeedFactor()
{
    double speed = 0.0;
    if (ParticleLayers_Enabled())
        speed = static_cast<int32_t>(GameSpeedTimer::GetFPS());
    else if (Run_CurrentRoom != nullptr)
        speed = Run_CurrentRoom->m_speed;
    else
        return 1.0f;
    const auto counted = static_cast<double>(g_FPS);
    // At speed 60 with 58 frames counted the ratio is about 1.03 and the factor 30 / 60 = 0.5;
    // with 40 counted the ratio is 1.5 and the factor 30 / 40 = 0.75. Requiring more than 30 on
    // both sides keeps the result below 1 and the divisors above zero.
    if (speed > 30.0 && counted > 30.0)
        return static_cast<float>(speed / counted < 1.2 ? 30.0 / speed : 30.0 / counted);
    return 1.0f;
}

void Effects_Init()
{
    // Larger depths are drawn first, so the system below gets the large value and the one above
    // the negative value. Both are checked on each call, independently of the types.
    EnsureSystem(s_belowSystem, 50.0f, 100000.0f);
    EnsureSystem(s_aboveSystem, -15000.0f, -100000.0f);
    if (s_typesMade)
        return;
    s_typesMade = true;
    for (int32_t& type : s_types)
        type = ParticleType_Create();
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
{
    Effects_Init();
    const int32_t system = below ? s_belowSystem : s_aboveSystem;
    // The result is added to an index into s_types, so any other size must become 1 to stay within
    // the kind's own types.
    const int32_t s = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float f = Effect_SpeedFactor();
    switch (kind) {
    case EFFECT_EXPLOSION:
        Explosion(system, x, y, s, colour, f);
        break;
    case EFFECT_RING:
    case EFFECT_ELLIPSE:
        Ring(kind, system, x, y, s, colour, f);
        break;
    case EFFECT_FIREWORK:
        Firework(system, x, y, s, colour, f);
        break;
    case EFFECT_SMOKE:
    case EFFECT_SMOKEUP:
        Smoke(kind, system, x, y, s, colour, f);
        break;
    case EFFECT_STAR:
    case EFFECT_SPARK:
    case EFFECT_FLARE:
        Star(kind, system, x, y, s, colour, f);
        break;
    case EFFECT_CLOUD:
        Cloud(system, x, y, s, colour, f);
        break;
    case EFFECT_RAIN:
    case EFFECT_SNOW:
        Weather(kind, system, s, colour, f);
        break;
    // An unknown kind emits nothing, though the systems and types have been made by then.
    default:
        break;
    }
}

const char* Effect_KindName(int32_t kind)
{
    // Indexed by kind, so the order must follow EffectKind.
    static const char* const kNames[EFFECT_KIND_COUNT] = {"ef_explosion", "ef_ring",    "ef_ellipse", "ef_firework",
                                                          "ef_smoke",     "ef_smokeup", "ef_star",    "ef_spark",
                                                          "ef_flare",     "ef_cloud",   "ef_rain",    "ef_snow"};
    return kind >= 0 && kind < EFFECT_KIND_COUNT ? kNames[kind] : nullptr;
}

void Effect_Clear()
{
    ParticleSystem_ClearParticles(s_belowSystem);
    ParticleSystem_ClearParticles(s_aboveSystem);
}

void Effect_ForgetTypes()
{
    // The old ids stay in s_types but are overwritten by the next Effects_Init before an effect
    // uses them.
    s_typesMade = false;
}
