// Drawing: the quads of the built-in shapes as the batcher receives them (centre, corners, depth,
// colour, draw order, blend switches, where drawing stops), the depth queries of rooms without
// layers, and golden images of every shape and every built-in effect rendered headless.

#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_EmbeddedImage.h"
#include "Files/Particle/Particle_Draw.h"
#include "Files/Particle/Particle_Effects.h"
#include "Files/Room/Room_Class.h"
#include "ParticleFixture.h"

#include <cmath>

namespace {
// The graphics side and the particle tables started together, with the shape textures made.
template <typename Graphics> class ParticleDrawing : public Graphics {
protected:
    // Graphics come up before the particle tables because the shape textures need a running
    // device.
    void SetUp() override
    {
        Graphics::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // here before going on. The base depends on the template parameter, hence the "this->".
        if (this->HasFatalFailure())
            return;
        m_major = g_GameMajorVersion;
        // Major version 1 and no current room give a game without room layers, so systems get no
        // layer elements and are drawn by depth.
        g_GameMajorVersion = 1;
        Run_CurrentRoom = nullptr;
        Particles_Init();
        // The image source has to be registered before the shape textures are made from it.
        GR_RegisterEmbeddedImageSource(GR_BuiltInImageBlock);
        Particles_CreateTextures();
        GR_SetDepth(0);
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the particles go while the graphics are still up.
        // The room pointer is cleared too, since a test may have pointed it at a local room.
        Particles_Shutdown();
        Run_CurrentRoom = nullptr;
        g_GameMajorVersion = m_major;
        Graphics::TearDown();
    }
    // A type of a shape with a fixed size and angle that lives long.
    static int32_t Shape(int32_t shape, float size, float angle = 0)
    {
        // Least and greatest values are equal and the changes per step are 0, so nothing random
        // enters and the tests can state exact corners.
        const int32_t t = ParticleType_Create();
        ParticleType_Shape(t, shape);
        ParticleType_Size(t, size, size, 0, 0);
        ParticleType_Orientation(t, angle, angle, 0, 0, false);
        ParticleType_Life(t, 1000, 1000);
        return t;
    }

private:
    int32_t m_major = 0;
};

using ParticleQuads = ParticleDrawing<RecordingGraphics>;

// A position on the screen with its texture coordinates, listed from the top left of the image
// clockwise.
struct Corner {
    float x, y, u, v;
};

// Checks the six vertices starting at "first"; the caller must have made sure that they exist.
void ExpectCorners(const std::vector<Vertex24>& v, size_t first, const Corner (&corners)[4])
{
    // A quad arrives as two triangles that share the diagonal from corner 0 to corner 2. Positions
    // get a small tolerance for the turning arithmetic, while texture coordinates must match
    // exactly.
    const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Corner& c = corners[order[i]];
        EXPECT_NEAR(v[first + i].x, c.x, 1e-4);
        EXPECT_NEAR(v[first + i].y, c.y, 1e-4);
        EXPECT_EQ(v[first + i].u, c.u);
        EXPECT_EQ(v[first + i].v, c.v);
    }
}
} // namespace

TEST_F(ParticleQuads, AShapeQuadIsCentredOnTheTruncatedPosition)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    // The position is cut to (10, 20). The shape image is 64 pixels wide, so at size 0.5 the quad
    // reaches 16 to each side: x from -6 to 26 and y from 4 to 36.
    ParticleSystem_CreateParticles(s, 10.7f, 20.2f, Shape(1, 0.5f), 1);
    // The depth set here before drawing is the z expected in each vertex.
    GR_SetDepth(7);
    ParticleSystem_Draw(s);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    ExpectCorners(v, 0, {{-6, 4, 0, 0}, {26, 4, 1, 0}, {26, 36, 1, 1}, {-6, 36, 0, 1}});
    for (const Vertex24& vertex : v) {
        EXPECT_EQ(vertex.z, 7.0f);
        // White at full alpha: a component of 1.0 is a full byte.
        EXPECT_EQ(vertex.colour, 0xFFFFFFFFu);
    }
}

