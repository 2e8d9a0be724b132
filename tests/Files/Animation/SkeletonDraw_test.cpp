// The skeleton drawing's own pieces: the world-vertex scratch every draw shares, and the debug lines
// of bounding boxes, drawn as the engine's lines or, under a user shader, as a textured line list.

#include "Files/Animation/SkeletonDraw.h"
#include "Files/Graphics_API/Graphics_Support_Colour.h"
#include "Files/Graphics_API/Graphics_Support_Primitives.h"
#include "Files/Graphics_API/GraphicsFixture.h"
#include "Files/Graphics_API/ShaderFixture.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {
bool OnBoundary(const float* block)
{
    return reinterpret_cast<uintptr_t>(block) % 128 == 0;
}

bool AllZero(const float* block, uint32_t pairs)
{
    return std::all_of(block, block + size_t{pairs} * 2, [](float v) { return v == 0.0f; });
}
} // namespace

// Counts beyond what other draws of this program ask for, so that each request below grows it.
TEST(SkeletonScratch, GrowsToAPowerOfTwoOfZeroedPairsOnA128ByteBoundaryAndNeverShrinks)
{
    float* grown = SkeletonScratch_Reserve(5000);
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(OnBoundary(grown));
    EXPECT_TRUE(AllZero(grown, 8192)) << "room for 8192 pairs, all zero";
    grown[16383] = 1.0f;
    EXPECT_EQ(SkeletonScratch_Reserve(8192), grown) << "the power of two already fits";
    EXPECT_EQ(SkeletonScratch_Reserve(4), grown) << "never shrunk";
    EXPECT_EQ(grown[16383], 1.0f);

    float* again = SkeletonScratch_Reserve(8193);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(OnBoundary(again));
    EXPECT_TRUE(AllZero(again, 16384));

    EXPECT_EQ(SkeletonScratch_Reserve(0x80000001u), nullptr) << "no 32-bit power of two holds it";
    EXPECT_EQ(SkeletonScratch_Reserve(4), again) << "a refused growth keeps the block";
}

namespace {
class SkeletonDebugLines : public RecordingGraphics {
protected:
    void TearDown() override
    {
        Shader_SetPending(nullptr);
        Shader_Apply();
        RecordingGraphics::TearDown();
    }
    // The one draw recorded since the last call, flushed first.
    host::RecordedDraw OnlyDraw()
    {
        GR_D3D_Flush();
        EXPECT_EQ(Device().draws.size(), 1u);
        host::RecordedDraw draw = Device().draws.empty() ? host::RecordedDraw{} : Device().draws.front();
        Device().draws.clear();
        return draw;
    }
};

TEST_F(SkeletonDebugLines, WithoutAShaderALineIsTheEnginesLine)
{
    GR_SetColour(0x00FF00);
    GR_Draw_Line(1, 2, 30, 40);
    const host::RecordedDraw engine = OnlyDraw();
    SkeletonDebug_DrawLine(1, 2, 30, 40);
    const host::RecordedDraw debug = OnlyDraw();
    EXPECT_EQ(debug.topology, engine.topology);
    EXPECT_EQ(debug.stride, engine.stride);
    EXPECT_EQ(debug.vertices, engine.vertices);
}

// A user shader samples the batch's texture: the two ends are textured vertices at texture
// coordinates 0 on the blank white page, in the draw colour at the drawing depth.
TEST_F(SkeletonDebugLines, WithAUserShaderALineIsALineListOnTheBlankTexture)
{
    ShaderFile file({FixtureShaderEntry("sh_lines")});
    ASSERT_TRUE(file.loaded);
    Shader_SetPending(Shader_Get(0));
    Shader_Apply();
    ASSERT_NE(Shader_Current(), nullptr);
    GR_D3D_Flush();
    Device().draws.clear();
    GR_SetColour(0x00FF00);
    GR_SetAlpha(0.5);
    const uint32_t colour = GR_GetColour();

    SkeletonDebug_DrawLine(1, 2, 30, 40);
    const host::RecordedDraw draw = OnlyDraw();
    EXPECT_EQ(draw.topology, host::GpuTopology::LineList);
    EXPECT_EQ(draw.count, 2u);
    ASSERT_EQ(draw.stride, sizeof(Vertex24));
    ASSERT_EQ(draw.vertices.size(), 2 * sizeof(Vertex24));
    Vertex24 ends[2];
    std::memcpy(ends, draw.vertices.data(), sizeof ends);
    const float z = GR_GetDepth();
    const float expected[2][2] = {{1, 2}, {30, 40}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ends[i].u, 0.0f);
        EXPECT_EQ(ends[i].v, 0.0f);
        EXPECT_EQ(ends[i].colour, colour);
        EXPECT_EQ(ends[i].x, expected[i][0]);
        EXPECT_EQ(ends[i].y, expected[i][1]);
        EXPECT_EQ(ends[i].z, z);
    }
    const TexturePage* white = GR_WhiteTexture();
    ASSERT_NE(white, nullptr);
    ASSERT_NE(white->deviceTexture, nullptr);
    EXPECT_NE(std::find(draw.textures.begin(), draw.textures.end(), white->deviceTexture->texture),
              draw.textures.end());
}

// On the OpenGL device, under a game shader that takes texture coordinates (which the engine's own
// line lacks), the debug line reaches the screen. The shader adds a whole 1 to every channel, so the
// line is white wherever it is rasterised.
using SkeletonDebugLinesOnScreen = GlScreen<0xFF000000>;

TEST_F(SkeletonDebugLinesOnScreen, UnderAGameShaderTheLineIsDrawn)
{
    EnsureShaderFunctions();
    GR_SetDepth(0);
    ShaderFile file({FixtureShaderEntry("sh_lines")});
    ASSERT_TRUE(file.loaded);
    ASSERT_TRUE(CallBuiltin("shader_set", {0}).errors.empty());
    const double add = CallBuiltin("shader_get_uniform", {0, "u_iAdd"}).Number();
    CallBuiltin("shader_set_uniform_i", {add, 4});

    SkeletonDebug_DrawLine(4, 20.5f, 60, 20.5f);
    GR_D3D_Flush();
    CallBuiltin("shader_reset");
    EXPECT_EQ(Pixel(30, 20), 0xFFFFFFFFu) << "on the line";
    EXPECT_EQ(Pixel(30, 24), 0xFF000000u) << "off the line";
}
} // namespace
