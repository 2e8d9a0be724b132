/*
 * Creates, ages, moves and recolours the particles of a system. A full update ages first, which
 * also kills, spawns and closes gaps, then walks the survivors once for motion and appearance, and
 * last fires the streaming emitters. The first particleCount slots are the current particles;
 * slots behind them are null or hold dead objects that later creation reuses. A particle's
 * direction exists in degrees and as a cosine and sine, and dirStale and dirCached tell which form
 * is current. Types hold cached cosines and sines too, so moving a particle can write to its type.
 */
#include "Files/Particle/Particle_Particle.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/VM_DebugHooks.h"
#include "Files/Graphics_API/Graphics_ColourRoutines.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Type.h"
#include "Platform/Random.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {
constexpr uint32_t kProfileParticleUpdate = 11;
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// A range draw: min plus a random fraction of the span, or min itself without a draw.
float RangeDraw(float min, float max)
{
    // A reversed range counts as an empty one: 5 to 3 gives 5.
    const double span = static_cast<double>(max) - static_cast<double>(min);
    return span > 0.0 ? static_cast<float>(min + Random_Real(1.0) * span) : min;
}

// Picks a new particle's colour by the type's mode. Modes 3 and 4 read the colour array as three
// min/max pairs and mode 5 as two end colours. The rest start from the first entry, which
// ChangeAppearance goes on to blend for modes 1 and 2.
int32_t DrawColour(const CParticleType* t)
{
    const int32_t* c = t->colour;
    switch (t->colourMode) {
    case 3: {
        // Separate statements fix the order of the three calls; inside one expression the language
        // would leave it open.
        const auto r =
            static_cast<int32_t>(Particle_RandomRange(static_cast<float>(c[0]), static_cast<float>(c[1]), 0));
        const auto g =
            static_cast<int32_t>(Particle_RandomRange(static_cast<float>(c[2]), static_cast<float>(c[3]), 0));
        const auto b =
            static_cast<int32_t>(Particle_RandomRange(static_cast<float>(c[4]), static_cast<float>(c[5]), 0));
        // Red sits in the lowest byte: r 255, g 128, b 0 gives 0x0080FF.
        return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
    }
    case 4: {
        const auto h =
            static_cast<int32_t>(Particle_RandomRange(static_cast<float>(c[0]), static_cast<float>(c[1]), 0));
        const auto s =
            static_cast<int32_t>(Particle_RandomRange(static_cast<float>(c[2]), static_cast<float>(c[3]), 0));
        const auto v =
            static_cast<int32_t>(Particle_RandomRange(static_cast<float>(c[4]), static_cast<float>(c[5]), 0));
        HSVColour hsv{};
        HSV_Set(&hsv, static_cast<float>(h), static_cast<float>(s), static_cast<float>(v));
        return static_cast<int32_t>(HSVToRGB(&hsv));
    }
    case 5: {
        // One fraction serves the whole colour, where modes 3 and 4 choose each channel by itself.
        const auto t5 = static_cast<float>(Random_Real(1.0));
        return static_cast<int32_t>(Colour_Merge(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]), t5));
    }
    default:
        return c[0];
    }
}

// Appends number particles of an existing type at (x, y), each set by Particle_Init; the new
// ones' colour when a colour is given.
void Append(CParticleSystem* system, float x, float y, int32_t type, int32_t number, const int32_t* colour)
{
    for (int32_t i = 0; i < number; ++i) {
        // Growing by 100 slots at a time spares a resize for each particle of a burst.
        if (system->particleCount >= static_cast<int32_t>(system->particles.size()))
            ParticleList_Reserve(system, system->particleCount + 100);
        std::unique_ptr<CParticle>& slot = system->particles[static_cast<size_t>(system->particleCount++)];
        // A slot past the old count may hold a dead particle that the ageing pass swapped there.
        // Resetting it also restores the fields that Particle_Init leaves alone, such as dirStale.
        if (slot != nullptr)
            *slot = CParticle{};
        else
            slot = std::make_unique<CParticle>();
        Particle_Init(x, y, type, slot.get());
        if (colour != nullptr)
            slot->colour = *colour;
    }
}

