// The physics particle functions: their errors, group slots and definitions, the bytes their
// exports write into buffers, and particles drawn with a sprite on the recording device.
#include "PhysicsGame.h"

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Sprite/Asset/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {
const char* const kNoWorldForParticles = "() The current room does not have a physics world representation";

double Call(const char* name, const std::vector<BuiltinArg>& args = {})
{
    const BuiltinCall call = CallBuiltin(name, args);
    EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
    return call.Number();
}

// group_begin with the flags, position, angle and category; the rest 0, colour red, alpha 1.
void Begin(double x, double y, double angle, double category)
{
    Call("physics_particle_group_begin", {0, 0, x, y, angle, 0, 0, 0, 0x0000FF, 1, 1, category});
}
} // namespace

TEST(PhysicsParticleFunctions, WithoutAWorldEachNamesItself)
{
    PhysicsGame g;
    ASSERT_TRUE(g.game.Load());
    struct Case {
        const char* function;
        size_t arguments;
        const char* name; // in the error
    };
    // Each function with as many arguments as it reads, all 1; the name its error gives when it is
    // not the function's own.
    const Case cases[] = {
        {"physics_particle_create", 8, "physics_particle_create"},
        {"physics_particle_delete", 1, "physics_particle_delete"},
        {"physics_particle_delete_region_circle", 3, "physics_particle_delete_region_circle"},
        {"physics_particle_delete_region_box", 4, "physics_particle_delete_region_box"},
        {"physics_particle_delete_region_poly", 1, "physics_particle_delete_region_poly"},
        {"physics_particle_set_flags", 2, "physics_particle_set_flags"},
        {"physics_particle_set_category_flags", 2, "physics_particle_set_category_flags"},
        {"physics_particle_draw", 4, "physics_particles_draw"},
        {"physics_particle_draw_ext", 9, "physics_particles_draw"},
        {"physics_particle_count", 0, "physics_particle_count"},
        {"physics_particle_get_data", 2, "physics_particle_data"},
        {"physics_particle_get_data_particle", 3, "physics_particle_get_data_particle"},
        {"physics_particle_group_begin", 12, "physics_particle_group_begin"},
        {"physics_particle_group_circle", 1, "physics_particle_group_circle"},
        {"physics_particle_group_box", 2, "physics_particle_group_box"},
        {"physics_particle_group_polygon", 0, "physics_particle_group_polygon"},
        {"physics_particle_group_add_point", 2, "physics_particle_group_add_point"},
        {"physics_particle_group_end", 0, "physics_particle_group_end"},
        {"physics_particle_group_join", 2, "physics_particle_group_join"},
        {"physics_particle_group_delete", 1, "physics_particle_group_delete"},
        {"physics_particle_group_count", 1, "physics_particle_group_count"},
        {"physics_particle_group_get_data", 3, "physics_particle_group_get_data"},
        {"physics_particle_group_get_mass", 1, "physics_particle_group_get_mass"},
        {"physics_particle_group_get_inertia", 1, "physics_particle_group_get_inertia"},
        {"physics_particle_group_get_centre_x", 1, "physics_particle_group_get_centre_x"},
        {"physics_particle_group_get_centre_y", 1, "physics_particle_group_get_centre_y"},
        {"physics_particle_group_get_vel_x", 1, "physics_particle_group_get_vel_x"},
        {"physics_particle_group_get_vel_y", 1, "physics_particle_group_get_vel_y"},
        {"physics_particle_group_get_ang_vel", 1, "physics_particle_group_get_ang_vel"},
        {"physics_particle_group_get_x", 1, "physics_particle_group_get_x"},
        {"physics_particle_group_get_y", 1, "physics_particle_group_get_y"},
        {"physics_particle_group_get_angle", 1, "physics_particle_group_get_angle"},
        {"physics_particle_set_group_flags", 2, "physics_particle_set_group_flags"},
        {"physics_particle_get_group_flags", 1, "physics_particle_get_group_flags"},
        {"physics_particle_get_max_count", 0, "physics_particle_max_count"},
        {"physics_particle_get_radius", 0, "physics_particle_radius"},
        {"physics_particle_get_density", 0, "physics_particle_density"},
        {"physics_particle_get_damping", 0, "physics_particle_damping"},
        {"physics_particle_get_gravity_scale", 0, "physics_particle_gravity_scale"},
        {"physics_particle_set_max_count", 1, "physics_particle_set_max_count"},
        {"physics_particle_set_radius", 1, "physics_particle_set_radius"},
        {"physics_particle_set_density", 1, "physics_particle_set_density"},
        {"physics_particle_set_damping", 1, "physics_particle_set_damping"},
        {"physics_particle_set_gravity_scale", 1, "physics_particle_set_gravity_scale"},
        {"physics_pause_enable", 1, "physics_pause_enable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(CallBuiltin(c.function, std::vector<BuiltinArg>(c.arguments, 1)).errors,
                  std::vector<std::string>{std::string(c.name) + kNoWorldForParticles});
    }
    EXPECT_EQ(CallBuiltin("physics_particle_count").Number(), -1.0);
}

