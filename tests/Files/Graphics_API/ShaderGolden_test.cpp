// A game shader drawn headless: the fixture's texture sampled through zv_BaseTexture, shaped by a
// vector, a float, an int and a matrix uniform set from script, with its vertices transformed by
// the engine's matrices as rows or, for a shader of type 1, as transposed columns.

#include "Files/Code/Code_Array.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "GraphicsFixture.h"
#include "ShaderFixture.h"
#include "support/BuiltinHarness.h"
#include "support/GoldenImage.h"

namespace {
class ShaderGolden : public GlScreen<0xFF000000> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        if (HasFatalFailure())
            return;
        EnsureShaderFunctions();
        GR_SetDepth(0);
        g_RenderStateManager.SetAllSamplersFilter(false);
        // Red and white texels side by side.
        const uint8_t texels[8] = {255, 0, 0, 255, 255, 255, 255, 255};
        m_texture = GR_Texture_CreateFromData(2, 1, texels, sizeof texels);
    }
    void TearDown() override
    {
        CallBuiltin("shader_reset");
        Shader_Free();
        GR_Texture_FreeAll();
        GlScreen::TearDown();
    }

    // Sets the fixture's uniforms from script: tint (1, 0.5, 1, 1), scale 0.5, add 1 (a quarter),
    // and a colour matrix that swaps red and green.
    void SetUniforms(int32_t shader)
    {
        auto handle = [&](const char* name) { return CallBuiltin("shader_get_uniform", {shader, name}).Number(); };
        CallBuiltin("shader_set_uniform_f", {handle("u_vTint"), 1, 0.5, 1, 1});
        CallBuiltin("shader_set_uniform_f", {handle("u_fScale"), 0.5});
        CallBuiltin("shader_set_uniform_i", {handle("u_iAdd"), 1});
        RValue array{};
        array.pArray = CreateArray();
        array.kind = KIND_ARRAY;
        const double swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int32_t i = 0; i < 16; i++)
            RValue_SetNumber(array.pArray->ItemForWrite(i), swap[i]);
        CallBuiltin("shader_set_uniform_matrix_array", {handle("u_mColour"), array});
        RValue_Free(&array);
    }

    int32_t m_texture = -1;
};

TEST_F(ShaderGolden, FixtureShaderDrawsWithItsUniformsAndSampler)
{
    ShaderFile file({FixtureShaderEntry("sh_rows"), FixtureShaderEntry("sh_columns", true)});
    ASSERT_TRUE(file.loaded);
    for (int32_t shader : {0, 1}) {
        SCOPED_TRACE(shader);
        ASSERT_EQ(CallBuiltin("shader_is_compiled", {shader}).Number(), 1);
        const BuiltinCall set = CallBuiltin("shader_set", {shader});
        ASSERT_TRUE(set.errors.empty());
        SetUniforms(shader);
        // The texture at scale 16: red over (4..20, 4 + 24 i..20 + 24 i), white to its right.
        ASSERT_TRUE(GR_Texture_Draw(m_texture, 0, 0, 4, 4.0f + 24 * shader, 16, 16, 0, 0xFFFFFF, 1));
        CallBuiltin("shader_reset");
    }
    // Drawn with the built-in programs again, unchanged.
    ASSERT_TRUE(GR_Texture_Draw(m_texture, 0, 0, 44, 52, 4, 4, 0, 0xFFFFFF, 1));
    GR_D3D_Flush();

    // Red: (1,0,0,1) swapped to (0,1,0,1), rgb halved, a quarter added: (64, 191, 64).
    // White: tinted (1,0.5,1,1), swapped to (0.5,1,1,1), halved, plus a quarter: (128, 191, 191).
    for (int32_t row : {0, 1}) {
        SCOPED_TRACE(row);
        const uint32_t red = Pixel(10, 10 + 24 * row), white = Pixel(28, 10 + 24 * row);
        EXPECT_NEAR(static_cast<int>(red & 0xFF), 64, zvtest::kGoldenTolerance);
        EXPECT_NEAR(static_cast<int>(red >> 8 & 0xFF), 191, zvtest::kGoldenTolerance);
        EXPECT_NEAR(static_cast<int>(red >> 16 & 0xFF), 64, zvtest::kGoldenTolerance);
        EXPECT_NEAR(static_cast<int>(white & 0xFF), 128, zvtest::kGoldenTolerance);
        EXPECT_NEAR(static_cast<int>(white >> 8 & 0xFF), 191, zvtest::kGoldenTolerance);
        EXPECT_NEAR(static_cast<int>(white >> 16 & 0xFF), 191, zvtest::kGoldenTolerance);
        EXPECT_EQ(Pixel(37, 10 + 24 * row), 0xFF000000u) << "the quad ends at x = 36";
    }
    EXPECT_EQ(Pixel(45, 53), 0xFF0000FFu) << "the built-in program draws the texel as it is";
    EXPECT_EQ(Pixel(49, 53), 0xFFFFFFFFu);
    EXPECT_TRUE(zvtest::MatchesGolden(Screen(), GoldenPath("shader_uniforms"), zvtest::kGoldenTolerance));
}

TEST_F(ShaderGolden, AShaderWithoutTheVertexFormatsInputsDrawsNothingAndSaysSoOnce)
{
    ShaderFile file({FixtureShaderEntry("sh_textured")});
    CallBuiltin("shader_set", {0});
    SetUniforms(0);
    std::vector<std::string> lines = ConsoleOf([] {
        // Format 16 has no texture coordinates for the shader's TEXCOORD input.
        Quad(0, 0, 8, 8, 0xFFFFFFFF);
        GR_D3D_Flush();
        Quad(0, 0, 8, 8, 0xFFFFFFFF);
        GR_D3D_Flush();
    });
    size_t refusals = 0, failedDraws = 0;
    for (const std::string& line : lines) {
        refusals += line.find("Could not generate input layout") != std::string::npos;
        failedDraws += line.find("Draw failed due to invalid input layout") != std::string::npos;
    }
    EXPECT_EQ(refusals, 1u) << "a refused layout is remembered";
    EXPECT_EQ(failedDraws, 2u);
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
}

} // namespace
