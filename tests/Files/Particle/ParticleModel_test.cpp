// Seeded runs checked against a model of the particle formulas: the same generator, seeded alike,
// drawn in the documented order, then aged, moved and changed step by step in double precision.

#include "ParticleFixture.h"

#include <cmath>
#include <vector>

namespace {
constexpr double kPi = 3.14159265358979;

// MakeEngineType repeats most of these defaults as literals and reads just the lifetimes and
// colours from here. A default changed on one side alone makes the seeded comparison drift apart.
struct ModelType {
    double speedMin = 1, speedMax = 3, speedIncr = -0.05, speedWiggle = 0.5;
    double dirMin = 30, dirMax = 150, dirIncr = 2, dirWiggle = 10;
    double angMin = 0, angMax = 90, angIncr = 3;
    double gravAmount = 0.1, gravDir = 250;
    double sizeMin = 0.5, sizeMax = 1.5, sizeIncr = 0.01;
    int lifeMin = 20, lifeMax = 40;
    uint32_t c1 = 0x0000FF, c2 = 0x00FF00, c3 = 0xFF0000;
    double alphaStart = 1, alphaMiddle = 0.6, alphaEnd = 0.1;
};

struct ModelParticle {
    double x, y, speed, direction, angle, alpha, size;
    int age, lifetime, frameOffset, seed;
    uint32_t colour;
};

// Draws from the generator only when max is above min; an equal or reversed range gives min and
// uses up no draw. The engine must skip the draw in the same cases, or every later value of the
// sequence shifts.
double Range(double min, double max)
{
    return max - min > 0 ? min + Random_Real(1.0) * (max - min) : min;
}

// Blends two packed colours byte by byte and rounds to nearest, with ties to even by default.
// Merging 0x0000FF and 0x00FF00 at 0.5 gives 127.5 in both low bytes, so 0x008080.
uint32_t Merge(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<uint32_t>(std::nearbyint(ca * (1 - t) + cb * t)) << shift;
    }
    return out;
}

// A triangle wave from -1 to 1: phase / quarter folded above 2.
double Triangle(int phase, double quarter)
{
    // With a quarter of 6, phase 0 gives -1, 6 gives 0, 12 gives 1, and 18 gives 3, folded to 1,
    // so 0 again.
    double w = phase / quarter;
    if (w > 2)
        w = 4 - w;
    return w - 1;
}

ModelParticle Make(const ModelType& t, double x, double y)
{
    ModelParticle p{};
    p.x = x;
    p.y = y;
    // The order of these calls is the thing under test: speed, direction, angle, lifetime, size,
    // frame offset, seed. Swapping two of them hands each the other's random number.
    p.speed = Range(t.speedMin, t.speedMax);
    p.direction = Range(t.dirMin, t.dirMax);
    p.angle = Range(t.angMin, t.angMax);
    // The cast drops the fraction, so a drawn 27.9 becomes a lifetime of 27.
    p.lifetime = static_cast<int>(Range(t.lifeMin, t.lifeMax));
    p.colour = t.c1;
    p.alpha = t.alphaStart;
    p.size = Range(t.sizeMin, t.sizeMax);
    p.frameOffset = static_cast<int>(Random_Int(10000));
    p.seed = static_cast<int>(Random_Int(100000));
    return p;
}