// Checks the system and the type first, so that Append can rely on both. A number below 1 creates
// nothing and reports nothing.
void Create(int32_t systemId, float x, float y, int32_t type, int32_t number, const int32_t* colour)
{
    CParticleSystem* system = ParticleSystem_Get(systemId);
    if (system == nullptr) {
        DebugConsole.Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        DebugConsole.Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    if (number >= 1)
        Append(system, x, y, type, number, colour);
}

// A chance of one in -n for a negative number: 1 or 0 after one draw; the number itself otherwise.
int32_t SpawnNumber(int32_t n)
{
    if (n >= 0)
        return n;
    // The cast cuts toward zero: for n = -4 the product runs from 0 to 4, and a value below 1
    // gives the spawn.
    return static_cast<int32_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
}

// The spawns of one ageing pass, held to its budget.
struct SpawnBudget {
    int64_t left;
    // Grants the smaller of the request and what is left: with 3 left, a request for 5 gets 3 and
    // the next one 0. Callers pass positive numbers; a negative one would add to the budget.
    int32_t Take(int32_t wanted)
    {
        const auto granted = static_cast<int32_t>(std::min<int64_t>(wanted, left));
        left -= granted;
        return granted;
    }
};

// The reference from stays good while Create grows the list, because the vector holds pointers and
// a resize moves those, not the particles.
void Spawn(int32_t systemId, const CParticle& from, int32_t type, int32_t number, SpawnBudget& budget)
{
    const int32_t granted = budget.Take(number);
    if (granted > 0)
        Create(systemId, from.x, from.y, type, granted, nullptr);
}

// The type of a particle, looked up again only when the id changes from the previous particle's.
class TypeCache {
public:
    // A null result is remembered as well. The pointer is kept from one particle to the next, so
    // this suits passes that leave the type list alone.
    const CParticleType* Of(int32_t id)
    {
        if (id != m_id) {
            m_id = id;
            m_type = ParticleType_Get(id);
        }
        return m_type;
    }

private:
    int32_t m_id = std::numeric_limits<int32_t>::min();
    const CParticleType* m_type = nullptr;
};

// A triangle wave from -1 to 1 over 4 x quarter steps: a phase of the period, divided by quarter.
inline float Wiggle(int32_t phase, float quarter)
{
    // With quarter 6, phases 0, 6, 12 and 18 give -1, 0, 1 and 0. The phase has to lie between 0
    // and 4 x quarter.
    float w = static_cast<float>(phase) / quarter;
    if (w > 2.0f)
        w = 4.0f - w;
    return w - 1.0f;
}

// The direction after a gravity fold, from the motion's own cosine and sine.
inline float DirectionOfVector(float cosine, float sine)
{
    // The sine goes in negated and the next line turns the sign back, which gives degrees from 0
    // upwards: cosine 0 with sine 1 is 90, with sine -1 it is 270.
    const float a = std::atan2(-sine, cosine) * 180.0f / 3.1415927f;
    float direction = a <= 0.0f ? -a : 360.0f - a;
    // A tiny positive a can make 360 - a round to 360; this brings it back to 0.
    direction -= static_cast<float>(static_cast<int32_t>(std::floor(direction / 360.0f)) * 360);
    return direction;
}

// The degrees of a direction that a gravity fold left as a vector.
inline void ResolveDirection(CParticle* p)
{
    if (p->dirStale) {
        p->direction = DirectionOfVector(p->dirCos, p->dirSin);
        // The degrees came from the stored cosine and sine, so the pair still matches and
        // CacheDirection need not redo it until the direction changes.
        p->dirCached = p->direction;
        p->dirStale = 0;
    }
}

// Brings dirCos and dirSin in line with the degrees. While dirStale is set the pair is itself the
// current direction, and recomputing it from the old degrees would undo the gravity fold.
inline void CacheDirection(CParticle* p)
{
    if (!p->dirStale && p->dirCached != p->direction) {
        const float radians = p->direction * kDegreesToRadians;
        p->dirCos = std::cos(radians);
        p->dirSin = std::sin(radians);
        p->dirCached = p->direction;
    }
}

// Folds the type's gravity into the particle's direction and speed. The new direction is kept as
// the motion's cosine and sine; its degrees are worked out only when something reads them.
inline void FoldGravity(CParticle* p, CParticleType* t)
{
    // Kept on the type, so the gravity direction costs its cosine and sine once per change and not
    // once per particle.
    if (t->gravCachedDir != t->gravDir) {
        const float radians = t->gravDir * kDegreesToRadians;
        t->gravCos = std::cos(radians);
        t->gravSin = std::sin(radians);
        t->gravCachedDir = t->gravDir;
    }
    CacheDirection(p);
    // Screen y grows downwards, hence the negated sines. Speed 3 at 0 degrees with gravity 4 at
    // 270 gives vx 3 and vy 4, so the speed becomes 5, the cosine 0.6 and the sine -0.8.
    const float vx = p->dirCos * p->speed + t->gravCos * t->gravAmount;
    const float vy = -p->dirSin * p->speed - t->gravSin * t->gravAmount;
    p->speed = std::sqrt(vx * vx + vy * vy);
    // A motion cancelled to zero has no direction: the previous one stays, and nothing is divided
    // by zero.
    if (p->speed > 0.0f) {
        p->dirCos = vx / p->speed;
        p->dirSin = -vy / p->speed;
        p->dirStale = 1;
    }
}

// Channel-wise c1 x (1 - t) + c2 x t to the nearest integer, ties to even, for t in [0, 1]: adding
// and taking away 1.5 x 2^23 rounds a float of that size to an integer.
inline int32_t Merge(uint32_t c1, uint32_t c2, float t)
{
    constexpr float kRound = 12582912.0f;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // Mixing 0 and 255 at t = 0.5 gives 127.5, which rounds to 128. The addition and
        // subtraction must both be carried out as written; cancelled against each other, they
        // would leave the cast to cut 127.5 to 127.
        const float mixed =
            static_cast<float>((c1 >> shift) & 0xFF) * (1.0f - t) + static_cast<float>((c2 >> shift) & 0xFF) * t;
        out |= (static_cast<uint32_t>(static_cast<int32_t>((mixed + kRound) - kRound)) & 0xFF) << shift;
    }
    return static_cast<int32_t>(out);
}

