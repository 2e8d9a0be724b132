// Types, systems, emitters and the update's rules: ids reused lowest first, the setters' documented
// effects, the edge cases of ageing, motion and appearance, and the bound on spawning.

#include "ParticleFixture.h"
#include "Files/Particle/Particle_Emitter.h"
#include "support/BuiltinHarness.h"

#include <cmath>

TEST_F(ParticleTest, TypeIdsAreReusedLowestFirst)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ParticleType_Create(), i);
    // Ids 0 to 5 are taken. Freeing 3 leaves a hole that the next creation fills, and with no hole
    // left the one after it extends the table to 6.
    ParticleType_Destroy(3);
    EXPECT_FALSE(ParticleType_Exists(3));
    EXPECT_EQ(ParticleType_Create(), 3);
    EXPECT_EQ(ParticleType_Create(), 6);
    int32_t highest = 0, slots = 0;
    EXPECT_EQ(ParticleType_GetCounts(&highest, &slots), 7);
    EXPECT_EQ(highest, 6);
    EXPECT_EQ(slots, 7);
    EXPECT_FALSE(ParticleType_Exists(-1));
    EXPECT_FALSE(ParticleType_Exists(7));
}

TEST_F(ParticleTest, TypeSettersKeepTheirDocumentedEffects)
{
    const int32_t t = ParticleType_Create();
    ParticleType_Blend(t, true);
    // Fills all six colour slots, so the checks after the clear can tell which ones it resets.
    ParticleType_ColourRGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_Speed(t, 5, 6, 7, 8);
    ParticleType_Clear(t);
    const CParticleType* type = ParticleType_Get(t);
    // Clearing is partial: the blend flag and the colour slots 3 and 5 keep their values, while
    // the colour mode, the first colour, the speed and gravity return to their defaults.
    EXPECT_TRUE(type->additive);
    EXPECT_EQ(type->colourMode, 0);
    EXPECT_EQ(type->colour[0], 0xFFFFFF);
    EXPECT_EQ(type->colour[3], 4);
    EXPECT_EQ(type->colour[5], 6);
    EXPECT_EQ(type->speedMin, 0.0f);
    EXPECT_EQ(type->gravDir, 270.0f);

    ParticleType_Alpha2(t, 1, 0);
    EXPECT_EQ(type->alphaStart, 1.0f);
    // Two-value alpha still fills three slots; the middle is the mean, (1 + 0) / 2.
    EXPECT_EQ(type->alphaMiddle, 0.5f);
    EXPECT_EQ(type->alphaEnd, 0.0f);

    ParticleType_Sprite(t, 4, false, true, true);
    ParticleType_Shape(t, 5);
    // Sprite and shape exclude each other: choosing a shape sets the sprite back to -1.
    EXPECT_EQ(type->sprite, -1);
    EXPECT_EQ(type->shape, 5);

    // Ids that name nothing change nothing and report nothing.
    ParticleType_Life(-1, 1, 1);
    ParticleType_Life(99, 1, 1);
    // 100 is the default life left by the clear, so neither call with a bad id reached this type.
    EXPECT_EQ(type->lifeMin, 100);
}

TEST_F(ParticleTest, SystemIdsAreReusedAndCountsFollowTheTable)
{
    EXPECT_EQ(ParticleSystem_Create(-1, true), 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 1);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 2);
    ParticleSystem_Destroy(0);
    // A destroyed system's count reads as 0 rather than failing, and its id is the next one handed
    // out.
    EXPECT_EQ(ParticleSystem_ParticleCount(0), 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true), 0);
    int32_t highest = 0, slots = 0;
    EXPECT_EQ(ParticleSystem_GetCounts(&highest, &slots), 3);
    EXPECT_EQ(slots, 3);
    EXPECT_FALSE(ParticleSystem_Exists(100000));
}

TEST_F(ParticleTest, ClearingRestoresTheSettingsAndFreesEmitters)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    // These values differ from the defaults, so the checks below can see the reset.
    ParticleSystem_Depth(s, 50);
    ParticleSystem_Position(s, 3, 4);
    ParticleSystem_DrawOrder(s, false);
    ParticleEmitter_Create(s);
    ParticleEmitter_Create(s);
    EXPECT_EQ(ParticleEmitter_InUseCount(), 2);
    ParticleSystem_Clear(s, true);
    const CParticleSystem* system = ParticleSystem_Get(s);
    EXPECT_EQ(system->depth, 0.0f);
    EXPECT_EQ(system->x, 0.0f);
    EXPECT_TRUE(system->oldestFirst);
    // The count takes no system id. It shows that the emitters were released and not merely hidden
    // from this system.
    EXPECT_EQ(ParticleEmitter_InUseCount(), 0);
    EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
}