TEST_F(ParticleQuads, TurnedQuadsTurnCounterClockwiseAndTheSystemOffsetMoves)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    ParticleSystem_Position(s, 100, 0);
    // The system's offset of (100, 0) moves the centre to (100, 50), and size 0.25 gives a half
    // width of 8. The texture corners turn with the quad, so the image's top left ends up at the
    // lower left, (92, 58).
    ParticleSystem_CreateParticles(s, 0, 50, Shape(2, 0.25f, 90), 1);
    ParticleSystem_Draw(s);
    const std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // The top-left corner (-8, -8) turned by 90 degrees on a screen whose y grows downwards.
    ExpectCorners(v, 0, {{92, 58, 0, 0}, {92, 42, 1, 0}, {108, 42, 1, 1}, {108, 58, 0, 1}});
}

TEST_F(ParticleQuads, DrawOrderPutsTheNewestOnTopOrBelow)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    // The older particle is at x 0 and the newer at 40, so comparing the first vertex of each quad
    // tells which was drawn first. What is drawn later covers what came before.
    ParticleSystem_CreateParticles(s, 0, 0, Shape(1, 0.1f), 1);
    ParticleSystem_CreateParticles(s, 40, 0, Shape(1, 0.1f), 1);
    ParticleSystem_Draw(s);
    std::vector<Vertex24> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_LT(v[0].x, v[6].x);
    // With the order reversed the newest goes first and so ends up below. Again 12 vertices come
    // back, not 24, so Drawn() returns just those since its last call.
    ParticleSystem_DrawOrder(s, false);
    ParticleSystem_Draw(s);
    v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_GT(v[0].x, v[6].x);
}

TEST_F(ParticleQuads, AdditiveParticlesSwitchTheBlendOnlyWhereTheyChange)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    const int32_t glow = Shape(7, 0.2f), plain = Shape(1, 0.2f);
    ParticleType_Blend(glow, true);
    // Half of 255 is 127.5, which is cut to 127 in the vertex colour.
    ParticleType_Alpha1(plain, 0.5f);
    for (int32_t type : {glow, glow, plain})
        ParticleSystem_CreateParticles(s, 10, 10, type, 1);
    ParticleSystem_Draw(s);
    // The batcher holds vertices back until something forces them out, so without the flush the
    // last batch would be missing from the draws.
    GR_D3D_Flush();
    const auto& draws = Device().draws;
    // Two draws for three particles: both glowing quads share one batch of 12 vertices, and the
    // blend switches once, before the plain one.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].count, 12u);
    EXPECT_EQ(draws[1].count, 6u);
    EXPECT_NE(draws[0].blend.dstColour, draws[1].blend.dstColour);
    // Half alpha: 127 in the top byte.
    EXPECT_EQ(reinterpret_cast<const Vertex24*>(draws[1].vertices.data())->colour >> 24, 127u);
    // Drawing leaves the blend normal.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(7), 6u);
}

TEST_F(ParticleQuads, DrawingStopsAtAShapeOutsideTheTableOrALifeOfZero)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    // Shape 20 lies past the end of the shape table. Only the particle before it is drawn; the
    // good one after it is lost too, because drawing stops instead of skipping.
    const int32_t good = Shape(1, 0.1f), bad = Shape(20, 0.1f);
    ParticleSystem_CreateParticles(s, 0, 0, good, 1);
    ParticleSystem_CreateParticles(s, 0, 0, bad, 1);
    ParticleSystem_CreateParticles(s, 0, 0, good, 1);
    ParticleSystem_Draw(s);
    EXPECT_EQ(Drawn().size(), 6u);

    const int32_t dead = Shape(1, 0.1f);
    ParticleType_Life(dead, 0, 0);
    ParticleSystem_Clear(s, false);
    // The particle with a life of 0 comes first, so stopping at it leaves nothing drawn at all.
    ParticleSystem_CreateParticles(s, 0, 0, dead, 1);
    ParticleSystem_CreateParticles(s, 0, 0, good, 1);
    ParticleSystem_Draw(s);
    EXPECT_TRUE(Drawn().empty());

    // A destroyed type's particles are skipped, the others drawn.
    ParticleSystem_Clear(s, false);
    ParticleSystem_CreateParticles(s, 0, 0, bad, 1);
    // The type goes after its particle was made, so the particle refers to a type that no longer
    // exists. Its bad shape no longer stops the drawing.
    ParticleType_Destroy(bad);
    ParticleSystem_CreateParticles(s, 0, 0, good, 1);
    ParticleSystem_Draw(s);
    EXPECT_EQ(Drawn().size(), 6u);
}