TEST(PhysicsParticleFunctions, GroupsTakeSlotsAndKeepTheirDefinition)
{
    PhysicsGame g;
    ASSERT_TRUE(g.Load(0.5f));
    Call("physics_particle_set_radius", {1});
    EXPECT_EQ(Call("physics_particle_get_radius"), 1.0);
    Begin(40, 40, 30, 5);
    Call("physics_particle_group_box", {0, 5});
    const auto& shape = g.World().m_particleGroupDef.shape;
    ASSERT_EQ(shape.points.size(), 4u);
    EXPECT_FLOAT_EQ(shape.points[2].x, 0.5f); // 0 counts as 1, times the scale
    EXPECT_FLOAT_EQ(shape.points[2].y, 2.5f);
    for (int i = 0; i < 5; ++i)
        Call("physics_particle_group_add_point", {i, i});
    EXPECT_EQ(shape.points.size(), 8u); // the ninth point is ignored
    Call("physics_particle_group_circle", {4});
    const double first = Call("physics_particle_group_end");
    const double second = Call("physics_particle_group_end"); // the same definition again
    const double third = Call("physics_particle_group_end");
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(second, 1.0);
    EXPECT_EQ(third, 2.0);
    EXPECT_EQ(g.World().m_particleGroups.size(), 3u); // 1, then 3
    EXPECT_NEAR(Call("physics_particle_group_get_angle", {first}), -30.0, 1e-4);
    EXPECT_NEAR(Call("physics_particle_group_get_x", {first}), 40.0, 1e-4);
    const double each = Call("physics_particle_group_count", {first});
    EXPECT_GT(each, 10.0);
    EXPECT_EQ(Call("physics_particle_count"), 3 * each);

    Call("physics_particle_group_delete", {second});
    EXPECT_EQ(Call("physics_particle_group_count", {second}), 0.0);
    EXPECT_EQ(Call("physics_particle_count"), 2 * each);
    EXPECT_EQ(Call("physics_particle_group_end"), 1.0); // the emptied slot is taken again
    Call("physics_particle_group_join", {first, third});
    EXPECT_EQ(Call("physics_particle_group_count", {first}), 2 * each);
    EXPECT_EQ(Call("physics_particle_group_count", {third}), 0.0);
    EXPECT_EQ(Call("physics_particle_group_get_mass", {99}), 0.0);
    EXPECT_EQ(Call("physics_particle_group_get_mass", {third}), 0.0);
    EXPECT_GT(Call("physics_particle_group_get_mass", {first}), 0.0);

    // Category 5 selects the groups' particles; category 0 selects every particle.
    Call("physics_particle_create", {0, 1000, 1000, 0, 0, 0, 1, 9});
    Call("physics_particle_set_category_flags", {5, 4});
    Call("physics_particle_set_category_flags", {9, 32});
    const auto& flags = g.World().Particles().Flags();
    EXPECT_EQ(flags.front(), 4u);
    EXPECT_EQ(flags.back(), 32u);
    Call("physics_particle_delete_region_circle", {40, 40, 100});
    EXPECT_EQ(Call("physics_particle_count"), 1.0);

    // group_end rebuilds a polygon as the hull of its points: the box's corners with a point inside
    // keep the four corners, and four more points may be added after them.
    Call("physics_particle_group_box", {10, 10});
    Call("physics_particle_group_add_point", {0, 0});
    EXPECT_GE(Call("physics_particle_group_end"), 0.0);
    EXPECT_EQ(shape.points.size(), 4u);
    for (int i = 0; i < 5; ++i)
        Call("physics_particle_group_add_point", {20 + i, 0});
    EXPECT_EQ(shape.points.size(), 8u);
}

