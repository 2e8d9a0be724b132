/*
 * Keeps each particle system's list of emitters and turns a burst into particles placed at random
 * within an emitter's region. An emitter is addressed by its index in the system's list, so
 * destroying one only marks its slot free, and creation reuses the first free slot. A burst picks
 * points in a unit square, rejects those outside the shape, scales the rest to the region and
 * hands them to ParticleSystem_CreateParticles one at a time. A single counter tracks the emitters
 * in use across all systems, so code that creates, destroys or frees them must keep it in step.
 */
#include "Files/Particle/Particle_Emitter.h"

#include "Files/Base/Console.h"
#include "Files/Particle/Particle_System.h"
#include "Platform/Random.h"

#include <cmath>

namespace {
constexpr int64_t kLargestReservedBurst = 1 << 24;
int32_t s_inUse = 0;

// Finds a slot whether or not its emitter is in use; null for an unknown system or an index
// outside the list.
CParticleEmitter* Slot(int32_t system, int32_t index)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr || index < 0 || static_cast<size_t>(index) >= record->emitters.size())
        return nullptr;
    return record->emitters[static_cast<size_t>(index)].get();
}

CParticleEmitter* InUse(int32_t system, int32_t index)
{
    CParticleEmitter* emitter = Slot(system, index);
    return emitter != nullptr && emitter->inUse ? emitter : nullptr;
}

// A gaussian value in [0, 6): draws until the bell accepts one, then shifts it into the range.
float Gaussian(bool inverse)
{
    float v = 0.0f;
    for (;;) {
        v = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
        // The chance of acceptance is the height of the bell: 1 at v = 0, about 0.14 at v = 2.
        const float e = std::exp(-v * v * 0.5f);
        if (e > static_cast<float>(Random_Real(1.0)))
            break;
    }
    if (!inverse)
        return v + 3.0f;
    // Moving the negative half up by 6 puts the peak at both ends and the thin tails in the
    // middle: -0.5 becomes 5.5 while 0.5 stays.
    return v < 0.0f ? v + 6.0f : v;
}
} // namespace

float Particle_RandomRange(float min, float max, int32_t distribution)
{
    const float d = max - min;
    // An empty or reversed range gives min and uses up no random number.
    if (d <= 0.0f)
        return min;
    if (distribution == 1 || distribution == 2)
        return min + Gaussian(distribution == 2) * 0.16666667f * d;
    return static_cast<float>(min + Random_Real(1.0) * d);
}

int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr)
        return -1;
    size_t index = 0;
    while (index < record->emitters.size() && record->emitters[index] != nullptr && record->emitters[index]->inUse)
        ++index;
    if (index == record->emitters.size())
        record->emitters.emplace_back();
    // A reused slot gets a new object, so nothing of the destroyed emitter's region or stream
    // carries over.
    record->emitters[index] = std::make_unique<CParticleEmitter>();
    record->emitters[index]->inUse = 1;
    ++s_inUse;
    return static_cast<int32_t>(index);
}

void ParticleEmitter_Destroy(int32_t system, int32_t index)
{
    // Destroying an emitter twice has no effect, so the count drops only once.
    if (CParticleEmitter* emitter = InUse(system, index)) {
        emitter->inUse = 0;
        --s_inUse;
    }
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    if (record == nullptr)
        return;
    ParticleEmitter_FreeList(record);
}

void ParticleEmitter_FreeList(CParticleSystem* system)
{
    // Slots already destroyed subtract 0, as they left the count earlier. This must run before the
    // list is emptied.
    for (const auto& emitter : system->emitters)
        s_inUse -= emitter != nullptr && emitter->inUse;
    system->emitters.clear();
    system->emitters.shrink_to_fit();
}

bool ParticleEmitter_Exists(int32_t system, int32_t index)
{
    return InUse(system, index) != nullptr;
}

void ParticleEmitter_Clear(int32_t system, int32_t index)
{
    // The leading 1 keeps the emitter in use; region and stream go back to zero.
    if (CParticleEmitter* emitter = InUse(system, index))
        *emitter = CParticleEmitter{1, 0, 0, 0, 0, 0, 0, 0, 0};
}

void ParticleEmitter_Region(int32_t system, int32_t index, float xMin, float xMax, float yMin, float yMax,
                            int32_t shape, int32_t distribution)
{
    if (CParticleEmitter* emitter = InUse(system, index)) {
        emitter->xMin = xMin;
        emitter->xMax = xMax;
        emitter->yMin = yMin;
        emitter->yMax = yMax;
        emitter->shape = shape;
        emitter->distribution = distribution;
    }
}

void ParticleEmitter_Stream(int32_t system, int32_t index, int32_t type, int32_t number)
{
    if (ParticleSystem_Get(system) == nullptr) {
        DebugConsole.Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    CParticleEmitter* emitter = Slot(system, index);
    if (emitter == nullptr) {
        DebugConsole.Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    // Only records the settings; no particle is made here.
    emitter->streamType = type;
    emitter->streamNumber = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t index, int32_t type, int32_t number)
{
    CParticleSystem* record = ParticleSystem_Get(system);
    const CParticleEmitter* emitter = InUse(system, index);
    // An emitter in use implies that its system exists, so record needs no check of its own.
    if (emitter == nullptr)
        return;
    if (number < 0) {
        // A negative number is a chance of one particle: -4 emits it only when Random_Int(4) gives
        // 0.
        if (Random_Int(-number) != 0)
            return;
        number = 1;
    }
    // Room for the whole burst at once, unless it is too large to be meant: then the list grows as
    // the particles come.
    const int64_t wanted = static_cast<int64_t>(record->particleCount) + number;
    // The sum is held in 64 bits so that a huge number cannot overflow it; below this limit the
    // cast is exact.
    if (wanted <= kLargestReservedBurst)
        ParticleList_Reserve(record, static_cast<int32_t>(wanted));
    const CParticleEmitter region = *emitter;
    for (int32_t i = 0; i < number; ++i) {
        float rx = 0.0f, ry = 0.0f;
        for (;;) {
            rx = Particle_RandomRange(0.0f, 1.0f, region.distribution);
            ry = Particle_RandomRange(0.0f, 1.0f, region.distribution);
            // Both inverse values lie near 0 or 1, which would crowd the corners. Making one axis
            // uniform spreads the points along the edges.
            if (region.distribution == 2 && region.shape != 3) {
                if (Random_Real(1.0) < 0.5)
                    rx = static_cast<float>(Random_Real(1.0));
                else
                    ry = static_cast<float>(Random_Real(1.0));
            }
            // Offsets from the centre of the unit square. The point (0.8, 0.8) passes the circle
            // test, 0.18 against 0.25, but fails the diamond test, 0.6 against 0.5. A rejected
            // point is drawn again, so the burst keeps its full number.
            const float dx = rx - 0.5f, dy = ry - 0.5f;
            if (region.shape == 1 && dx * dx + dy * dy > 0.25f)
                continue;
            if (region.shape == 2 && std::fabs(dx) + std::fabs(dy) > 0.5f)
                continue;
            break;
        }
        const float x = region.xMin + rx * (region.xMax - region.xMin);
        // Shape 3 uses one fraction for both axes, which puts its points on the line from (xMin,
        // yMin) to (xMax, yMax).
        const float y = region.yMin + (region.shape == 3 ? rx : ry) * (region.yMax - region.yMin);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
    }
}

int32_t ParticleEmitter_InUseCount()
{
    return s_inUse;
}
