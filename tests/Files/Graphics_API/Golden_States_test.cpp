// Every blend factor, depth comparison and stencil operation of the render states, drawn headless
// and compared with golden images, with pixel checks of the cases whose result is plain.

#include "GraphicsFixture.h"
#include "support/GoldenImage.h"

namespace {
using GoldenStates = GlScreen<0xFF000000>;

// One 4 x 4 cell per (source, destination) factor pair: the source colour blended over the
// destination colour; the alpha factors follow the colour ones.
TEST_F(GoldenStates, EveryBlendFactorPair)
{
    const uint32_t factors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15};
    const uint32_t destination = 0x80C08040, source = 0x993366CC;
    RenderStateManager& m = g_RenderStateManager;
    for (size_t s = 0; s < std::size(factors); s++) {
        for (size_t d = 0; d < std::size(factors); d++) {
            float x = static_cast<float>(d * 4 + 6), y = static_cast<float>(s * 4 + 6);
            m.SetRenderState(12, 0);
            Quad(x, y, x + 4, y + 4, destination);
            m.SetRenderState(12, 1);
            m.SetRenderState(6, factors[s]);
            m.SetRenderState(7, factors[d]);
            m.SetRenderState(34, factors[s]);
            m.SetRenderState(35, factors[d]);
            Quad(x, y, x + 4, y + 4, source);
        }
    }
    m.SetBlendMode(0);
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(6, 6), 0u) << "zero, zero";
    EXPECT_EQ(Pixel(10, 6), destination) << "zero, one";
    EXPECT_EQ(Pixel(6, 10), source) << "one, zero";
    EXPECT_EQ(Pixel(10, 10), 0xFFF3E6FFu) << "one, one: the sum, saturated";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("blend_factors"), zvtest::kGoldenTolerance));
}

} // namespace

namespace {
// Bands of the eight comparisons: a base quad at depth 5, then the test colour at depth 0 (nearer,
// left), 5 (equal, middle) and 10 (farther, right).
TEST_F(GoldenStates, EveryDepthComparison)
{
    RenderStateManager& m = g_RenderStateManager;
    m.SetRenderState(1, 1);
    m.SetRenderState(12, 0);
    for (uint32_t func = 1; func <= 8; func++) {
        float y = static_cast<float>((func - 1) * 8);
        m.SetRenderState(9, 8);
        Quad(0, y, 64, y + 7, 0xFF404040, 5);
        m.SetRenderState(9, func);
        Quad(2, y + 1, 21, y + 6, 0xFF00FF00, 0);
        Quad(22, y + 1, 42, y + 6, 0xFF00FFFF, 5);
        Quad(43, y + 1, 62, y + 6, 0xFFFF00FF, 10);
    }
    m.SetRenderState(9, 4);
    m.SetRenderState(1, 0);
    m.SetRenderState(12, 1);
    GR_D3D_Flush();
    const struct {
        uint32_t func;
        bool nearer, equal, farther;
    } cases[] = {{1, false, false, false}, {2, true, false, false}, {3, false, true, false}, {4, true, true, false},
                 {5, false, false, true},  {6, true, false, true},  {7, false, true, true},  {8, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        int32_t y = static_cast<int32_t>((c.func - 1) * 8 + 3);
        EXPECT_EQ(Pixel(10, y), c.nearer ? 0xFF00FF00u : 0xFF404040u);
        EXPECT_EQ(Pixel(30, y), c.equal ? 0xFF00FFFFu : 0xFF404040u);
        EXPECT_EQ(Pixel(50, y), c.farther ? 0xFFFF00FFu : 0xFF404040u);
    }
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("depth_comparisons"), zvtest::kGoldenTolerance));
}

// Each stencil operation (columns 1..8) applied once to a stencil of 0 (top row) and of 255 (bottom
// row) with reference 3, then the resulting values shown in colours.
TEST_F(GoldenStates, EveryStencilOperation)
{
    RenderStateManager& m = g_RenderStateManager;
    m.SetRenderState(25, 1);
    m.SetRenderState(24, 0);
    m.SetRenderState(29, 8);
    m.SetRenderState(28, 3);
    m.SetRenderState(30, 255);
    Quad(0, 32, 64, 64, 0); // bottom row starts at 255
    for (uint32_t op = 1; op <= 8; op++) {
        m.SetRenderState(28, op);
        m.SetRenderState(30, 3);
        float x = static_cast<float>((op - 1) * 8);
        Quad(x, 0, x + 8, 64, 0);
    }
    m.SetRenderState(24, 15);
    m.SetRenderState(28, 1);
    m.SetRenderState(29, 3); // equal
    const struct {
        uint32_t value, colour;
    } shown[] = {{0, 0xFF0000FF}, {1, 0xFF00FF00},   {2, 0xFFFF0000},
                 {3, 0xFFFFFFFF}, {254, 0xFF00FFFF}, {255, 0xFFFF00FF}};
    for (const auto& s : shown) {
        m.SetRenderState(30, s.value);
        Quad(0, 0, 64, 64, s.colour);
    }
    m.SetRenderState(25, 0);
    m.SetRenderState(29, 8);
    m.SetRenderState(30, 0);
    GR_D3D_Flush();
    const uint32_t fromZero[8] = {0, 0, 3, 1, 0, 255, 1, 255};
    const uint32_t fromFull[8] = {255, 0, 3, 255, 254, 0, 0, 254};
    auto colourOf = [&](uint32_t value) {
        for (const auto& s : shown)
            if (s.value == value)
                return s.colour;
        return 0u;
    };
    for (int op = 0; op < 8; op++) {
        SCOPED_TRACE(op + 1);
        EXPECT_EQ(Pixel(op * 8 + 4, 10), colourOf(fromZero[op]));
        EXPECT_EQ(Pixel(op * 8 + 4, 50), colourOf(fromFull[op]));
    }
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("stencil_operations"), zvtest::kGoldenTolerance));
}

} // namespace
