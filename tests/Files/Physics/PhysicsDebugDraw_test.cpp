// Debug drawing of the world and of one instance's body, on the recording device.
#include "PhysicsGame.h"

#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Physics/PhysicsDebugRender.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
class PhysicsDebugDraw : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        GR_InitDrawColour(false);
        GR_InitCircleTable();
    }
    void TearDown() override
    {
        GR_InitDrawColour(false);
        RecordingGraphics::TearDown();
    }
    // The position and colour of the vertices drawn since the last call (plain or textured
    // vertices), each with its draw's topology.
    std::vector<std::pair<host::GpuTopology, Vertex16>> Taken()
    {
        GR_D3D_Flush();
        std::vector<std::pair<host::GpuTopology, Vertex16>> out;
        for (const host::RecordedDraw& draw : Device().draws)
            for (size_t i = 0; i + draw.stride <= draw.vertices.size(); i += draw.stride) {
                Vertex16 v{};
                if (draw.stride == sizeof(Vertex24)) {
                    Vertex24 t;
                    std::memcpy(&t, draw.vertices.data() + i, sizeof t);
                    v = {t.x, t.y, t.z, t.colour};
                } else {
                    std::memcpy(&v, draw.vertices.data() + i, sizeof v);
                }
                out.emplace_back(draw.topology, v);
            }
        Device().draws.clear();
        return out;
    }
};
} // namespace

TEST_F(PhysicsDebugDraw, KitColoursScaleBy256AndWrap)
{
    EXPECT_EQ(CPhysicsDebugRender::Colour({0.9f, 0.0f, 0.5f, 1.0f}), GR_MakeColour(230, 0, 128));
    EXPECT_EQ(CPhysicsDebugRender::Colour({1.0f, 1.0f, 1.0f, 1.0f}), GR_MakeColour(0, 0, 0));
    EXPECT_EQ(CPhysicsDebugRender::KitFlags(1 | 2 | 4 | 8 | 16 | 32 | 64),
              host::PHYS_DRAW_SHAPES | host::PHYS_DRAW_JOINTS | host::PHYS_DRAW_CENTRES | host::PHYS_DRAW_AABBS |
                  host::PHYS_DRAW_PAIRS);
    EXPECT_EQ(CPhysicsDebugRender::KitFlags(4), host::PHYS_DRAW_CENTRES);
    EXPECT_EQ(CPhysicsDebugRender::KitFlags(8), host::PHYS_DRAW_AABBS);
}

TEST_F(PhysicsDebugDraw, TheWorldDrawsItsShapesInPixels)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load(0.1f));
    CInstance* box = g.Create(0, 40, 20);
    BindBox(box, 4, 2, 0);
    Taken();
    EXPECT_TRUE(CallBuiltin("physics_world_draw_debug", {0}).errors.empty());
    EXPECT_TRUE(Taken().empty());

    CallBuiltin("physics_world_draw_debug", {1});
    const auto drawn = Taken();
    // A static box: a filled fan of two triangles over its corners, in the kit's static colour.
    ASSERT_EQ(drawn.size(), 6u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& [topology, v] : drawn) {
        EXPECT_EQ(topology, host::GpuTopology::TriangleList);
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
        EXPECT_EQ(v.colour & 0xFFFFFF, 0x80E680u); // (0.5, 0.9, 0.5) x 256 as 0xBBGGRR
    }
    // 8 x 4 pixels about (40, 20), moved alike on both axes by the primitives' pixel offset.
    EXPECT_NEAR(maxX - minX, 8.0f, 1e-3f);
    EXPECT_NEAR(maxY - minY, 4.0f, 1e-3f);
    EXPECT_NEAR((minX + maxX) / 2.0f - 40.0f, (minY + maxY) / 2.0f - 20.0f, 1e-3f);

    // Centres of mass: a red line (0x0000FF) along the body's x axis and a blue one along its y
    // axis, 0.4 metres long.
    CallBuiltin("physics_world_draw_debug", {4});
    const auto axes = Taken();
    ASSERT_EQ(axes.size(), 4u);
    EXPECT_EQ(axes[0].first, host::GpuTopology::LineList);
    EXPECT_EQ(axes[0].second.colour & 0xFFFFFF, 0x0000FFu);
    EXPECT_NEAR(axes[1].second.x - axes[0].second.x, 4.0f, 1e-3f);
    EXPECT_EQ(axes[2].second.colour & 0xFFFFFF, 0xFF0000u);
    EXPECT_NEAR(axes[3].second.y - axes[2].second.y, 4.0f, 1e-3f);
}