// Fills the type's table of turns, one per wiggle phase, and redoes it when dirWiggle changes. A
// dirWiggle of 30 puts turns of -30, 0 and 30 degrees at phases 0, 6 and 12.
inline void CacheWiggleTurns(CParticleType* t)
{
    if (t->wiggleCachedAmount == t->dirWiggle)
        return;
    for (int32_t phase = 0; phase < 24; ++phase) {
        const float radians = Wiggle(phase, 6.0f) * t->dirWiggle * kDegreesToRadians;
        t->wiggleCos[phase] = std::cos(radians);
        t->wiggleSin[phase] = std::sin(radians);
    }
    t->wiggleCachedAmount = t->dirWiggle;
}

// Advances one particle by a step. Speed and direction increments come before gravity, so the fold
// works on the new values. The wiggles bend this step's motion alone and are never stored in the
// particle's speed or direction.
inline void Move(CParticle* p, CParticleType* t)
{
    p->xPrevious = p->x;
    p->yPrevious = p->y;
    p->speed = std::max(p->speed + t->speedIncr, 0.0f);
    if (t->dirIncr != 0.0f) {
        // After a gravity fold the degrees are out of date, so they are worked out before the
        // increment is added.
        ResolveDirection(p);
        p->direction += t->dirIncr;
    }
    p->angle += t->angIncr;
    if (t->gravAmount != 0.0f)
        FoldGravity(p, t);
    float moveSpeed = p->speed;
    // The seed shifts the phase, so particles of one age need not swing together. At age 7 and
    // seed 2 the phase is 15, where the wave is 0. A wiggle larger than the speed can make
    // moveSpeed negative and move the particle backwards.
    if (t->speedWiggle != 0.0f)
        moveSpeed += Wiggle((p->age + 4 * p->seed) % 20, 5.0f) * t->speedWiggle;
    if (t->dirWiggle != 0.0f) {
        // The wiggled direction turns the direction's own vector by the phase's turn.
        CacheWiggleTurns(t);
        CacheDirection(p);
        const int32_t phase = (p->age + 3 * p->seed) % 24;
        const float c = t->wiggleCos[phase], s = t->wiggleSin[phase];
        // The sum formulas for cosine and sine give the turned direction from two stored pairs,
        // without a trigonometric call per particle.
        p->x += (p->dirCos * c - p->dirSin * s) * moveSpeed;
        p->y -= (p->dirSin * c + p->dirCos * s) * moveSpeed;
    } else {
        CacheDirection(p);
        p->x += p->dirCos * moveSpeed;
        p->y -= p->dirSin * moveSpeed;
    }
}