// A polygon of fewer than 3 distinct corners is the kit's refusal, raised as an error: group_end
// answers -1 and makes no group and no particles; the next good shape makes a group as before.
TEST(PhysicsParticleFunctions, APolygonWithoutThreeCornersIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points;
    };
    const Case cases[] = {
        {"no points", {}},
        {"two points", {{0, 0}, {10, 0}}},
        {"three points, two at one place", {{0, 0}, {10, 0}, {10, 0}}},
        {"three points on a line", {{0, 0}, {10, 0}, {20, 0}}},
    };
    PhysicsGame g;
    ASSERT_TRUE(g.Load(0.5f));
    Call("physics_particle_set_radius", {1});
    Begin(40, 40, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call("physics_particle_group_polygon");
        for (const auto& [x, y] : c.points)
            Call("physics_particle_group_add_point", {x, y});
        const BuiltinCall end = CallBuiltin("physics_particle_group_end");
        EXPECT_EQ(end.Number(), -1.0);
        EXPECT_EQ(end.errors.size(), 1u);
        EXPECT_TRUE(g.World().m_particleGroups.empty());
        EXPECT_EQ(Call("physics_particle_count"), 0.0);
    }
    Call("physics_particle_group_add_point", {10, 20});
    EXPECT_EQ(Call("physics_particle_group_end"), 0.0);
    EXPECT_GT(Call("physics_particle_count"), 0.0);
}

// Before any shape function the definition has no shape: group_end makes a group with no particles,
// which other groups can be joined into.
TEST(PhysicsParticleFunctions, AGroupWithoutAShapeStartsEmpty)
{
    PhysicsGame g;
    ASSERT_TRUE(g.Load(0.5f));
    Call("physics_particle_set_radius", {1});
    Begin(40, 60, 0, 3);
    const double empty = Call("physics_particle_group_end");
    EXPECT_EQ(empty, 0.0);
    EXPECT_EQ(Call("physics_particle_group_count", {empty}), 0.0);
    EXPECT_NEAR(Call("physics_particle_group_get_y", {empty}), 60.0, 1e-4);
    EXPECT_EQ(Call("physics_particle_count"), 0.0);
    Call("physics_particle_group_box", {4, 4});
    const double box = Call("physics_particle_group_end");
    EXPECT_EQ(box, 1.0);
    const double each = Call("physics_particle_group_count", {box});
    EXPECT_GT(each, 0.0);
    Call("physics_particle_group_join", {empty, box});
    EXPECT_EQ(Call("physics_particle_group_count", {empty}), each);
    EXPECT_EQ(Call("physics_particle_group_count", {box}), 0.0);
}