void Step(const ModelType& t, ModelParticle& p)
{
    // Age rises first, so the wiggle phases and the life fraction below use the new age.
    ++p.age;
    const double rad = kPi / 180;
    p.speed = std::max(0.0, p.speed + t.speedIncr);
    p.direction += t.dirIncr;
    p.angle += t.angIncr;
    // Gravity joins the velocity as a vector. Screen y grows downwards, hence the negated sines.
    const double vx = std::cos(p.direction * rad) * p.speed + std::cos(t.gravDir * rad) * t.gravAmount;
    const double vy = -std::sin(p.direction * rad) * p.speed - std::sin(t.gravDir * rad) * t.gravAmount;
    const double a = std::atan2(vy, vx) / rad;
    // Turns the screen angle back into a counterclockwise direction: straight up has a = -90 and
    // gives 90, straight down has a = 90 and gives 270.
    p.direction = a <= 0 ? -a : 360 - a;
    p.direction -= std::floor(p.direction / 360) * 360;
    p.speed = std::sqrt(vx * vx + vy * vy);
    // The wiggle bends this step's motion but is not stored in the particle, so it does not build
    // up. The seed shifts the phase, so particles of one age swing out of step; the direction wave
    // repeats every 24 steps, the speed wave every 20.
    const double moveDir = p.direction + Triangle((p.age + 3 * p.seed) % 24, 6) * t.dirWiggle;
    const double moveSpeed = p.speed + Triangle((p.age + 4 * p.seed) % 20, 5) * t.speedWiggle;
    p.x += std::cos(moveDir * rad) * moveSpeed;
    p.y -= std::sin(moveDir * rad) * moveSpeed;
    p.size += t.sizeIncr;
    // Runs from 0 to 2 over the lifetime, with 1 at the middle: age 10 of 20 gives exactly c2 and
    // the middle alpha. The cap keeps the blend weights within range past the end of life.
    const double f = std::min(2.0, 2.0 * p.age / p.lifetime);
    p.colour = f < 1 ? Merge(t.c1, t.c2, f) : Merge(t.c2, t.c3, f - 1);
    p.alpha = f < 1 ? (1 - f) * t.alphaStart + f * t.alphaMiddle : (f - 1) * t.alphaEnd + (2 - f) * t.alphaMiddle;
}

int32_t MakeEngineType(const ModelType& m)
{
    const int32_t t = ParticleType_Create();
    ParticleType_Speed(t, 1, 3, -0.05f, 0.5f);
    ParticleType_Direction(t, 30, 150, 2, 10);
    // The wiggle arguments for angle and size are zero because the model has no such terms.
    ParticleType_Orientation(t, 0, 90, 3, 0, false);
    ParticleType_Gravity(t, 0.1f, 250);
    ParticleType_Size(t, 0.5f, 1.5f, 0.01f, 0);
    ParticleType_Life(t, m.lifeMin, m.lifeMax);
    ParticleType_Colour3(t, static_cast<int32_t>(m.c1), static_cast<int32_t>(m.c2), static_cast<int32_t>(m.c3));
    ParticleType_Alpha3(t, 1, 0.6f, 0.1f);
    ParticleType_Sprite(t, -1, true, false, true);
    return t;
}
} // namespace

TEST_F(ParticleTest, SeededParticlesFollowTheFormulasStepByStep)
{
    const ModelType model;
    const int32_t type = MakeEngineType(model);
    const int32_t system = ParticleSystem_Create(-1, true);

    Random_SetSeed(12345);
    ParticleSystem_CreateParticles(system, 100, 80, type, 6);
    // Creation has advanced the generator, so it is seeded again for the model to replay the same
    // draws. Making the model particles one after another also requires the engine to finish one
    // particle's draws before starting the next.
    Random_SetSeed(12345);
    std::vector<ModelParticle> expected;
    for (int i = 0; i < 6; ++i)
        expected.push_back(Make(model, 100, 80));

    // Step 0 compares the state at creation, before any update. The last comparison is at age 15,
    // below the shortest lifetime of 20, so none of the six may have died.
    for (int step = 0; step <= 15; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(ParticleSystem_ParticleCount(system), 6);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const CParticle& p = Particle(system, i);
            const ModelParticle& m = expected[static_cast<size_t>(i)];
            EXPECT_EQ(p.age, m.age);
            EXPECT_EQ(p.lifetime, m.lifetime);
            EXPECT_EQ(p.seed, m.seed);
            EXPECT_EQ(p.frameOffset, m.frameOffset);
            // Position adds up the rounding of each step's trigonometry and so gets a wider margin
            // than size or alpha. The integers and the packed colour must match exactly.
            EXPECT_NEAR(p.x, m.x, 2e-3);
            EXPECT_NEAR(p.y, m.y, 2e-3);
            EXPECT_NEAR(p.speed, m.speed, 1e-4);
            EXPECT_NEAR(Particle_Direction(p), m.direction, 2e-3);
            EXPECT_NEAR(p.angle, m.angle, 1e-3);
            EXPECT_NEAR(p.size, m.size, 1e-5);
            EXPECT_NEAR(p.alpha, m.alpha, 1e-5);
            EXPECT_EQ(static_cast<uint32_t>(p.colour), m.colour);
        }
        ParticleSystem_Update(system);
        for (ModelParticle& m : expected)
            Step(model, m);
    }
}