TEST_F(ParticleQuads, DepthQueriesSeeOnlyAutomaticallyDrawnSystems)
{
    // -1e9 is the answer when no system qualifies, and it tells a caller walking down the depths
    // to stop.
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), -1e9f);
    const int32_t a = ParticleSystem_Create(-1, true), b = ParticleSystem_Create(-1, true);
    const int32_t c = ParticleSystem_Create(-1, true), d = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(a, 40);
    ParticleSystem_Depth(b, -10);
    ParticleSystem_Depth(c, 90);
    ParticleSystem_AutomaticDraw(c, false);
    // This depth lies below the -1e9 limit, so the queries do not report it, though the system is
    // drawn automatically.
    ParticleSystem_Depth(d, -2e9f);
    EXPECT_EQ(ParticleSystem_MaxDrawDepth(), 40.0f);
    // The search is strictly below the given depth: 40 leads to -10 and not back to 40, and -10
    // leads to the end mark. A walk from the greatest depth therefore visits each depth once and
    // ends.
    EXPECT_EQ(ParticleSystem_NextDrawDepthBelow(40), -10.0f);
    EXPECT_EQ(ParticleSystem_NextDrawDepthBelow(0), -10.0f);
    EXPECT_EQ(ParticleSystem_NextDrawDepthBelow(-10), -1e9f);

    const int32_t t = Shape(1, 0.1f);
    for (int32_t system : {a, b, c})
        ParticleSystem_CreateParticles(system, 0, 0, t, 1);
    // A depth matches within a small tolerance, so 40.005 still finds the system at 40. Six
    // vertices mean that just this one system was drawn.
    ParticleSystem_DrawAtDepth(40.005f);
    EXPECT_EQ(Drawn().size(), 6u);
    // The system at 90 has particles but is not drawn automatically, so drawing at its depth gives
    // nothing.
    ParticleSystem_DrawAtDepth(90);
    ParticleSystem_DrawElement(c);
    EXPECT_TRUE(Drawn().empty());
}

namespace {
using ParticleImages = ParticleDrawing<GlScreen<0xFF000000u>>;
} // namespace

TEST_F(ParticleImages, EveryShapeMatchesItsGoldenImage)
{
    const int32_t s = ParticleSystem_Create(-1, true);
    for (int32_t shape = 0; shape < PARTICLE_SHAPE_COUNT; ++shape) {
        SCOPED_TRACE(ParticleType_ShapeName(shape));
        // Each shape starts from a cleared screen and an emptied system; otherwise the image would
        // also hold the shapes before it.
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
        ParticleSystem_ClearParticles(s);
        // At size 1 the 64 pixel image is centred on (32, 32), so it covers 0 to 64 both ways.
        const int32_t t = Shape(shape, 1.0f);
        ParticleType_Colour1(t, 0x40C0FF);
        ParticleSystem_CreateParticles(s, 32, 32, t, 1);
        ParticleSystem_Draw(s);
        // The quads must be flushed out before the screen is read back.
        GR_D3D_Flush();
        EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath(ParticleType_ShapeName(shape)), 2));
    }
}

TEST_F(ParticleImages, EveryBuiltInEffectMatchesItsGoldenImage)
{
    // The room gives the effects their area and speed. It is a local, so the global pointer has to
    // be reset before it goes out of scope.
    CRoom room;
    room.m_width = 64;
    room.m_height = 64;
    room.m_speed = 30;
    Run_CurrentRoom = &room;
    // The index is the effect's kind, and the name picks the golden image, so the order must match
    // the kinds.
    const char* const names[] = {"explosion", "ring",  "ellipse", "firework", "smoke", "smoke_up",
                                 "star",      "spark", "flare",   "cloud",    "rain",  "snow"};
    for (int32_t kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(names[kind]);
        // Effects draw on random numbers. A seed for each kind makes its image repeatable whatever
        // the kinds before it used up.
        Random_SetSeed(static_cast<uint32_t>(100 + kind));
        // Removes the particles left from the previous kind, which would otherwise be updated and
        // drawn along with the new ones.
        Effect_Clear();
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
        Effect_Create(false, kind, 32, 32, 2, 0x30A0FF);
        // Rain and snow start above the room and need longer to fall into view.
        for (int step = 0; step < (kind >= 10 ? 10 : 6); ++step)
            ParticleSystem_UpdateAll();
        // The hidden systems are the first two of the table: below, then above.
        ParticleSystem_Draw(1);
        GR_D3D_Flush();
        EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath((std::string("effect_") + names[kind]).c_str()), 2));
    }
    Run_CurrentRoom = nullptr;
}