TEST(PhysicsParticleFunctions, ExportsWriteTheirFieldsAndKeepThePosition)
{
    PhysicsGame g;
    ASSERT_TRUE(g.Load(0.5f));
    Call("physics_particle_create", {3, 10, 20, 4, -6, 0x30201, 0.5, 77});
    Call("physics_particle_create", {0, 30, 40, 0, 0, 0xFFFFFF, 1, -2});
    const double buffer = CreateBuffer(64, BUFFER_GROW, 1);
    IBuffer* b = GetIBuffer(static_cast<int32_t>(buffer));
    ASSERT_NE(b, nullptr);
    b->Seek(0, 4);
    Call("physics_particle_get_data", {buffer, 31});
    EXPECT_EQ(b->m_Position, 4);
    struct Record {
        uint32_t flags;
        float x, y, vx, vy;
        uint32_t colour;
        int32_t category;
    };
    static_assert(sizeof(Record) == 28);
    Record r[2];
    std::memcpy(r, b->m_pData + 4, sizeof r);
    EXPECT_EQ(r[0].flags, 3u);
    EXPECT_FLOAT_EQ(r[0].x, 10.0f);
    EXPECT_FLOAT_EQ(r[0].y, 20.0f);
    EXPECT_FLOAT_EQ(r[0].vx, 4.0f);
    EXPECT_FLOAT_EQ(r[0].vy, -6.0f);
    EXPECT_EQ(r[0].colour, 0x7F010203u); // alpha, red, green, blue
    EXPECT_EQ(r[0].category, 77);
    EXPECT_EQ(r[1].category, -2);
    EXPECT_EQ(r[1].colour, 0xFFFFFFFFu);

    // One particle, only its position; a range outside the particles writes nothing.
    b->Seek(0, 0);
    Call("physics_particle_get_data_particle", {1, buffer, 2});
    float xy[2];
    std::memcpy(xy, b->m_pData, sizeof xy);
    EXPECT_FLOAT_EQ(xy[0], 30.0f);
    EXPECT_FLOAT_EQ(xy[1], 40.0f);
    std::memset(b->m_pData, 0, 8);
    Call("physics_particle_get_data_particle", {2, buffer, 2});
    std::memcpy(xy, b->m_pData, sizeof xy);
    EXPECT_EQ(xy[0], 0.0f);
    // The alpha byte is the low 8 bits of alpha x 255; an alpha past any integer, or none, gives 0.
    const struct {
        double alpha;
        uint32_t byte;
    } alphas[] = {{2.0, 254}, {-1.0, 1}, {1e30, 0}, {std::nan(""), 0}};
    for (const auto& [alpha, byte] : alphas) {
        SCOPED_TRACE(alpha);
        const double index = Call("physics_particle_create", {0, 0, 0, 0, 0, 0x123456, alpha, 0});
        Call("physics_particle_get_data_particle", {index, buffer, 8});
        uint32_t colour = 0;
        std::memcpy(&colour, b->m_pData, sizeof colour);
        EXPECT_EQ(colour, byte << 24 | 0x563412u);
    }
    EXPECT_EQ(CallBuiltin("physics_particle_get_data", {buffer + 100, 2}).errors,
              std::vector<std::string>{"Illegal Buffer Index"});
    EXPECT_EQ(CallBuiltin("physics_particle_delete_region_poly", {12345}).errors,
              std::vector<std::string>{"Data structure with index does not exist."});
    DeleteIBuffer(static_cast<int32_t>(buffer));
}

// Sprite 0 with one 4 x 4 white frame, x offset 1, origin (2, 2), in a room with a world of scale 0.5.
class PhysicsParticleDrawing : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        ASSERT_TRUE(m_game.emplace().Load(0.5f));
        std::vector<uint32_t> texels(4 * 4, 0xFFFFFFFFu);
        m_texture = GR_Texture_CreateFromData(4, 4, reinterpret_cast<const uint8_t*>(texels.data()),
                                              uint32_t(texels.size() * 4));
        m_entry = {0, 0, 4, 4, 1, 0, 4, 4, 6, 4, int16_t(m_texture)};
        CSprite& sprite = *Sprite_Data(0);
        sprite.m_frameEntries = {&m_entry};
        sprite.m_numFrames = 1;
        sprite.m_xOrigin = 2;
        sprite.m_yOrigin = 2;
    }
    void TearDown() override
    {
        CSprite& sprite = *Sprite_Data(0);
        sprite.m_frameEntries.clear();
        sprite.m_numFrames = 0;
        GR_Texture_Free(m_texture);
        m_game.reset();
        RecordingGraphics::TearDown();
    }

private:
    std::optional<PhysicsGame> m_game;
    TexturePageEntry m_entry{};
    int32_t m_texture = -1;
};

