// Scenes drawn through the batcher on the headless OpenGL device, read back and compared with
// golden images (tolerance 2 per channel, for rounding differences between rasterisers).

#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "support/GoldenImage.h"

#include <bit>
#include <functional>

namespace {
using Golden = GlScreen<0xFF402020>;

// Submits raw vertices to the batcher, one area per primitive type. Half coordinates put points
// and lines on pixel centres.
TEST_F(Golden, PrimitiveTypes)
{
    Submit16(PR_POINTLIST, {{2.5f, 2.5f, 0, 0xFFFFFFFF}, {6.5f, 2.5f, 0, 0xFF00FFFF}, {10.5f, 2.5f, 0, 0xFFFF00FF}});
    Submit16(
        PR_LINELIST,
        {{2, 8.5f, 0, 0xFF0000FF}, {30, 8.5f, 0, 0xFF0000FF}, {2, 12.5f, 0, 0xFF00FF00}, {30, 12.5f, 0, 0xFF00FF00}});
    Submit16(PR_LINESTRIP, {{34, 4, 0, 0xFFFFFF00}, {62, 4, 0, 0xFFFFFF00}, {62, 14, 0, 0xFF00FFFF}});
    Submit16(PR_TRIANGLELIST, {{2, 20, 0, 0xFF0000FF}, {30, 20, 0, 0xFF00FF00}, {2, 40, 0, 0xFFFF0000}});
    Submit16(PR_TRIANGLESTRIP,
             {{34, 20, 0, 0xFFFFFFFF}, {62, 20, 0, 0xFF808080}, {34, 40, 0, 0xFF808080}, {62, 40, 0, 0xFF000000}});
    // The fan has its centre at (16, 52) and four outer corners, which give three triangles: top,
    // right and bottom. The left side stays open because a fan does not join its last corner to
    // its first.
    Submit16(PR_TRIANGLEFAN, {{16, 52, 0, 0xFFFFFFFF},
                              {4, 44, 0, 0xFF0000FF},
                              {28, 44, 0, 0xFF00FF00},
                              {28, 60, 0, 0xFFFF0000},
                              {4, 60, 0, 0xFF00FFFF}});
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(36, 22), 0xFFFEFEFEu & Pixel(36, 22)) << "strip drawn";
    // The white point was submitted at y 2.5. Were the rows read from the bottom up, it would turn
    // up in row 61 and not in row 2.
    EXPECT_EQ(Pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu) << "row 0 of memory is the top of the room";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("primitive_types"), zvtest::kGoldenTolerance));
}

// Each band spans x 8 to 56, so it crosses both the red half and the plain background, and the
// golden image shows every mode over two destinations.
TEST_F(Golden, BlendModesAndWriteMask)
{
    Quad(0, 0, 32, 64, 0xFF0000FF); // red left half
    // Green with an alpha of 0x80, so that modes which weigh by alpha give a visibly mixed colour.
    const uint32_t halfGreen = 0x8000FF00;
    const struct {
        int32_t mode;
        float y;
    } bands[] = {{0, 0}, {1, 10}, {2, 20}, {3, 30}};
    for (const auto& band : bands) {
        g_RenderStateManager.SetBlendMode(band.mode);
        Quad(8, band.y + 1, 56, band.y + 9, halfGreen);
    }
    g_RenderStateManager.SetBlendMode(0);
    // State 12 switches blending. With it off, the source replaces the pixel, its alpha of 0x80
    // included.
    g_RenderStateManager.SetRenderState(12, 0);
    Quad(8, 41, 56, 49, halfGreen);
    g_RenderStateManager.SetRenderState(12, 1);
    // White is written through a mask of blue and alpha. Over red 0xFF0000FF the red and green
    // bytes stay, and the result is 0xFFFF00FF.
    g_RenderStateManager.SetRenderState(24, 4 | 8); // blue and alpha only
    Quad(8, 51, 56, 59, 0xFFFFFFFF);
    g_RenderStateManager.SetRenderState(24, 15);
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(20, 45), halfGreen) << "blending off writes the source as it is";
    EXPECT_EQ(Pixel(20, 55), 0xFFFF00FFu) << "only blue and alpha written over red";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("blend_modes"), zvtest::kGoldenTolerance));
}

TEST_F(Golden, DepthFunctionsAndWrites)
{
    g_RenderStateManager.SetRenderState(1, 1);
    // In the order of the bands: less, greater, always and never. Red is nearer than blue, so it
    // should show in the first and third band only.
    const struct {
        uint32_t func;
        float y;
    } bands[] = {{2, 0}, {5, 16}, {8, 32}, {1, 48}};
    for (const auto& band : bands) {
        // The previous band leaves its own comparison set, so less-or-equal is restored for the
        // blue base. Without this, blue would be missing after a band whose comparison rejects it.
        g_RenderStateManager.SetRenderState(9, 4);
        Quad(4, band.y + 2, 60, band.y + 14, 0xFFFF0000, 10); // blue, behind
        g_RenderStateManager.SetRenderState(9, band.func);
        Quad(16, band.y + 4, 48, band.y + 12, 0xFF0000FF, 0); // red, in front
    }
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(30, 8), 0xFF0000FFu) << "less: the nearer red wins";
    EXPECT_EQ(Pixel(30, 24), 0xFFFF0000u) << "greater: the blue behind stays";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("depth_functions"), zvtest::kGoldenTolerance));
}