TEST_F(PhysicsDebugDraw, AnInstanceDrawsItsOwnFixturesAndJoints)
{
    PhysicsGame g;
    g.game.AddObjects({"Thing"});
    ASSERT_TRUE(g.Load(0.1f));
    CInstance* box = g.Create(0, 40, 20);
    CInstance* ball = g.Create(0, 80, 20);
    CInstance* plain = g.Create(0, 10, 10);
    BindBox(box, 4, 2, 0);
    BindCircle(ball, 5, 1);
    CallBuiltin("physics_joint_distance_create", {box->m_id, ball->m_id, 40, 20, 80, 20, 0});
    Taken();
    EXPECT_TRUE(CallBuiltin("physics_draw_debug", {}, plain).errors.empty());
    EXPECT_TRUE(Taken().empty());

    CallBuiltin("physics_draw_debug", {}, box);
    const auto lines = Taken();
    // Four sides and the distance joint's line from anchor A to anchor B.
    ASSERT_EQ(lines.size(), 10u);
    for (const auto& [topology, v] : lines)
        EXPECT_EQ(topology, host::GpuTopology::LineList);
    EXPECT_NEAR(lines[9].second.x - lines[8].second.x, 40.0f, 1e-3f);
    EXPECT_NEAR(lines[9].second.y, lines[8].second.y, 1e-3f);

    CallBuiltin("physics_draw_debug", {}, ball);
    const auto ring = Taken();
    ASSERT_GT(ring.size(), 2u); // an outlined ellipse, then the joint
    float minX = 1e9f, maxX = -1e9f;
    for (size_t i = 0; i + 2 < ring.size(); ++i) {
        minX = std::min(minX, ring[i].second.x);
        maxX = std::max(maxX, ring[i].second.x);
    }
    EXPECT_NEAR(maxX - minX, 10.0f, 1.0f); // the circle's diameter
}

TEST_F(PhysicsDebugDraw, ParticlesDrawAsRingsInTheirColours)
{
    PhysicsGame g;
    ASSERT_TRUE(g.Load(0.5f));
    CallBuiltin("physics_particle_set_radius", {2});
    CallBuiltin("physics_particle_create", {0, 10, 10, 0, 0, 0x0000FF, 1, 0});
    CallBuiltin("physics_particle_create", {0, 30, 10, 0, 0, 0x00FF00, 1, 0});
    Taken();
    CallBuiltin("physics_world_draw_debug", {1});
    const auto drawn = Taken();
    ASSERT_FALSE(drawn.empty());
    size_t red = 0;
    size_t green = 0;
    float minX = 1e9f, maxX = -1e9f;
    for (const auto& [topology, v] : drawn) {
        EXPECT_NE(topology, host::GpuTopology::TriangleList); // outlines, not filled
        red += (v.colour & 0xFFFFFF) == 0x0000FFu;
        green += (v.colour & 0xFFFFFF) == 0x00FF00u;
        if ((v.colour & 0xFFFFFF) == 0x0000FFu) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
        }
    }
    EXPECT_EQ(red + green, drawn.size());
    EXPECT_EQ(red, green);
    EXPECT_NEAR(maxX - minX, 4.0f, 1.0f); // a ring of radius 2 pixels
}