TEST_F(PhysicsParticleDrawing, SelectedParticlesDrawTheSpriteFrame)
{
    Call("physics_particle_create", {0, 10, 20, 0, 0, 0x0000FF, 1, 1}); // water: always drawn
    Call("physics_particle_create", {4, 30, 20, 0, 0, 0x00FF00, 1, 1}); // a wall particle
    Call("physics_particle_create", {4, 50, 20, 0, 0, 0x00FF00, 1, 2}); // another category
    Device().draws.clear();
    Call("physics_particle_draw", {32, 1, 0, 0});
    const std::vector<Vertex24> water = Drawn();
    ASSERT_EQ(water.size(), 6u);
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f;
    for (const Vertex24& v : water) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        EXPECT_EQ(v.colour, 0xFF0000FFu);
    }
    EXPECT_FLOAT_EQ(minX, 10.0f + 1 - 2); // x offset 1, origin 2
    EXPECT_FLOAT_EQ(maxX, minX + 4);
    EXPECT_FLOAT_EQ(minY, 20.0f - 2);
    Call("physics_particle_draw", {4, 1, 0, -1});
    EXPECT_EQ(Drawn().size(), 12u);
    Call("physics_particle_draw_ext", {4, 0, 0, 0, 2, 2, 0, 0xFFFFFF, 0.5});
    const std::vector<Vertex24> all = Drawn();
    ASSERT_EQ(all.size(), 18u);
    EXPECT_EQ(all[0].colour >> 24, 0x7Fu);
    Call("physics_particle_draw", {4, 0, 7, 0}); // no such sprite
    EXPECT_TRUE(Drawn().empty());
}

// draw_ext turns each particle's corners counter-clockwise about it, in one colour whose alpha is
// clamped; the corners go top-left, top-right, bottom-right twice, bottom-left, top-left.
TEST_F(PhysicsParticleDrawing, TurnedCornersAndOneColour)
{
    Call("physics_particle_create", {0, 10, 20, 0, 0, 0x0000FF, 1, 1});
    Device().draws.clear();
    Call("physics_particle_draw_ext", {0, 0, 0, 0, 2, 1, 90, 0x123456, 3});
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Offsets: left (1 - 2) x 2 = -2, top -2, right 6, bottom 2; a corner (ox, oy) turned a quarter
    // turn lies at (10 + oy, 20 - ox).
    const float expected[6][2] = {{8, 22}, {8, 14}, {12, 14}, {12, 14}, {12, 22}, {8, 22}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-4f) << i;
        EXPECT_EQ(v[i].colour, 0xFF123456u) << i;
    }
    EXPECT_EQ(v[0].u, v[4].u);
    EXPECT_EQ(v[0].v, v[1].v);
    EXPECT_LT(v[0].u, v[1].u);
    EXPECT_LT(v[0].v, v[2].v);

    // With corner identification on, the low bits of red and blue name each corner.
    g_ShaderCornerId = true;
    Call("physics_particle_draw_ext", {0, 0, 0, 0, 2, 1, 90, 0x123456, 3});
    g_ShaderCornerId = false;
    const std::vector<Vertex24> marked = Drawn();
    ASSERT_EQ(marked.size(), 6u);
    const uint32_t corners[6] = {0xFF123456u, 0xFF123457u, 0xFF133456u, 0xFF133456u, 0xFF133457u, 0xFF123456u};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(marked[i].colour, corners[i]) << i;
}

// More particles than one batch holds are asked of the batcher in runs of whole quads, each within
// its vertex limit (2,730 quads, then the other 270), every particle once.
TEST_F(PhysicsParticleDrawing, ManyParticlesDrawInRunsOfWholeQuads)
{
    constexpr int32_t kParticles = 3000;
    for (int32_t i = 0; i < kParticles; ++i)
        Call("physics_particle_create", {0, i % 60, i / 60, 0, 0, 0xFFFFFF, 1, 0});
    Device().draws.clear();
    const uint64_t requests = g_BatchStatistics.requests;
    Call("physics_particle_draw", {0, 0, 0, 0});
    EXPECT_EQ(g_BatchStatistics.requests - requests, 2u);
    GR_D3D_Flush();
    size_t vertices = 0;
    for (const host::RecordedDraw& draw : Device().draws)
        vertices += draw.vertices.size() / sizeof(Vertex24);
    EXPECT_EQ(vertices, 6u * kParticles);
    // The last particle, at (59, 49), ends the last run.
    const std::vector<uint8_t>& last = Device().draws.back().vertices;
    ASSERT_GE(last.size(), 6 * sizeof(Vertex24));
    Vertex24 topLeft;
    std::memcpy(&topLeft, last.data() + last.size() - sizeof(Vertex24), sizeof topLeft);
    EXPECT_FLOAT_EQ(topLeft.x, 59.0f + 1 - 2);
    EXPECT_FLOAT_EQ(topLeft.y, 49.0f - 2);
}