TEST_F(ParticleTest, LifetimesFollowTheRangeRules)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    // A reversed range is not swapped: the first bound, 30, is used for each particle.
    ParticleType_Life(t, 30, 10);
    ParticleSystem_CreateParticles(s, 0, 0, t, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Particle(s, i).lifetime, 30);

    // A life of 1 dies in its first update; a negative one too, after its death spawn.
    const int32_t spark = ParticleType_Create();
    ParticleType_Life(t, 1, 1);
    ParticleType_Speed(t, 5, 5, 0, 0);
    ParticleType_Life(spark, -5, -5);
    // The spark dies in its first ageing and leaves two particles of t. Those have a life of 1 and
    // are reached by the same pass, so they die as well and the count ends at 0.
    ParticleType_Death(spark, 2, t);
    ParticleSystem_ClearParticles(s);
    ParticleSystem_CreateParticles(s, 7, 8, spark, 1);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

TEST_F(ParticleTest, SpeedStopsAtZeroAndGravityFoldsIntoTheMotion)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleType_Speed(t, 2, 2, -0.5f, 0);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    // The increment takes 2 down by 0.5 a step, and the repeated 0 shows that speed is held there
    // and does not turn negative.
    for (float expected : {1.5f, 1.0f, 0.5f, 0.0f, 0.0f}) {
        ParticleSystem_Update(s);
        EXPECT_EQ(Particle(s, 0).speed, expected);
    }

    const int32_t falling = ParticleType_Create();
    // Direction 270 is down the screen. The pull becomes part of the stored speed, so it builds
    // up: 0.5 after the first update with y at 10.5, then 1.0 with y at 11.5.
    ParticleType_Gravity(falling, 0.5f, 270);
    ParticleSystem_ClearParticles(s);
    ParticleSystem_CreateParticles(s, 10, 10, falling, 1);
    ParticleSystem_Update(s);
    EXPECT_NEAR(Particle_Direction(Particle(s, 0)), 270.0f, 1e-3);
    EXPECT_NEAR(Particle(s, 0).speed, 0.5f, 1e-6);
    EXPECT_NEAR(Particle(s, 0).y, 10.5f, 1e-5);
    ParticleSystem_Update(s);
    EXPECT_NEAR(Particle(s, 0).speed, 1.0f, 1e-6);
    EXPECT_NEAR(Particle(s, 0).y, 11.5f, 1e-5);
    EXPECT_NEAR(Particle(s, 0).x, 10.0f, 1e-5);
}

TEST_F(ParticleTest, AlphaRunsThroughItsThreeValues)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleType_Alpha3(t, 1, 0.5f, 0);
    ParticleType_Life(t, 10, 10);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
    // The life fraction is 2 * age / 10. Age 1 gives 0.2, so 0.8 * 1 + 0.2 * 0.5 = 0.9; age 5
    // lands on the middle value 0.5; age 6 gives 0.8 * 0.5 + 0.2 * 0 = 0.4.
    const float expected[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
    for (float alpha : expected) {
        ParticleSystem_Update(s);
        EXPECT_NEAR(Particle(s, 0).alpha, alpha, 1e-6);
    }
}

TEST_F(ParticleTest, ColourVariantHoldsUntilTheFirstUpdateBlends)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleType_Colour2(t, 0x000000, 0x0000FF);
    ParticleType_Life(t, 4, 4);
    ParticleSystem_CreateParticlesColour(s, 0, 0, t, 0x00FF00, 1);
    EXPECT_EQ(Particle(s, 0).colour, 0x00FF00);
    ParticleSystem_Update(s);
    // The blend starts from the type's colours, not from the green passed in. At age 1 of 4 the
    // low byte is 255 / 4 = 63.75, rounded to 64, which is 0x40.
    EXPECT_EQ(Particle(s, 0).colour, 0x000040);
}

TEST_F(ParticleTest, SpawnsAreAgedInTheSamePassAndKeepTheOrder)
{
    const int32_t child = ParticleType_Create();
    const int32_t parent = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleType_Life(parent, 2, 2);
    ParticleType_Death(parent, 3, child);
    // The parent has both a step spawn and a death spawn. The counts below show that a step on
    // which it dies yields the death children alone.
    ParticleType_Step(parent, 1, child);
    ParticleType_Speed(parent, 4, 4, 0, 0);
    ParticleSystem_CreateParticles(s, 5, 6, parent, 1);
    ParticleSystem_Update(s);
    // One step child, aged once already, behind its parent.
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 2);
    EXPECT_EQ(Particle(s, 0).type, parent);
    EXPECT_EQ(Particle(s, 1).type, child);
    EXPECT_EQ(Particle(s, 1).age, 1);
    // The child was placed at 5 before the parent moved, then went through the same update's
    // motion, which recorded 5 as its previous position.
    EXPECT_EQ(Particle(s, 1).xPrevious, 5.0f);
    ParticleSystem_Update(s);
    // The parent died: three death children at its position before this update's motion.
    ASSERT_EQ(ParticleSystem_ParticleCount(s), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Particle(s, i).type, child);
    // The parent had moved once at speed 4, from 5 to 9, before it died.
    EXPECT_EQ(Particle(s, 3).xPrevious, 9.0f);
}