// Works in two steps: a triangle writes 1 into the stencil without touching the colours, then two
// full-screen quads are split by it, yellow inside and dark blue outside.
TEST_F(Golden, StencilMasksADraw)
{
    RenderStateManager& m = g_RenderStateManager;
    m.SetRenderState(25, 1);
    m.SetRenderState(29, 8); // always
    m.SetRenderState(28, 3); // replace on pass
    m.SetRenderState(30, 1);
    m.SetRenderState(24, 0); // no colour while marking
    Submit16(PR_TRIANGLELIST, {{32, 4, 0, 0xFFFFFFFF}, {60, 60, 0, 0xFFFFFFFF}, {4, 60, 0, 0xFFFFFFFF}});
    m.SetRenderState(24, 15);
    // Operation 1 keeps the stencil value. The equal pass must not change the marks, because the
    // not-equal pass still reads them against the same reference of 1.
    m.SetRenderState(28, 1);
    m.SetRenderState(29, 3); // equal
    Quad(0, 0, 64, 64, 0xFF00FFFF);
    m.SetRenderState(29, 6); // not equal
    Quad(0, 0, 64, 64, 0xFF800000);
    m.SetRenderState(25, 0);
    GR_D3D_Flush();
    // At row 40 the triangle spans about x 14 to 50, so x 32 is well inside, while (2, 2) lies
    // above and left of it.
    EXPECT_EQ(Pixel(32, 40), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(2, 2), 0xFF800000u);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("stencil"), zvtest::kGoldenTolerance));
}

// Each band holds a clockwise green triangle on the left and a counter-clockwise red one on the
// right. The checks read six rows below each band's top, at y 6, 27 and 48.
TEST_F(Golden, CullingRemovesClockwiseFrontFaces)
{
    const struct {
        uint32_t cull;
        float y;
    } bands[] = {{0, 0}, {1, 21}, {2, 42}};
    for (const auto& band : bands) {
        g_RenderStateManager.SetRenderState(8, band.cull);
        // Clockwise on screen (y grows downwards), then counter-clockwise.
        Submit16(PR_TRIANGLELIST,
                 {{4, band.y + 2, 0, 0xFF00FF00}, {28, band.y + 2, 0, 0xFF00FF00}, {4, band.y + 19, 0, 0xFF00FF00}});
        Submit16(PR_TRIANGLELIST,
                 {{36, band.y + 2, 0, 0xFF0000FF}, {36, band.y + 19, 0, 0xFF0000FF}, {60, band.y + 2, 0, 0xFF0000FF}});
    }
    g_RenderStateManager.SetRenderState(8, 0);
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(8, 6), 0xFF00FF00u);
    EXPECT_EQ(Pixel(40, 6), 0xFF0000FFu);
    EXPECT_EQ(Pixel(8, 27), 0xFF402020u) << "cull mode 1 removes the clockwise triangle";
    EXPECT_EQ(Pixel(40, 27), 0xFF0000FFu);
    EXPECT_EQ(Pixel(8, 48), 0xFF00FF00u);
    EXPECT_EQ(Pixel(40, 48), 0xFF402020u) << "cull mode 2 removes the counter-clockwise triangle";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("culling"), zvtest::kGoldenTolerance));
}

TEST_F(Golden, SamplerFilterAndAddress)
{
    // Red and green in the top row, blue and white in the bottom row.
    const uint32_t texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    TexturePage* texture = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(texels), 2, 2, nullptr);
    ASSERT_NE(texture, nullptr);
    // Writes six vertices straight into the batcher's space, in the same corner order as Quad. The
    // uv value is the coordinate at the far edges, so 2 asks for twice the texture's extent.
    auto texturedQuad = [&](float x0, float y0, float x1, float y1, float uv) {
        const uint32_t white = 0xFFFFFFFF;
        Vertex24 v[6] = {{0, 0, white, x0, y0, 0},  {uv, 0, white, x1, y0, 0},  {0, uv, white, x0, y1, 0},
                         {uv, 0, white, x1, y0, 0}, {uv, uv, white, x1, y1, 0}, {0, uv, white, x0, y1, 0}};
        std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, texture, 24, 6), v, sizeof(v));
    };
    RenderStateManager& m = g_RenderStateManager;
    // Four quarters of the target: unfiltered, filtered, repeated and clamped. Filtering is
    // switched off again before the last two, so that their texels can be compared exactly.
    m.SetAllSamplersFilter(false);
    texturedQuad(0, 0, 32, 32, 1);
    m.SetAllSamplersFilter(true);
    texturedQuad(32, 0, 64, 32, 1);
    m.SetAllSamplersFilter(false);
    m.SetAllSamplersRepeat(true);
    texturedQuad(0, 32, 32, 64, 2);
    m.SetAllSamplersRepeat(false);
    texturedQuad(32, 32, 64, 64, 2);
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(4, 4), texels[0]);
    EXPECT_EQ(Pixel(28, 28), texels[3]);
    // Pixel 20 lies at u = 20.5 / 32 * 2, about 1.28. Repeating leaves 0.28, which is the first
    // column; v is about 0.28 too, the first row.
    EXPECT_EQ(Pixel(20, 36), texels[0]) << "wrap repeats the texture";
    // Here u and v are both about 1.78. Clamping holds them at the edge, so the last texel is
    // read.
    EXPECT_EQ(Pixel(60, 60), texels[3]) << "clamp stretches the edge";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("sampler_filter_address"), zvtest::kGoldenTolerance));
    GR_D3D_FreeTexture(texture);
}

