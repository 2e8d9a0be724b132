// Clears of part of a target, which are drawn, and the drawing of a graphics recording, on the
// headless OpenGL device and compared with golden images.

#include "Files/Graphics_API/GraphicsRecorder.h"
#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "GraphicsFixture.h"
#include "ShaderFixture.h"
#include "support/GoldenImage.h"

#include <bit>

namespace {

constexpr uint32_t kBackground = 0xFF402020;
constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000;

using GoldenClear = GlScreen<kBackground>;

zvtest::RgbaImage ReadPage(TexturePage* page)
{
    zvtest::RgbaImage image{static_cast<uint32_t>(page->width), static_cast<uint32_t>(page->height), {}};
    uint8_t* pixels = GR_D3D_ReadTexturePixels(page, 0, 0, page->width, page->height);
    image.pixels.assign(pixels, pixels + image.width * image.height * 4);
    delete[] pixels;
    return image;
}

uint32_t PixelOf(const zvtest::RgbaImage& image, uint32_t x, uint32_t y)
{
    const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The game's shader draws nothing of format 16 (it reads texture coordinates), and would colour the
// quad if it did: the clear puts it aside, draws, and sets it again.
TEST_F(GoldenClear, PartialClearWithAGameShaderSetPaintsTheClearColour)
{
    const GameShaderSet gameShader;
    ASSERT_TRUE(gameShader.set);
    const CShader* shader = Shader_Current();
    ASSERT_NE(shader, nullptr);

    GR_D3D_SetViewport(0, 0, kSize / 2, kSize);
    GR_D3D_Clear(kRed, 1.0f, 0, 7);
    GR_D3D_SetViewport(0, 0, kSize, kSize);
    EXPECT_EQ(Shader_Current(), shader) << "the game's shader is set again";
    EXPECT_EQ(Shader_Pending(), shader);

    EXPECT_EQ(Pixel(4, 4), kRed);
    EXPECT_EQ(Pixel(31, 63), kRed);
    EXPECT_EQ(Pixel(32, 4), kBackground);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("partial_clear_shader"), zvtest::kGoldenTolerance));
}

// Both colour targets take the drawn clear of a part of them, each only inside the viewport.
TEST_F(GoldenClear, PartialClearOfTwoBoundTargetsClearsBoth)
{
    constexpr int32_t size = 32;
    TexturePage* pages[2];
    for (TexturePage*& page : pages)
        page = GR_D3D_CreateTexturePage(size, size, 0, TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_DEPTH,
                                        TEXTURE_FORMAT_RGBA8);
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, pages[0]));
    ASSERT_TRUE(GR_D3D_SetRenderTarget(1, pages[1]));
    GR_D3D_SetViewport(0, 0, size, size);
    GR_D3D_Clear(kBlue, 1.0f, 0, 7);
    GR_D3D_SetViewport(8, 8, 16, 16);
    GR_D3D_Clear(kRed, 1.0f, 0, 7);
    GR_D3D_SetViewport(0, 0, size, size);
    GR_D3D_PopRenderTargets();

    const zvtest::RgbaImage first = ReadPage(pages[0]), second = ReadPage(pages[1]);
    EXPECT_EQ(PixelOf(first, 8, 8), kRed);
    EXPECT_EQ(PixelOf(second, 8, 8), kRed) << "the second target is cleared too";
    EXPECT_EQ(PixelOf(second, 23, 23), kRed);
    EXPECT_EQ(PixelOf(second, 24, 24), kBlue);
    EXPECT_EQ(PixelOf(first, 7, 7), kBlue);
    EXPECT_EQ(PixelOf(second, 7, 7), kBlue);
    EXPECT_TRUE(zvtest::MatchesGolden(first, GoldenPath("partial_clear_first_target"), zvtest::kGoldenTolerance));
    EXPECT_TRUE(zvtest::MatchesGolden(second, GoldenPath("partial_clear_second_target"), zvtest::kGoldenTolerance));
    for (TexturePage* page : pages)
        GR_D3D_FreeTexture(page);
}

RecordedVertex Recorded(float x, float y)
{
    RecordedVertex v{};
    v.fields[0] = std::bit_cast<uint32_t>(x);
    v.fields[1] = std::bit_cast<uint32_t>(y);
    v.fields[5] = std::bit_cast<uint32_t>(-1.0f); // normal towards the viewer
    return v;
}

// A triangle, a line and a point recorded once and drawn twice, the second time 32 pixels lower.
// The texture field of a recorded vertex is what the full format reads as its colour; a value that
// names no texture draws untextured.
TEST_F(GoldenClear, RecordingDrawsItsThreeListsWhereItIsPut)
{
    constexpr uint32_t kYellow = 0xFF00FFFE;
    g_RenderStateManager.SetRenderState(21, 0);
    GraphicsRecorder recorder;
    recorder.SetTexture(kYellow);
    const RecordedVertex triangle[] = {Recorded(2, 2), Recorded(26, 2), Recorded(2, 26)};
    const RecordedVertex line[] = {Recorded(30, 6.5f), Recorded(60, 6.5f)};
    const RecordedVertex point[] = {Recorded(45.5f, 20.5f)};
    recorder.AddPrimitive(PR_TRIANGLELIST, 3, triangle);
    recorder.AddPrimitive(PR_LINELIST, 2, line);
    recorder.AddPrimitive(PR_POINTLIST, 1, point);

    Matrix world, before;
    GR_D3D_GetMatrix(MATRIX_WORLD, before);
    GR_D3D_DrawRecording(&recorder, 0, 0, 0);
    GR_D3D_DrawRecording(&recorder, 0, 32, 0);
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    EXPECT_EQ(std::memcmp(world.m, before.m, sizeof world.m), 0) << "the world matrix is restored";

    for (int32_t dy : {0, 32}) {
        SCOPED_TRACE(dy);
        EXPECT_EQ(Pixel(4, 4 + dy), kYellow);
        EXPECT_EQ(Pixel(40, 6 + dy), kYellow);
        EXPECT_EQ(Pixel(45, 20 + dy), kYellow);
        EXPECT_EQ(Pixel(20, 20 + dy), kBackground);
    }
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("recording"), zvtest::kGoldenTolerance));
    g_RenderStateManager.SetRenderState(21, 1);
}

} // namespace