TEST_F(ParticleTest, ATypeThatSpawnsItselfAndDiesAtOnceEndsThePass)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleType_Life(t, 1, 1);
    // Each death leaves two particles that also die at once, so the ten at the start would double
    // with each generation. Only a limit on spawns per pass lets the update return.
    ParticleType_Death(t, 2, t);
    ParticleSystem_CreateParticles(s, 0, 0, t, 10);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
    // The pass made no more than its budget.
    EXPECT_LE(ParticleSystem_Get(s)->particles.size(), static_cast<size_t>(PARTICLE_SPAWN_BUDGET_BASE + 200));
}

TEST_F(ParticleTest, AStepSpawnOfTheSameTypeIsARunTimeError)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleType_Step(t, 1, t);
    ParticleSystem_CreateParticles(s, 0, 0, t, 2);
    // The capture lives in its own block, so the list is read only after capturing has ended.
    std::vector<std::string> errors;
    {
        BuiltinCapture capture(&errors, nullptr);
        ParticleSystem_Update(s);
    }
    // An ASSERT, because errors[0] does not exist in an empty list.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("Error: a particle cannot spawn another of the same type"), std::string::npos);
    // The refused spawn adds nothing, and the two original particles stay alive.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 2);
}

TEST_F(ParticleTest, AChanceOfOneInFourSpawnsAboutAQuarterOfTheTime)
{
    const int32_t child = ParticleType_Create();
    const int32_t parent = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    // Lifetimes far above the 4000 steps rule out deaths, so the final count is the number of
    // spawns plus the parent.
    ParticleType_Life(parent, 100000, 100000);
    ParticleType_Life(child, 100000, 100000);
    // A negative number is a chance: -4 spawns one child with odds of one in four on each ageing.
    ParticleType_Step(parent, -4, child);
    ParticleSystem_CreateParticles(s, 0, 0, parent, 1);
    Random_SetSeed(5);
    for (int i = 0; i < 4000; ++i)
        ParticleSystem_AgeParticles(s);
    // 4000 tries at a quarter give 1000 on average, with a standard deviation of about 27. The
    // margin of 120 is over four of those, and the fixed seed makes the result repeatable. The 1
    // taken off is the parent.
    EXPECT_NEAR(ParticleSystem_ParticleCount(s) - 1, 1000, 120);
}

TEST_F(ParticleTest, MissingSystemsAndTypesAreReportedOnTheConsole)
{
    std::vector<std::string> console;
    {
        BuiltinCapture capture(nullptr, &console);
        // No type has been made here either, yet just one message is expected: the system is
        // checked first and the call stops there. The second call names a real system, so it gets
        // as far as the type.
        ParticleSystem_CreateParticles(4, 0, 0, 0, 1);
        const int32_t s = ParticleSystem_Create(-1, true);
        ParticleSystem_CreateParticles(s, 0, 0, 9, 1);
        ParticleEmitter_Stream(7, 0, 0, 1);
        ParticleEmitter_Stream(s, 3, 0, 1);
    }
    const std::vector<std::string> expected = {"part_particles_create :: particle system does not exist!",
                                               "part_particles_create :: particle type does not exist!",
                                               "part_emitter_stream :: particle system does not exist!",
                                               "part_emitter_stream :: specified emitter does not exist"};
    EXPECT_EQ(console, expected);
}

TEST_F(ParticleTest, EmittersReuseSlotsAndStartEmpty)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    EXPECT_EQ(ParticleEmitter_Create(s), 0);
    EXPECT_EQ(ParticleEmitter_Create(s), 1);
    // Gives slot 0 a region and a stream, so that finding zeros after its reuse proves the slot
    // was reset.
    ParticleEmitter_Region(s, 0, 1, 2, 3, 4, 1, 1);
    ParticleEmitter_Stream(s, 0, 0, 5);
    ParticleEmitter_Destroy(s, 0);
    EXPECT_FALSE(ParticleEmitter_Exists(s, 0));
    EXPECT_FALSE(ParticleEmitter_Exists(s, 2));
    EXPECT_EQ(ParticleEmitter_Create(s), 0);
    // A borrowed pointer: the system's list owns the emitter, so it must not be used after the
    // DestroyAll below.
    const CParticleEmitter* e = ParticleSystem_Get(s)->emitters[0].get();
    EXPECT_EQ(e->xMax, 0.0f);
    EXPECT_EQ(e->streamNumber, 0);
    EXPECT_EQ(ParticleEmitter_InUseCount(), 2);
    ParticleEmitter_DestroyAll(s);
    EXPECT_EQ(ParticleEmitter_InUseCount(), 0);
    EXPECT_EQ(ParticleEmitter_Create(99), -1);
}