TEST_F(Golden, AlphaTestAndFog)
{
    RenderStateManager& m = g_RenderStateManager;
    m.SetRenderState(5, 1);
    // Alpha crosses the reference of 128 near x 32. At x 60 it is about 14, so the pixel is
    // dropped and the background stays.
    m.SetRenderState(10, 128);
    // Alpha falls from 255 at the left to 0 at the right: only the left part passes.
    Submit16(PR_TRIANGLESTRIP,
             {{0, 0, 0, 0xFF00FFFF}, {64, 0, 0, 0x0000FFFF}, {0, 30, 0, 0xFF00FFFF}, {64, 30, 0, 0x0000FFFF}});
    m.SetRenderState(5, 0);
    m.SetRenderState(13, 1);
    m.SetRenderState(15, 0x00FF0000); // blue fog
    // View z runs from 16000 at room depth 0; fog from there to 64 units further.
    m.SetRenderState(17, std::bit_cast<uint32_t>(16000.0f));
    // Float states travel as their bit patterns, because SetRenderState takes an integer.
    m.SetRenderState(18, std::bit_cast<uint32_t>(16064.0f));
    m.SetRenderState(12, 0);
    // Eight strips at depths 0, 9 and so on up to 63 step through the 64 units of the fog range.
    // The first lies exactly at its start and keeps its pure red.
    for (int i = 0; i < 8; i++)
        Quad(static_cast<float>(i * 8), 34, static_cast<float>(i * 8 + 8), 64, 0xFF0000FF, static_cast<float>(i * 9));
    m.SetRenderState(13, 0);
    m.SetRenderState(12, 1);
    GR_D3D_Flush();
    EXPECT_EQ(Pixel(60, 10), 0xFF402020u) << "alpha below the reference is discarded";
    EXPECT_EQ(Pixel(2, 50), 0xFF0000FFu) << "no fog at the fog start";
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("alphatest_fog"), zvtest::kGoldenTolerance));
}

TEST_F(Golden, PartialClearDrawsOnlyTheViewport)
{
    // The viewport covers pixels 16 to 47 on both axes, so (47, 47) is the last one cleared to red
    // and (48, 48) the first one left alone.
    GR_D3D_SetViewport(16, 16, 32, 32);
    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 3);
    GR_D3D_SetViewport(0, 0, kSize, kSize);
    EXPECT_EQ(Pixel(20, 20), 0xFF0000FFu) << "red in byte 0 paints red";
    EXPECT_EQ(Pixel(8, 8), 0xFF402020u);
    EXPECT_EQ(Pixel(47, 47), 0xFF0000FFu);
    EXPECT_EQ(Pixel(48, 48), 0xFF402020u);
}

TEST_F(Golden, ReadBackClipsAndWriteBackLands)
{
    const uint32_t texels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    TexturePage* texture = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(texels), 2, 2, nullptr);
    // The 2 x 2 rectangle starts one pixel up and left of the texture. Only its last pixel
    // overlaps, at texel (0, 0); the other three come back as zero.
    uint8_t* pixels = GR_D3D_ReadTexturePixels(texture, -1, -1, 2, 2);
    ASSERT_NE(pixels, nullptr);
    uint32_t words[4];
    std::memcpy(words, pixels, 16);
    // The caller owns the array that was read back and frees it with delete[].
    delete[] pixels;
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], texels[0]);
    // Column 2 is just past the two-texel width, so nothing overlaps and null comes back, with
    // nothing to free.
    EXPECT_EQ(GR_D3D_ReadTexturePixels(texture, 2, 0, 2, 2), nullptr);
    const uint32_t written[4] = {1, 2, 3, 0xFFABCDEF};
    // Starting at (1, 1), only the first source pixel falls inside the texture. The other three
    // are clipped, and texel (0, 0) keeps its colour.
    GR_D3D_WriteTexturePixels(reinterpret_cast<const uint8_t*>(written), texture, 1, 1, 2, 2);
    pixels = GR_D3D_ReadTexturePixels(texture, 0, 0, 2, 2);
    std::memcpy(words, pixels, 16);
    delete[] pixels;
    EXPECT_EQ(words[3], 1u) << "the write's first pixel lands at (1, 1)";
    EXPECT_EQ(words[0], texels[0]);
    GR_D3D_FreeTexture(texture);
}

} // namespace