inline void ChangeAppearance(CParticle* p, const CParticleType* t)
{
    p->size = std::max(p->size + t->sizeIncr, 0.0f);
    const auto* c = reinterpret_cast<const uint32_t*>(t->colour);
    const auto age = static_cast<float>(p->age), lifetime = static_cast<float>(p->lifetime);
    // At age 0 the colour set at creation stays, which keeps a colour given by the caller until
    // the first ageing.
    if (t->colourMode == 1 && p->age > 0 && p->lifetime > 0) {
        p->colour = Merge(c[0], c[1], std::min(1.0f, age / lifetime));
    } else if (t->colourMode == 2 && p->age > 0 && p->lifetime > 0) {
        // With lifetime 40, age 10 gives 0.5, halfway from the first colour to the second, and age
        // 30 gives 1.5, halfway from the second to the third. The cap keeps the fraction within
        // the range Merge expects.
        const float f = std::min(2.0f, 2.0f * age / lifetime);
        p->colour = f < 1.0f ? Merge(c[0], c[1], f) : Merge(c[1], c[2], f - 1.0f);
    }
    // Alpha runs from start through middle to end in the same two halves. A lifetime of 0 or less
    // gives the middle alpha and avoids the division.
    const float f = p->lifetime > 0 ? 2.0f * age / lifetime : 1.0f;
    p->alpha = f < 1.0f ? (1.0f - f) * t->alphaStart + f * t->alphaMiddle
                        : (f - 1.0f) * t->alphaEnd + (2.0f - f) * t->alphaMiddle;
}

// Runs a per-particle pass over the particles whose type exists.
template <typename Pass> void ForEachTyped(CParticleSystem* system, Pass pass)
{
    TypeCache types;
    // The count is read once, so a pass must not create or remove particles.
    const int32_t count = system->particleCount;
    for (int32_t i = 0; i < count; ++i) {
        CParticle* p = system->particles[static_cast<size_t>(i)].get();
        // The cast lets Move refresh the cached values on the type.
        if (auto* t = const_cast<CParticleType*>(types.Of(p->type)))
            pass(p, t);
    }
}
} // namespace

// Grows the slot list but never shrinks it. New slots are null until Append fills them, and
// particleCount stays as it was.
void ParticleList_Reserve(CParticleSystem* system, int32_t count)
{
    if (count > static_cast<int32_t>(system->particles.size()))
        system->particles.resize(static_cast<size_t>(count));
}

// Sets up a particle from its type's ranges. With an unknown type the particle is left untouched.
void Particle_Init(float x, float y, int32_t type, CParticle* particle)
{
    const CParticleType* t = ParticleType_Get(type);
    if (t == nullptr)
        return;
    CParticle* p = particle;
    p->alive = 1;
    p->type = type;
    p->x = p->xPrevious = x;
    p->y = p->yPrevious = y;
    p->speed = RangeDraw(t->speedMin, t->speedMax);
    p->direction = RangeDraw(t->dirMin, t->dirMax);
    p->angle = RangeDraw(t->angMin, t->angMax);
    // The fraction is cut off: a draw of 19.7 gives a lifetime of 19.
    p->lifetime = static_cast<int32_t>(RangeDraw(static_cast<float>(t->lifeMin), static_cast<float>(t->lifeMax)));
    p->age = 0;
    p->colour = DrawColour(t);
    p->alpha = t->alphaStart;
    p->size = RangeDraw(t->sizeMin, t->sizeMax);
    p->frameOffset = t->randomFrame ? static_cast<int32_t>(Random_Int(10000)) : 0;
    p->seed = static_cast<int32_t>(Random_Int(100000));
    // NaN is unequal to every number, so the first CacheDirection is sure to compute the cosine
    // and sine.
    p->dirCached = std::numeric_limits<float>::quiet_NaN();
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number)
{
    Create(system, x, y, type, number, nullptr);
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int32_t number)
{
    Create(system, x, y, type, number, &colour);
}