TEST_F(ParticleTest, BurstsFillTheirRegionsShapes)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    // The predicates state which edges count. The excluded end follows the maximum, so the
    // reversed rectangle accepts x = 100 but not 0. The slack in the line, ellipse and diamond
    // tests allows for float rounding. They capture nothing, which lets them convert to plain
    // function pointers.
    struct Case {
        const char* name;
        float xMin, xMax, yMin, yMax;
        int32_t shape, distribution;
        bool (*inside)(float x, float y);
    } cases[] = {
        {"rectangle", 0, 100, 0, 50, 0, 0, [](float x, float y) { return x >= 0 && x < 100 && y >= 0 && y < 50; }},
        {"reversed rectangle", 100, 0, 0, 50, 0, 0, [](float x, float y) { return x > 0 && x <= 100 && y < 50; }},
        {"line", 0, 100, 0, 100, 3, 0, [](float x, float y) { return std::fabs(x - y) < 1e-3f; }},
        {"ellipse", 0, 100, 0, 50, 1, 1,
         [](float x, float y) { return std::pow((x - 50) / 50, 2) + std::pow((y - 25) / 25, 2) <= 1.0001f; }},
        {"diamond", 0, 100, 0, 100, 2, 2,
         [](float x, float y) { return std::fabs(x - 50) + std::fabs(y - 50) <= 50.01f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Old particles would take the first indices, and the check of 0 to 999 would then look at
        // the previous shape.
        ParticleSystem_ClearParticles(s);
        ParticleEmitter_Region(s, e, c.xMin, c.xMax, c.yMin, c.yMax, c.shape, c.distribution);
        ParticleEmitter_Burst(s, e, t, 1000);
        ASSERT_EQ(ParticleSystem_ParticleCount(s), 1000);
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(c.inside(Particle(s, i).x, Particle(s, i).y)) << Particle(s, i).x << "," << Particle(s, i).y;
    }
}

TEST_F(ParticleTest, DistributionsGatherInTheMiddleOrAtTheEnds)
{
    Random_SetSeed(11);
    int middleGaussian = 0, middleInverse = 0;
    for (int i = 0; i < 3000; ++i) {
        const float g = Particle_RandomRange(0, 1, 1), v = Particle_RandomRange(0, 1, 2);
        ASSERT_TRUE(g >= 0 && g < 1 && v >= 0 && v < 1);
        // The comparison adds 1 or 0, counting hits in the middle third. An even spread would put
        // about a third there; distribution 1 must give about 68 percent and distribution 2 less
        // than 10.
        middleGaussian += g > 1.0f / 3 && g < 2.0f / 3;
        middleInverse += v > 1.0f / 3 && v < 2.0f / 3;
    }
    EXPECT_NEAR(middleGaussian / 3000.0, 0.68, 0.05);
    EXPECT_LT(middleInverse / 3000.0, 0.1);
    // An empty range gives its first bound, and so does a reversed one below: 7 to 2 gives 7.
    EXPECT_EQ(Particle_RandomRange(5, 5, 0), 5.0f);
    EXPECT_EQ(Particle_RandomRange(7, 2, 1), 7.0f);
}

TEST_F(ParticleTest, ANegativeBurstMakesOneParticleAThirdOfTheTime)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    Random_SetSeed(3);
    for (int i = 0; i < 3000; ++i)
        ParticleEmitter_Burst(s, e, t, -3);
    // 3000 bursts at one in three average 1000, with a standard deviation of about 26. No update
    // runs, so no particle can die and upset the count.
    EXPECT_NEAR(ParticleSystem_ParticleCount(s), 1000, 100);
}

TEST_F(ParticleTest, StreamsRunAfterTheParticlePasses)
{
    const int32_t t = ParticleType_Create();
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleType_Life(t, 2, 2);
    ParticleEmitter_Stream(s, e, t, 3);
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
    // Age 0 shows that the stream ran after the ageing pass. Run before it, these particles would
    // already be at age 1.
    EXPECT_EQ(Particle(s, 0).age, 0);
    ParticleSystem_Update(s);
    ParticleSystem_Update(s);
    // The second update ages the first three to 1 and adds three more. The third takes the first
    // three to their life of 2, where they die, and adds three, so the count stays at 6.
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
    // Off for automatic updates: the per-step update leaves the system alone.
    ParticleSystem_AutomaticUpdate(s, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(ParticleSystem_ParticleCount(s), 6);
}
