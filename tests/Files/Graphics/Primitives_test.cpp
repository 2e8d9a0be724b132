/*
 * Calls the draw_ built-ins by name, as a script would, and checks what reaches a recording device
 * instead of a screen. A call fills a batch, the flush turns the batch into recorded draws, and
 * the tests then compare topology, vertex count, stride and the raw vertex bytes. The recorded
 * list keeps growing, so a test that draws several times clears it in between to count from zero.
 * Draw colour, alpha, circle precision and the corner marking are global state that the fixture
 * resets around each test.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Support_UserPrimitive.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/Graphics_Support.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw_Colours.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Path/Path_Main.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The draw_ built-ins on the recording device, with the draw colour, alpha and circle precision
// back at their start values after each test.
class Primitives : public RecordingGraphics {
protected:
    // The built-ins are registered only when draw_point cannot be found yet, because the function
    // table outlives a single test. The circle table has to be at its start precision, as the
    // expected counts below rest on 24 segments.
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        int32_t id = -1;
        if (!Function_Find("draw_point", &id))
            InitGraphicFunctions();
        GR_InitDrawColour(false);
        GR_InitCircleTable();
        g_ShaderCornerId = false;
    }
    // The corner marking is switched off again because it changes the low bits of colours, which
    // would break exact colour comparisons in later tests.
    void TearDown() override
    {
        GR_InitDrawColour(false);
        GR_InitCircleTable();
        g_ShaderCornerId = false;
        RecordingGraphics::TearDown();
    }
    // Calls the built-in, expecting no error, and draws what it batched.
    void Draw(const char* name, const std::vector<BuiltinArg>& args)
    {
        // The error text is read only when there is one, since errors[0] does not exist in an
        // empty list.
        const BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.called) << name;
        EXPECT_TRUE(call.errors.empty()) << name << ": " << (call.errors.empty() ? "" : call.errors[0]);
        GR_D3D_Flush();
    }
    // This is the device's live list, so clearing it ends any reference to a draw taken earlier.
    // Tests take a new reference after each clear.
    const std::vector<host::RecordedDraw>& Draws() { return Device().draws; }
};

// Copies vertex i out of the recorded bytes, so vertex 6 starts at byte 96. The caller must know
// that the draw has a stride of 16 and at least i + 1 vertices, as neither is checked here.
ColourVertex At16(const host::RecordedDraw& draw, size_t i)
{
    ColourVertex v;
    std::memcpy(&v, draw.vertices.data() + i * 16, 16);
    return v;
}

// The same for the 24-byte layout, which also carries u and v: vertex 2 starts at byte 48. Reading
// a 16-byte draw through this would mix up neighbouring vertices.
TexturedVertex At24(const host::RecordedDraw& draw, size_t i)
{
    TexturedVertex v;
    std::memcpy(&v, draw.vertices.data() + i * 24, 24);
    return v;
}

TEST_F(Primitives, EachShapeDrawsItsBatch)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        std::vector<std::pair<host::GpuTopology, uint32_t>> draws; // fans arrive as triangle lists
        uint32_t stride;
    };
    using T = host::GpuTopology;
    // A fan of n vertices arrives as n - 2 triangles. The 4 corners of a wide line therefore give
    // 2 triangles, or 6 vertices, and a filled circle of 24 segments gives 24 * 3 = 72. Outlines
    // repeat their first point to close, hence 25 for a circle, 5 for a rectangle and 4 for a
    // triangle.
    const std::vector<Case> cases = {
        {"draw_point", {3, 4}, {{T::PointList, 1}}, 16},
        {"draw_point_colour", {3, 4, 0xFF}, {{T::PointList, 1}}, 16},
        {"draw_line", {0, 0, 5, 5}, {{T::LineList, 2}}, 16},
        {"draw_line_colour", {0, 0, 5, 5, 1, 2}, {{T::LineList, 2}}, 16},
        {"draw_line_width", {0, 0, 5, 5, 3}, {{T::TriangleList, 6}}, 16},
        {"draw_line_width_colour", {0, 0, 5, 5, 3, 1, 2}, {{T::TriangleList, 6}}, 16},
        {"draw_arrow", {0, 0, 20, 0, 8}, {{T::LineList, 2}, {T::TriangleList, 3}}, 24},
        {"draw_rectangle", {0, 0, 10, 10, 0}, {{T::TriangleList, 9}}, 24},
        {"draw_rectangle", {0, 0, 10, 10, 1}, {{T::LineStrip, 5}, {T::PointList, 4}}, 24},
        {"draw_rectangle_colour", {0, 0, 10, 10, 1, 2, 3, 4, 0}, {{T::TriangleList, 9}}, 24},
        {"draw_triangle", {0, 0, 10, 0, 0, 10, 0}, {{T::TriangleList, 3}}, 24},
        {"draw_triangle", {0, 0, 10, 0, 0, 10, 1}, {{T::LineStrip, 4}}, 24},
        {"draw_triangle_colour", {0, 0, 10, 0, 0, 10, 1, 2, 3, 0}, {{T::TriangleList, 3}}, 24},
        {"draw_circle", {10, 10, 5, 0}, {{T::TriangleList, 72}}, 16},
        {"draw_circle", {10, 10, 5, 1}, {{T::LineStrip, 25}}, 16},
        {"draw_circle_colour", {10, 10, 5, 1, 2, 0}, {{T::TriangleList, 72}}, 16},
        {"draw_ellipse", {0, 0, 20, 10, 1}, {{T::LineStrip, 25}}, 16},
        {"draw_ellipse_colour", {0, 0, 20, 10, 1, 2, 0}, {{T::TriangleList, 72}}, 16},
        {"draw_roundrect", {0, 0, 30, 20, 0}, {{T::TriangleList, 3 * 28}}, 24},
        {"draw_roundrect_ext", {0, 0, 30, 20, 6, 6, 1}, {{T::LineStrip, 30}}, 24},
        {"draw_roundrect_colour", {0, 0, 30, 20, 1, 2, 0}, {{T::TriangleList, 3 * 28}}, 24},
        {"draw_roundrect_colour_ext", {0, 0, 30, 20, 6, 6, 1, 2, 1}, {{T::LineStrip, 30}}, 24},
        {"draw_button", {0, 0, 20, 20, 1}, {{T::TriangleList, 6}, {T::TriangleList, 9}}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device().draws.clear();
        Draw(c.name, c.args);
        // The loop below indexes the recorded draws by the expected ones, so a wrong number of
        // draws must end the test here.
        ASSERT_EQ(Draws().size(), c.draws.size());
        for (size_t i = 0; i < c.draws.size(); i++) {
            EXPECT_EQ(Draws()[i].topology, c.draws[i].first) << "draw " << i;
            EXPECT_EQ(Draws()[i].count, c.draws[i].second) << "draw " << i;
        }
        // Only the last draw's stride is compared; draw_arrow, for one, records a line first and
        // then its head.
        EXPECT_EQ(Draws().back().stride, c.stride);
    }
}

TEST_F(Primitives, OffsetsAndTheRectangleNudge)
{
    // One pixel is added on both axes, so the point (3, 4) arrives at (4, 5).
    Draw("draw_point", {3, 4});
    EXPECT_EQ(At16(Draws()[0], 0).x, 4.0f);
    EXPECT_EQ(At16(Draws()[0], 0).y, 5.0f);

    // The far corner moves by the offset and past its whole number: x from 0 to 11.01.
    Device().draws.clear();
    Draw("draw_rectangle", {0, 0, 10, 10, 1});
    const host::RecordedDraw& outline = Draws()[0];
    EXPECT_EQ(At24(outline, 0).x, 0.0f);
    EXPECT_EQ(At24(outline, 0).y, 0.0f);
    // 10 + 1 = 11 is a whole number, so a further 0.01 is added. The near corner stays at 0,
    // without offset or nudge.
    EXPECT_FLOAT_EQ(At24(outline, 2).x, 11.01f);
    EXPECT_FLOAT_EQ(At24(outline, 2).y, 11.01f);
    EXPECT_FLOAT_EQ(At24(outline, 4).x, 0.0f) << "the strip closes at the first corner";

    // Circles: centre and edge offset, the first edge point at angle 0.
    Device().draws.clear();
    Draw("draw_circle", {10, 20, 5, 1});
    // Centre 10 + radius 5 + offset 1 = 16, and 20 + 1 = 21 for y.
    EXPECT_FLOAT_EQ(At16(Draws()[0], 0).x, 16.0f);
    EXPECT_FLOAT_EQ(At16(Draws()[0], 0).y, 21.0f);
    // With 24 segments, index 6 is a quarter turn; another start precision would need another
    // index.
    EXPECT_FLOAT_EQ(At16(Draws()[0], 6).x, 11.0f);
    EXPECT_FLOAT_EQ(At16(Draws()[0], 6).y, 26.0f) << "a quarter turn is down the screen";

    // A wide line from (0, 0) to (10, 0) of width 4: corners 2 above and below the offset ends.
    Device().draws.clear();
    Draw("draw_line_width_colour", {0, 0, 10, 0, 4, 0x0000FF, 0x00FF00});
    const host::RecordedDraw& wide = Draws()[0];
    EXPECT_FLOAT_EQ(At16(wide, 0).x, 1.0f);
    EXPECT_FLOAT_EQ(At16(wide, 0).y, 3.0f);
    EXPECT_FLOAT_EQ(At16(wide, 1).x, 11.0f);
    EXPECT_EQ(At16(wide, 0).colour, 0xFF0000FFu);
    EXPECT_EQ(At16(wide, 1).colour, 0xFF00FF00u);
    // The fan 0, 1, 2, 3 is split into (0, 1, 2) and (0, 2, 3), so list vertex 5 is corner 3. It
    // sits at the start of the line, at y 1 - 2 = -1, and has the start colour.
    EXPECT_FLOAT_EQ(At16(wide, 5).y, -1.0f) << "the fan's last corner";
    EXPECT_EQ(At16(wide, 5).colour, 0xFF0000FFu);

    // User primitives have no offset.
    Device().draws.clear();
    // Vertices gather between begin and end, so only the end goes through Draw and its flush.
    CallBuiltin("draw_primitive_begin", {1});
    CallBuiltin("draw_vertex", {3, 4});
    Draw("draw_primitive_end", {});
    EXPECT_EQ(At24(Draws()[0], 0).x, 3.0f);
}

// With both ends on one point there is no direction to build the width or the arrow head from. The
// calls must still succeed without an error.
TEST_F(Primitives, ZeroLengthWideLinesAndArrowsDrawNothing)
{
    Draw("draw_line_width", {5, 5, 5, 5, 3});
    Draw("draw_line_width_colour", {5, 5, 5, 5, 3, 1, 2});
    Draw("draw_arrow", {5, 5, 5, 5, 10});
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Primitives, ColourAlphaAndPrecision)
{
    struct AlphaCase {
        double alpha;
        int32_t stored;
    };
    // Alpha is clamped to 0..1 and then cut to a byte, so 0.5 becomes 127. Reading it back gives
    // 127 / 255, about 0.498, and not the 0.5 that was set.
    for (const AlphaCase& c : {AlphaCase{1.5, 255}, AlphaCase{-1, 0}, AlphaCase{0.5, 127}, AlphaCase{1, 255}}) {
        SCOPED_TRACE(c.alpha);
        CallBuiltin("draw_set_alpha", {c.alpha});
        EXPECT_EQ(g_DrawAlpha, c.stored);
        EXPECT_EQ(GR_GetColour() >> 24, static_cast<uint32_t>(c.stored));
        EXPECT_DOUBLE_EQ(CallBuiltin("draw_get_alpha").Number(), c.stored / 255.0);
    }
    CallBuiltin("draw_set_alpha", {0.5});
    CallBuiltin("draw_set_colour", {double{0xFF123456u}});
    EXPECT_EQ(GR_GetColour(), 0x7F123456u) << "the colour keeps the draw alpha";
    EXPECT_EQ(CallBuiltin("draw_get_colour").Number(), double{0x123456u}) << "scripts see the colour alone";
    EXPECT_EQ(CallBuiltin("draw_get_color").Number(), double{0x123456u});
    // Red is the lowest byte and blue the third. Only the low byte of a component counts, so 0x133
    // enters as 0x33.
    EXPECT_EQ(GR_MakeColour(0x11, 0x22, 0x133), 0x332211u);

    // Given colours take the draw alpha; plain forms use the draw colour.
    Draw("draw_point_colour", {0, 0, double{0xAB00FF00u}});
    Draw("draw_point", {0, 0});
    // Each Draw flushes, so the two points are separate draws. The alpha 0xAB in the given colour
    // is replaced by the draw alpha 0x7F.
    EXPECT_EQ(At16(Draws()[0], 0).colour, 0x7F00FF00u);
    EXPECT_EQ(At16(Draws()[1], 0).colour, 0x7F123456u);

    // The precision is limited to 4..64 and rounded down to a multiple of 4, so 30 becomes 28.
    for (auto [asked, precision] : {std::pair{30, 28}, {2, 4}, {100, 64}, {64, 64}, {4, 4}, {-7, 4}}) {
        SCOPED_TRACE(asked);
        CallBuiltin("draw_set_circle_precision", {asked});
        EXPECT_EQ(CallBuiltin("draw_get_circle_precision").Number(), precision);
        // The table holds one entry past the last segment, where the full turn has cosine 1 again.
        // The quarter turn falls exactly on an entry because the precision divides by 4: for 28 it
        // is entry 7.
        EXPECT_NEAR(g_CircleTable.cosine[precision], 1.0, 1e-12);
        EXPECT_NEAR(g_CircleTable.sine[precision / 4], 1.0, 1e-12);
    }
    GR_InitDrawColour(true);
    EXPECT_EQ(GR_GetColour(), 0xFFFFFFFFu) << "games of the layer format draw in white";
}

TEST_F(Primitives, WrongArgumentCountsAreRunTimeErrors)
{
    // Five values are passed but a count of 4 is reported, so it is the count that must be
    // refused.
    const BuiltinCall call = CallBuiltinWithCount("draw_rectangle", 4, {0, 0, 1, 1, 0});
    ASSERT_EQ(call.errors.size(), 1u);
    EXPECT_NE(call.errors[0].find("draw_rectangle(): Illegal argument count"), std::string::npos) << call.errors[0];
    // Flushing shows that the refused call left nothing waiting in the batch.
    GR_D3D_Flush();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Primitives, HealthBarMixesItsColourAndBorders)
{
    // Amount 25 between red and green: halfway between red and the middle colour.
    Draw("draw_healthbar", {0, 0, 100, 10, 25, 0, 0x0000FF, 0x00FF00, 0, 0, 0});
    ASSERT_EQ(Draws().size(), 1u);
    const TexturedVertex first = At24(Draws()[0], 0);
    // The middle colour has about 0x80 of red and of green. Amount 25 is halfway from 0 to 50, so
    // red falls from 0xFF to 0xC0 and green rises from 0 to 0x40.
    EXPECT_EQ(first.colour, 0xFF0040C0u);
    EXPECT_FLOAT_EQ(At24(Draws()[0], 1).x, 26.01f) << "a quarter of the width from the left, offset and nudged";

    struct Direction {
        int32_t direction;
        float x1, y1, x2, y2; // the filled part before the offset and nudge
    };
    // Direction 1 fills from the right, 2 from the top and 3 from the bottom; 7 is no known
    // direction and fills from the left like 0. A quarter of the bar is 25 across or 2.5 down.
    for (const Direction& d : {Direction{1, 75, 0, 100, 10}, Direction{2, 0, 0, 100, 2.5f},
                               Direction{3, 0, 7.5f, 100, 10}, Direction{7, 0, 0, 25, 10}}) {
        SCOPED_TRACE(d.direction);
        Device().draws.clear();
        Draw("draw_healthbar", {0, 0, 100, 10, 25, 0, 0x0000FF, 0x00FF00, d.direction, 0, 0});
        const host::RecordedDraw& bar = Draws()[0];
        EXPECT_FLOAT_EQ(At24(bar, 0).x, d.x1);
        EXPECT_FLOAT_EQ(At24(bar, 0).y, d.y1);
        const float x2 = d.x2 + 1, y2 = d.y2 + 1;
        // The nudge applies only to whole numbers: 100 + 1 becomes 101.01, while 2.5 + 1 stays
        // 3.5.
        EXPECT_NEAR(At24(bar, 2).x, x2 == std::floor(x2) ? x2 + 0.01f : x2, 1e-4);
        EXPECT_NEAR(At24(bar, 2).y, y2 == std::floor(y2) ? y2 + 0.01f : y2, 1e-4);
    }

    // The back and its border, then the bar and its border; amount 0 leaves only the back.
    Device().draws.clear();
    Draw("draw_healthbar", {0, 0, 100, 10, 100, 0x808080, 0x0000FF, 0x00FF00, 0, 1, 1});
    // A border is an outlined rectangle and so records two draws, a strip and its corner points.
    // The back is draw 0 with its border in 1 and 2, and the bar is draw 3 with its border in 4
    // and 5.
    ASSERT_EQ(Draws().size(), 6u);
    EXPECT_EQ(At24(Draws()[0], 0).colour, 0xFF808080u);
    EXPECT_EQ(At24(Draws()[1], 0).colour, 0xFF000000u);
    EXPECT_EQ(At24(Draws()[3], 0).colour, 0xFF00FF00u) << "a full bar is the high colour";
    Device().draws.clear();
    Draw("draw_healthbar", {0, 0, 100, 10, -5, 0x808080, 0x0000FF, 0x00FF00, 0, 1, 0});
    // A negative amount counts as empty, and with the border flag off just the filled back is
    // left.
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(Primitives, CornerColours)
{
    // While marking is off the four corners are equal, and the alpha is clamped and cut to a byte
    // as for the draw alpha.
    EXPECT_EQ(GR_GetCornerColours(0x123456, 0.5f),
              (std::array<uint32_t, 4>{0x7F123456, 0x7F123456, 0x7F123456, 0x7F123456}));
    EXPECT_EQ(GR_GetCornerColours(0xFFFFFF, 2.0f)[0], 0xFFFFFFFFu);
    EXPECT_EQ(GR_GetCornerColours(0xFFFFFF, -1.0f)[0], 0x00FFFFFFu);
    EXPECT_EQ(GR_GetCornerColours(0xFFFFFF, 0.5f)[3], 0x7FFFFFFFu);
    CallBuiltin("shader_enable_corner_id", {1});
    const std::array<uint32_t, 4> white = GR_GetCornerColours(0xFFFFFF, 1.0f);
    const std::array<uint32_t, 4> coloured = GR_GetCornerColours(0x123456, 1.0f);
    // Textured quads of a given colour word or given corner colours are marked alike.
    uint32_t word[4];
    GR_TextureWordCornerColours(0x80123456u, word);
    uint32_t given[4];
    GR_TextureGivenCornerColours(0x123456, 0x123456, 0x123456, 0x123456, 1.0f, given);
    // The pairs are the marks in bit 0, the lowest bit of red, and bit 16, the lowest bit of blue.
    // Together they number the corners 0 to 3.
    const std::pair<uint32_t, uint32_t> bits[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int corner = 0; corner < 4; corner++) {
        SCOPED_TRACE(corner);
        // Both bits are cleared before the mark goes in, and the word keeps its own alpha.
        // 0x80123456 thus gives 0x80123456, 0x80123457, 0x80133456 and 0x80133457.
        EXPECT_EQ(word[corner], (0x80123456u & 0xFFFEFFFEu) | bits[corner].first | bits[corner].second << 16);
        EXPECT_EQ(given[corner], coloured[corner]);
        EXPECT_EQ(white[corner] >> 24, 0xFFu);
        EXPECT_EQ(white[corner] & 1, bits[corner].first);
        EXPECT_EQ((white[corner] >> 16) & 1, bits[corner].second);
        // A channel loses at most 1, so the darkest marked white is 0xFFFEFFFE.
        EXPECT_EQ(white[corner] | 0x00010001u, 0xFFFFFFFFu) << "near-white";
        EXPECT_EQ(coloured[corner] & 1, bits[corner].first);
        EXPECT_EQ((coloured[corner] >> 16) & 1, bits[corner].second);
        EXPECT_EQ(coloured[corner] & 0xFFFEFFFEu, 0xFF123456u & 0xFFFEFFFEu);
    }
}

TEST_F(Primitives, UserPrimitiveBuilder)
{
    // 1002 vertices: the last is ignored.
    CallBuiltin("draw_primitive_begin", {1});
    for (int i = 0; i < 1002; i++)
        CallBuiltin("draw_vertex", {i, 0});
    EXPECT_EQ(GR_Draw_PrimitiveVertexCount(), GR_PRIMITIVE_MAX_VERTICES);
    Draw("draw_primitive_end", {});
    ASSERT_EQ(Draws().size(), 1u);
    // The kind is a point list, where a vertex is a primitive of its own, so the recorded count
    // equals the number of vertices kept.
    EXPECT_EQ(Draws()[0].count, 1001u);

    // Too few vertices for one primitive, or an unknown kind: nothing.
    Device().draws.clear();
    // The first four pairs stop one vertex short of a primitive. Kinds 0 and 7 get five vertices,
    // so only the kind can be the reason that nothing is drawn.
    for (auto [kind, vertices] : {std::pair{4, 2}, {2, 1}, {5, 2}, {3, 1}, {0, 5}, {7, 5}}) {
        CallBuiltin("draw_primitive_begin", {kind});
        for (int i = 0; i < vertices; i++)
            CallBuiltin("draw_vertex", {i, i});
        Draw("draw_primitive_end", {});
    }
    EXPECT_TRUE(Draws().empty());

    // Colours: the draw colour, or the given colour with its own alpha.
    CallBuiltin("draw_set_colour", {0x010203});
    CallBuiltin("draw_primitive_begin", {4});
    CallBuiltin("draw_vertex", {0, 0});
    CallBuiltin("draw_vertex_colour", {1, 0, 0xFF00AA, 0.2});
    CallBuiltin("draw_vertex_texture_colour", {0, 1, 0.5, 0.25, 0xAA, 2.0});
    Draw("draw_primitive_end", {});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(At24(Draws()[0], 0).colour, 0xFF010203u);
    // 0.2 * 255 = 51 = 0x33. The alpha 2.0 of the next vertex is clamped to 0xFF.
    EXPECT_EQ(At24(Draws()[0], 1).colour, 0x33FF00AAu);
    EXPECT_EQ(At24(Draws()[0], 2).colour, 0xFF0000AAu);
    EXPECT_EQ(At24(Draws()[0], 2).u, 0.5f);
    EXPECT_EQ(At24(Draws()[0], 2).v, 0.25f);
}

TEST_F(Primitives, ATextureValueThatNamesNoTextureIsRefused)
{
    // Indices start at 0, so the count is the first value past the table.
    const int64_t pastTheTable = GR_Texture_Count();
    for (int64_t value : {pastTheTable, int64_t{-2}, int64_t{16384}, int64_t{0x7FFF0000}}) {
        SCOPED_TRACE(value);
        const BuiltinCall call = CallBuiltin("draw_primitive_begin_texture", {4, static_cast<double>(value)});
        ASSERT_EQ(call.errors.size(), 1u);
        EXPECT_NE(call.errors[0].find("Illegal texture supplied."), std::string::npos) << call.errors[0];
    }
    // -1 means no texture and is the one negative value accepted here.
    EXPECT_TRUE(CallBuiltin("draw_primitive_begin_texture", {4, -1}).errors.empty());
}

TEST_F(Primitives, ATextureIdDrawsWithItsPage)
{
    const uint32_t texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    const int32_t id = GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(texels), sizeof texels);
    ASSERT_TRUE(CallBuiltin("draw_primitive_begin_texture", {4, static_cast<double>(id)}).errors.empty());
    for (int i = 0; i < 3; i++)
        CallBuiltin("draw_vertex_texture", {static_cast<double>(i), 0, 0.5, 0.5});
    Draw("draw_primitive_end", {});
    ASSERT_EQ(Draws().size(), 1u);
    // The next line follows this pointer, so a null one has to end the test.
    ASSERT_NE(GR_Texture_GetTexture(id)->deviceTexture, nullptr);
    EXPECT_EQ(Draws()[0].textures[0], GR_Texture_GetTexture(id)->deviceTexture->texture);
    EXPECT_EQ(At24(Draws()[0], 1).u, 0.5f) << "a texture id takes the coordinates as given";
    GR_Texture_Free(id);
}

} // namespace

TEST_F(Primitives, PathsDrawAsAStripOfOneVertexPerFourPixels)
{
    // Emptying the path table first gives the new path index 0, the index passed to draw_path
    // below.
    Path_Clear();
    CPath* path = Path_Data(Path_Add());
    path->SetClosed(false);
    path->AddPoint(10, 20, 100);
    path->AddPoint(34, 20, 100); // length 24: 6 vertices, 4 pixels apart

    Draw("draw_path", {0, 100, 200, 0});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].topology, host::GpuTopology::LineStrip);
    ASSERT_EQ(Draws()[0].vertices.size(), 6u * 16);
    EXPECT_FLOAT_EQ(At16(Draws()[0], 0).x, 100.0f) << "relative: the path starts at (x, y)";
    EXPECT_FLOAT_EQ(At16(Draws()[0], 0).y, 200.0f);
    // Vertex i of an open path lies at t = i / 6, so the last is at 5 / 6 * 24 = 20 past the
    // start, and the end point at 124 gets no vertex.
    EXPECT_FLOAT_EQ(At16(Draws()[0], 5).x, 120.0f) << "the last vertex lies at t = 5/6";

    Device().draws.clear();
    path->SetClosed(true); // length 48 there and back: 12 + 1 vertices
    Draw("draw_path", {0, 100, 200, 1});
    ASSERT_EQ(Draws()[0].vertices.size(), 13u * 16);
    EXPECT_FLOAT_EQ(At16(Draws()[0], 0).x, 10.0f) << "absolute: where the path lies";
    EXPECT_FLOAT_EQ(At16(Draws()[0], 0).y, 20.0f);

    // Length 2 rounds to no vertices; length 6 to 2 (3 when closed).
    Device().draws.clear();
    // Moving the second point to x 12 leaves a length of 2, and 2 / 4 = 0.5 rounds to 0. At x 16
    // the length is 6, and 6 / 4 = 1.5 rounds to 2.
    path->ChangePoint(1, 12, 20, 100);
    path->SetClosed(false);
    Draw("draw_path", {0, 0, 0, 0});
    EXPECT_TRUE(Draws().empty());
    path->ChangePoint(1, 16, 20, 100);
    Draw("draw_path", {0, 0, 0, 0});
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].vertices.size(), 2u * 16);

    // No path has index 7. The call avoids Draw, which expects no errors, and the message is
    // compared letter for letter.
    const BuiltinCall missing = CallBuiltin("draw_path", {7, 0, 0, 0});
    EXPECT_EQ(missing.errors, std::vector<std::string>{"Trying to drawn non-existing path."});
    // The fixture does not reset paths, so the test empties the table itself.
    Path_Clear();
}