// Ages the particles, spawns for deaths and steps, then closes the gaps. The system must exist,
// since it is used without a test.
void ParticleSystem_AgeParticles(int32_t systemId)
{
    CParticleSystem* system = ParticleSystem_Get(systemId);
    SpawnBudget budget{PARTICLE_SPAWN_BUDGET_BASE + 2 * static_cast<int64_t>(system->particleCount)};
    // The bound is read anew each round, so particles spawned here are aged in the same pass and
    // may die and spawn in turn. The budget, a base plus two per particle at the start, brings
    // such chains to an end.
    for (int32_t i = 0; i < system->particleCount; ++i) {
        CParticle* p = system->particles[static_cast<size_t>(i)].get();
        ++p->age;
        // Spawning may add types: look the type up each time.
        const CParticleType* t = ParticleType_Get(p->type);
        if (p->age >= p->lifetime) {
            p->alive = 0;
            if (t != nullptr && t->deathNumber != 0) {
                const int32_t n = SpawnNumber(t->deathNumber);
                if (n > 0)
                    Spawn(systemId, *p, t->deathType, n, budget);
            }
        }
        // A particle that died in this round makes its death spawn but no step spawn.
        if (p->alive == 0 || t == nullptr || t->stepNumber == 0)
            continue;
        const int32_t n = SpawnNumber(t->stepNumber);
        if (n <= 0)
            continue;
        // A step spawn of its own type would multiply with each pass, so it is reported and not
        // carried out. Death spawns may name their own type.
        if (t->stepType == p->type)
            KKError("Error: a particle cannot spawn another of the same type");
        else
            Spawn(systemId, *p, t->stepType, n, budget);
    }
    // Moves the living to the front in their old order. Swapping keeps the dead objects behind
    // them for reuse: living, dead, living becomes living, living, dead, with a count of 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < system->particleCount; ++i) {
        auto& slot = system->particles[static_cast<size_t>(i)];
        if (slot->alive == 0)
            continue;
        if (i != kept)
            std::swap(slot, system->particles[static_cast<size_t>(kept)]);
        ++kept;
    }
    system->particleCount = kept;
}

void ParticleSystem_MoveParticles(int32_t systemId)
{
    ForEachTyped(ParticleSystem_Get(systemId), Move);
}

void ParticleSystem_UpdateAppearance(int32_t systemId)
{
    ForEachTyped(ParticleSystem_Get(systemId), ChangeAppearance);
}

// Works the degrees out without storing them, as the particle is const here.
float Particle_Direction(const CParticle& particle)
{
    return particle.dirStale ? DirectionOfVector(particle.dirCos, particle.dirSin) : particle.direction;
}

void ParticleSystem_Update(int32_t systemId)
{
    CParticleSystem* system = ParticleSystem_Get(systemId);
    if (system == nullptr)
        return;
    // Ageing comes first, so the dead are not moved and fresh spawns already move in this update.
    ParticleSystem_AgeParticles(systemId);
    // The motion and appearance passes touch each particle alone, so one walk does both.
    ForEachTyped(system, [](CParticle* p, CParticleType* t) {
        Move(p, t);
        ChangeAppearance(p, t);
    });
    // Emitters come last, so what a burst adds to this system is first aged and moved by the next
    // update.
    for (size_t index = 0; index < system->emitters.size(); ++index) {
        const CParticleEmitter* emitter = system->emitters[index].get();
        if (emitter != nullptr && emitter->inUse && emitter->streamNumber != 0)
            ParticleEmitter_Burst(systemId, static_cast<int32_t>(index), emitter->streamType, emitter->streamNumber);
    }
}

void ParticleSystem_UpdateAll()
{
    ProfilerScope scope(PROFILE_SECTION, kProfileParticleUpdate);
    for (int32_t id = 0; id < ParticleSystem_SlotCount(); ++id) {
        const CParticleSystem* system = ParticleSystem_Get(id);
        // Empty slots give null and are passed over; systems with another automaticUpdate value
        // are left to explicit calls of ParticleSystem_Update.
        if (system != nullptr && system->automaticUpdate == 1)
            ParticleSystem_Update(id);
    }
}
