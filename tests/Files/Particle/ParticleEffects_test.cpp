// The built-in effects: the hidden systems and types they make, the time factor that keeps their
// look above 30 steps a second, and the settings of a few kinds.

#include "ParticleFixture.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_GameSpeed.h"

namespace {
// A room of a speed, current while the test runs, with a frame count for the last second.
class ParticleEffects : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_fps = g_FPS;
        m_room.m_width = 200;
        m_room.m_height = 100;
        Run_CurrentRoom = &m_room;
    }
    void TearDown() override
    {
        Run_CurrentRoom = nullptr;
        g_FPS = m_fps;
        ParticleTest::TearDown();
    }
    void SetSpeed(int32_t roomSpeed, int32_t counted)
    {
        m_room.m_speed = roomSpeed;
        g_FPS = counted;
    }

private:
    CRoom m_room;
    int32_t m_fps = 0;
};
} // namespace

TEST_F(ParticleEffects, TheTimeFactorFollowsTheGameSpeedAboveThirty)
{
    const struct {
        int32_t speed, counted;
        float factor;
    } cases[] = {{60, 60, 0.5f}, {60, 40, 0.75f},   {60, 55, 0.5f},  {30, 30, 1.0f},
                 {60, 20, 1.0f}, {120, 110, 0.25f}, {120, 100, 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed * 1000 + c.counted);
        SetSpeed(c.speed, c.counted);
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.factor);
    }
}

TEST_F(ParticleEffects, TheFirstEffectMakesTwoSystemsAndThirtyFiveTypes)
{
    SetSpeed(30, 30);
    Effect_Create(false, 12, 0, 0, 1, 0);
    EXPECT_EQ(ParticleSystem_GetCounts(nullptr, nullptr), 2);
    EXPECT_EQ(ParticleType_GetCounts(nullptr, nullptr), 35);
    EXPECT_EQ(ParticleSystem_ParticleCount(0) + ParticleSystem_ParticleCount(1), 0);
    Effect_Create(true, -1, 0, 0, 1, 0);
    EXPECT_EQ(ParticleType_GetCounts(nullptr, nullptr), 35);

    // Destroying every type makes the next effect make its types again.
    ParticleType_DestroyAll();
    Effect_Create(true, 1, 0, 0, 1, 0);
    EXPECT_EQ(ParticleType_GetCounts(nullptr, nullptr), 35);
    EXPECT_EQ(ParticleSystem_ParticleCount(0), 1);
}

TEST_F(ParticleEffects, ASmallExplosionAtSixtyStepsLivesLongerAndMovesSlower)
{
    SetSpeed(60, 60);
    Effect_Create(false, 0, 10, 20, 0, 0x0000FF);
    ASSERT_EQ(ParticleSystem_ParticleCount(1), 21);
    for (int i = 0; i < 20; ++i) {
        const CParticle& p = Particle(1, i);
        EXPECT_GE(p.lifetime, 20);
        EXPECT_LE(p.lifetime, 30);
        EXPECT_FLOAT_EQ(p.speed, 1.0f);
        EXPECT_EQ(p.colour, 0x0000FF);
        EXPECT_FLOAT_EQ(p.x, 10.0f);
    }
    // The last one, black, lives 30 steps.
    EXPECT_EQ(Particle(1, 20).colour, 0);
    EXPECT_EQ(Particle(1, 20).lifetime, 30);
}

TEST_F(ParticleEffects, KindsTakeTheirSizesShapesAndPlaces)
{
    SetSpeed(30, 30);
    Effect_Create(true, 6, 5, 5, 0, 0);
    ASSERT_EQ(ParticleSystem_ParticleCount(0), 1);
    EXPECT_FLOAT_EQ(Particle(0, 0).size, 0.4f);
    EXPECT_EQ(ParticleType_Get(Particle(0, 0).type)->shape, 4);

    // Scattered smoke: each puff within h = 15 of the point.
    Effect_Create(true, 4, 100, 50, 1, 0);
    ASSERT_EQ(ParticleSystem_ParticleCount(0), 12);
    for (int i = 1; i < 12; ++i) {
        EXPECT_GE(Particle(0, i).x, 85.0f);
        EXPECT_LT(Particle(0, i).x, 115.0f);
        EXPECT_GE(Particle(0, i).y, 35.0f);
        EXPECT_LT(Particle(0, i).y, 65.0f);
    }

    // Rain starts above the room, across 1.2 times its width, and lives a fifth of its height.
    Effect_Clear();
    Effect_Create(false, 10, 0, 0, 2, 0);
    ASSERT_EQ(ParticleSystem_ParticleCount(1), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_LT(Particle(1, i).y, -10.0f);
        EXPECT_GE(Particle(1, i).y, -30.0f);
        EXPECT_LT(Particle(1, i).x, 240.0f);
        EXPECT_EQ(Particle(1, i).lifetime, 20);
    }
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(0) + ParticleSystem_ParticleCount(1), 0);
    EXPECT_TRUE(ParticleSystem_Exists(0));
}