TEST_F(ParticleTest, NewParticlesDrawTheirColourByTheTypesMode)
{
    const int32_t type = ParticleType_Create();
    const int32_t system = ParticleSystem_Create(-1, true);
    struct Case {
        const char* mode;
        void (*set)(int32_t type);
        uint32_t (*expected)();
    } cases[] = {
        {"rgb", [](int32_t t) { ParticleType_ColourRGB(t, 10, 200, 0, 0, 50, 60); },
         [] {
             const auto r = static_cast<uint32_t>(10 + Random_Real(1.0) * 190);
             // Green runs from 0 to 0, an empty range, so no draw is taken and blue gets the
             // second number.
             const auto g = 0u;
             const auto b = static_cast<uint32_t>(50 + Random_Real(1.0) * 10);
             return b << 16 | g << 8 | r;
         }},
        {"mix", [](int32_t t) { ParticleType_ColourMix(t, 0x0000FF, 0xFF0000); },
         [] { return Merge(0x0000FF, 0xFF0000, static_cast<float>(Random_Real(1.0))); }},
        {"hsv: pure red", [](int32_t t) { ParticleType_ColourHSV(t, 0, 0, 255, 255, 255, 255); },
         [] { return 0x0000FFu; }},
        {"colour1", [](int32_t t) { ParticleType_Colour1(t, 0x123456); }, [] { return 0x123456u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        c.set(type);
        ParticleSystem_ClearParticles(system);
        Random_SetSeed(99);
        ParticleSystem_CreateParticles(system, 0, 0, type, 1);
        // The expected colour replays the sequence from its start. That matches only because the
        // type's speed, direction, angle and lifetime keep fixed default values and draw nothing
        // before the colour.
        Random_SetSeed(99);
        EXPECT_EQ(static_cast<uint32_t>(Particle(system, 0).colour), c.expected());
    }
}

TEST_F(ParticleTest, MotionAndAppearancePassesEachChangeOnlyTheirOwnFields)
{
    const int32_t type = ParticleType_Create();
    ParticleType_Speed(type, 2, 2, 0, 0);
    ParticleType_Direction(type, 0, 0, 0, 0);
    ParticleType_Size(type, 1, 1, 0.25f, 0);
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(system, 10, 20, type, 1);

    ParticleSystem_MoveParticles(system);
    // The reference stays good across both passes, since they change the particle in place and add
    // none.
    const CParticle& p = Particle(system, 0);
    EXPECT_FLOAT_EQ(p.xPrevious, 10);
    // Direction 0 at speed 2 moves 10 to 12 and leaves y alone.
    EXPECT_NEAR(p.x, 12, 1e-5);
    EXPECT_NEAR(p.y, 20, 1e-5);
    EXPECT_FLOAT_EQ(p.size, 1) << "motion leaves the size alone";

    ParticleSystem_UpdateAppearance(system);
    EXPECT_FLOAT_EQ(p.size, 1.25f);
    EXPECT_NEAR(p.x, 12, 1e-5) << "appearance leaves the position alone";
    EXPECT_EQ(p.age, 0) << "neither pass ages the particle";
}
