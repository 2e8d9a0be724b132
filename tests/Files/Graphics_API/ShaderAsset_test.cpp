// Shader assets from the "SHDR" chunk on the recording device: compiled programs with their tables
// and built-in handles, failed stages kept as errors that name the shader, uniform writes into the
// shadow bytes, input layouts per vertex format, and the cache of translated stages.

#include "Files/Code/Code_Array.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Cache.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Support/LoadSave.h"
#include "GraphicsFixture.h"
#include "ShaderFixture.h"
#include "support/BuiltinHarness.h"
#include "support/ChildProcess.h"
#include "support/TestValues.h"

#include <cstring>

namespace {

// Loads shader assets from game files built in memory, drives them through the script built-ins,
// and checks both the asset tables and what the recording device saw. A typical path runs from a
// fixture entry through ShaderFile and the chunk loader to an indexed CShader, then to its
// ShaderProgram, whose constant buffers keep shadow bytes. Uniform handles index the program's
// uniform list, and UniformFloats reads back through them, so a shader must be current before its
// values can be checked. The current shader and loaded assets are global, so the tests reset them.
// The cache test at the end uses no device fixture.
class ShaderAssets : public RecordingGraphics {
protected:
    void SetUp() override
    {
        // The base fixture goes first; the registration then does nothing when shader_set is
        // already known, so running it before each test is harmless.
        RecordingGraphics::SetUp();
        EnsureShaderFunctions();
    }
    void TearDown() override
    {
        // A test's ShaderFile has already called Shader_Free when it left scope, so this call
        // normally finds nothing loaded. It has to stay ahead of the base tear-down, in the
        // reverse order of SetUp.
        Shader_Free();
        RecordingGraphics::TearDown();
    }
};

// The shadow bytes of a uniform of the current shader, as floats.
std::vector<float> UniformFloats(const char* name, size_t count)
{
    ShaderProgram* program = Shader_CurrentProgram();
    const int32_t handle = GR_D3D_GetUniformIndex(Shader_Current(), name);
    // An unknown name or a shader without a program gives an empty vector, so a comparison with
    // expected values fails instead of indexing with -1.
    if (program == nullptr || handle < 0)
        return {};
    const ShaderProgramUniform& u = program->uniforms[static_cast<size_t>(handle)];
    std::vector<float> out(count);
    // The count is not checked against the uniform's own size, only the caller knows it. Seven
    // floats of an array at offset 96 read up to byte 124, which still lies inside a 128-byte
    // buffer.
    std::memcpy(out.data(), program->constantBuffers[u.buffer].shadow.data() + u.offset, count * 4);
    return out;
}

TEST_F(ShaderAssets, EntriesCompileWithTheirTablesAndBuiltInHandles)
{
    // The gap in the middle proves that indices count only real entries: sh_second is third in the
    // file but gets index 1.
    ShaderFile file({FixtureShaderEntry("sh_first"), std::nullopt, FixtureShaderEntry("sh_second", true)});
    ASSERT_TRUE(file.loaded);
    ASSERT_EQ(Shader_Count(), 2) << "the empty entry takes no index";
    EXPECT_EQ(Shader_Find("sh_second"), 1);
    EXPECT_EQ(Shader_Find("sh_third"), -1);
    EXPECT_STREQ(Shader_GetName(-1), "<undefined>");
    const CShader* shader = Shader_Get(1);
    ASSERT_NE(shader, nullptr);
    EXPECT_FALSE(shader->hasError);
    EXPECT_EQ(shader->type, 1u);
    EXPECT_EQ(shader->attributeNames.size(), 3u);
    const ShaderProgram* program = GR_D3D_GetShaderProgram(shader->programIndex);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->constantBuffers.size(), 2u);
    EXPECT_EQ(program->constantBuffers[1].stage, 1u) << "pixel buffers follow the vertex ones";
    // Handles run on across both stages. The tint is the first variable of the pixel buffer, yet
    // gets handle 1 because the vertex stage's zv_Matrices took 0.
    EXPECT_EQ(program->uniforms[1].name, "u_vTint");
    EXPECT_EQ(program->uniforms[1].buffer, 1u) << "a pixel uniform's buffer counts after the vertex buffers";
    ASSERT_EQ(program->inputs.size(), 3u);
    EXPECT_EQ(program->inputs[0].semanticId, static_cast<uint32_t>(VU_POSITION));
    // Samplers and uniforms are numbered separately, so both handles can be 0. Zero is a valid
    // handle; only -1 means absent.
    EXPECT_EQ(shader->handles[SH_BASE_TEXTURE], 0);
    EXPECT_EQ(shader->handles[SH_MATRICES], 0);
    EXPECT_EQ(shader->handles[SH_LIGHTS_DIRECTION], -1) << "a uniform the shader lacks";
    EXPECT_EQ(GR_D3D_GetUniformIndex(shader, "u_mColour"), 4);
    EXPECT_EQ(GR_D3D_GetSamplerIndex(shader, "zv_BaseTexture"), 0);
    EXPECT_EQ(GR_D3D_GetSamplerIndex(shader, "nothing"), -1);

    const BuiltinCall uniform = CallBuiltin("shader_get_uniform", {1, "u_fScale"});
    EXPECT_EQ(uniform.Number(), 2);
    EXPECT_EQ(CallBuiltin("shader_is_compiled", {0}).Number(), 1);
    EXPECT_EQ(CallBuiltin("shader_get_name", {1}).Text(), "sh_second");
    EXPECT_EQ(CallBuiltin("shaders_are_supported").Number(), 1);
    // Index 2 is one past the last shader, since the empty entry was not counted. A bad shader
    // index raises a script error, unlike a missing sampler name, which just gives -1.
    const BuiltinCall bad = CallBuiltin("shader_get_uniform", {2, "u_fScale"});
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_NE(bad.errors[0].find("Illegal shader handle"), std::string::npos);
}

TEST_F(ShaderAssets, UnderscoreAndSamplerPrefixedNamesAreFound)
{
    // Renames the fixture's tint and sampler with prefixes in the compiled tables, then looks them
    // up by the plain names that a game uses.
    DxbcShaderDesc pixel = ShaderFixturePixel();
    pixel.constantBuffers[0].variables[0].name = "_u_vTint";
    pixel.samplers = {{"sampler__zv_BaseTexture", 3}};
    // The bytecode has to agree with the changed table, so it declares and samples slot 3. The
    // buffer keeps its six 16-byte registers, 96 bytes in all, though this code reads none of
    // them.
    pixel.assembly = "ps_4_0\n"
                     "dcl_constantbuffer cb0[6]\n"
                     "dcl_sampler s3\n"
                     "dcl_resource_texture2d t3\n"
                     "dcl_input_ps linear v2.xy\n"
                     "dcl_output o0.xyzw\n"
                     "sample o0.xyzw, v2.xyxx, t3.xyzw, s3\n"
                     "ret\n";
    ShaderEntry entry = FixtureShaderEntry("sh_prefixed");
    entry.pixelBlob = ShaderFixtureBlob(pixel);
    ShaderFile file({entry});
    const CShader* shader = Shader_Get(0);
    ASSERT_NE(shader, nullptr);
    ASSERT_FALSE(shader->hasError) << shader->errorText;
    EXPECT_EQ(GR_D3D_GetUniformIndex(shader, "u_vTint"), 1);
    EXPECT_EQ(GR_D3D_GetSamplerIndex(shader, "zv_BaseTexture"), 3) << "the register slot, not the position";
    EXPECT_EQ(shader->handles[SH_BASE_TEXTURE], 3);
}

// Loads four entries that each fail in a different way, followed by a good one, to show that a
// failure stays with its own shader and does not stop the load.
TEST_F(ShaderAssets, FailedStagesKeepAnErrorNamingTheShaderAndTheGameGoesOn)
{
    // With both blobs gone, the stored pixel error is all that is left, and it must become the
    // shader's error text word for word.
    ShaderEntry toolError = FixtureShaderEntry("sh_tool");
    toolError.pixelBlob.clear();
    toolError.vertexBlob.clear();
    toolError.pixelError = "error X3004: undeclared identifier 'colour'";
    ShaderEntry neither{"sh_neither", 0, {}, {}, std::nullopt, std::nullopt, {}};
    ShaderEntry damaged = FixtureShaderEntry("sh_damaged");
    damaged.pixelBlob.resize(60); // the tables and bytecode are cut off
    ShaderEntry untranslatable = FixtureShaderEntry("sh_untranslatable");
    // The blob holds the offset of its bytecode at byte 48. Flipping bits inside the bytecode
    // leaves lengths and tables whole, so the blob still parses and the failure comes later, in
    // translation. The XOR mask is not zero, so the byte is sure to change.
    uint32_t bytecode = 0;
    std::memcpy(&bytecode, untranslatable.pixelBlob.data() + 48, 4);
    untranslatable.pixelBlob[bytecode + 100] ^= 0x55; // breaks the container's checksum
    std::vector<std::string> console;
    std::vector<std::string> errors;
    // Declared outside the block so that the assets, which point into the file's bytes, outlive
    // the capture, while emplace runs inside it and has its load messages recorded.
    std::optional<ShaderFile> file;
    {
        BuiltinCapture capture(&errors, &console);
        file.emplace(std::vector<std::optional<ShaderEntry>>{toolError, neither, damaged, untranslatable,
                                                             FixtureShaderEntry("sh_good")});
        ASSERT_TRUE(file->loaded);
        ASSERT_EQ(Shader_Count(), 5);
        // Stage 0 is the vertex stage and 1 the pixel stage. The last two rows share one text
        // because the asset keeps a general message; the console lines checked below tell the two
        // causes apart.
        struct Expected {
            const char* text;
            uint8_t stage;
        } expected[] = {{"error X3004: undeclared identifier 'colour'", 1},
                        {"Invalid shader", 0},
                        {"Pixel shader not compatible with this device", 1},
                        {"Pixel shader not compatible with this device", 1}};
        for (int32_t i = 0; i < 4; i++) {
            SCOPED_TRACE(Shader_GetName(i));
            EXPECT_TRUE(Shader_Get(i)->hasError);
            EXPECT_EQ(Shader_Get(i)->errorText, expected[i].text);
            EXPECT_EQ(Shader_Get(i)->errorStage, expected[i].stage);
            EXPECT_EQ(Shader_Get(i)->programIndex, -1);
            EXPECT_EQ(CallBuiltin("shader_is_compiled", {i}).Number(), 0);
        }
        // Index 4 is the good entry: failed shaders keep their indices, so those after them do not
        // shift.
        EXPECT_EQ(CallBuiltin("shader_is_compiled", {4}).Number(), 1);
    }
    EXPECT_TRUE(
        Mentions(console, "Invalid shader (is it marked as incompatible type for this target?) \"sh_neither\":"));
    EXPECT_TRUE(Mentions(console, "Shader \"sh_damaged\": the pixel stage cannot be used: "));
    EXPECT_TRUE(Mentions(console, "Shader \"sh_untranslatable\": the pixel stage cannot be used: translation"));
    EXPECT_FALSE(Mentions(console, "sh_tool")) << "a tool's error is only raised when the shader is applied";

    // Applying one raises its error (the runner's error text names the shader and its stage); it is
    // current all the same.
    const BuiltinCall set = CallBuiltin("shader_set", {0});
    ASSERT_EQ(set.errors.size(), 1u);
    EXPECT_EQ(set.errors[0], "error X3004: undeclared identifier 'colour'");
    EXPECT_EQ(CallBuiltin("shader_current").Number(), 0);
    EXPECT_EQ(Shader_CurrentProgram(), nullptr) << "it draws with the built-in programs";
    CallBuiltin("shader_reset");
}

TEST_F(ShaderAssets, UniformSettersWriteTheShadowBytesByTheirRules)
{
    DxbcShaderDesc pixel = ShaderFixturePixel();
    // An array of two three-component vectors after the fixture's uniforms.
    pixel.constantBuffers[0].size = 128;
    // The array starts at byte 96, where the fixture's uniforms end. Its 28 bytes are one full
    // 16-byte slot plus the 12 bytes of the last vector, which is why the buffer grows to 128.
    pixel.constantBuffers[0].variables.push_back({"u_aVec3", 96, 28, 1, 3, 1, 3, 2});
    ShaderEntry plain = FixtureShaderEntry("sh_plain");
    plain.pixelBlob = ShaderFixtureBlob(pixel);
    ShaderEntry transposed = FixtureShaderEntry("sh_transposed", true);
    ShaderFile file({plain, transposed});
    ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->errorText;
    CallBuiltin("shader_set", {0});

    const double tint = CallBuiltin("shader_get_uniform", {0, "u_vTint"}).Number();
    CallBuiltin("shader_set_uniform_f", {tint, 1, 2, 3, 4});
    // Runs straight after a four-value write, so the 3 and 4 still found afterwards can only be
    // left over from it.
    CallBuiltin("shader_set_uniform_f", {tint, 7, 8});
    EXPECT_EQ(UniformFloats("u_vTint", 4), (std::vector<float>{7, 8, 3, 4})) << "two values leave the rest";
    CallBuiltin("shader_set_uniform_f", {tint, 1, 2, 3, 4, 5, 6}); // more than four are not read
    EXPECT_EQ(UniformFloats("u_vTint", 4), (std::vector<float>{1, 2, 3, 4}));

    const double add = CallBuiltin("shader_get_uniform", {0, "u_iAdd"}).Number();
    CallBuiltin("shader_set_uniform_i", {add, -2.7});
    int32_t stored = 0;
    // The helper copies raw bytes, so the float it returns really holds an integer's bits. They
    // are copied back into an int32_t, as comparing the float itself would be meaningless.
    std::memcpy(&stored, UniformFloats("u_iAdd", 1).data(), 4);
    EXPECT_EQ(stored, -2) << "truncated toward zero";

    const double vec3 = CallBuiltin("shader_get_uniform", {0, "u_aVec3"}).Number();
    // The array argument lives until the call has returned. The call's record is handed back so
    // that its console lines can be checked.
    auto setArray = [&](const std::vector<double>& values) {
        ArrayArg array(values);
        return CallBuiltin("shader_set_uniform_f_array", {vec3, array.value});
    };
    setArray({1, 2, 3, 4, 5, 6});
    // Float 3 is the padding between the two vectors and stays 0, so the six values land at floats
    // 0 to 2 and 4 to 6.
    EXPECT_EQ(UniformFloats("u_aVec3", 7), (std::vector<float>{1, 2, 3, 0, 4, 5, 6})) << "each element starts a slot";
    setArray({9, 9, 9, 8, 8});
    // Five values fill the first vector and two components of the second; the last component keeps
    // its 6.
    EXPECT_EQ(UniformFloats("u_aVec3", 7), (std::vector<float>{9, 9, 9, 0, 8, 8, 6}));
    // Eight values exceed the six components, so the whole write is refused with a console line,
    // not cut to fit. The unchanged bytes below confirm it.
    const BuiltinCall tooMuch = setArray({1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_TRUE(Mentions(tooMuch.console, "Trying to set too much data for shader uniform u_aVec3..."));
    EXPECT_EQ(UniformFloats("u_aVec3", 7), (std::vector<float>{9, 9, 9, 0, 8, 8, 6}));
    const BuiltinCall notArray = CallBuiltin("shader_set_uniform_f_array", {vec3, 3});
    ASSERT_EQ(notArray.errors.size(), 1u);
    EXPECT_NE(notArray.errors[0].find("Illegal argument type"), std::string::npos);

    // A matrix is copied as given by a shader of type 0 and transposed by one of type 1.
    std::vector<double> matrix(20);
    // Each element holds its own index, so a transpose shows up as elements 1 and 4 trading
    // places, while 15 is on the diagonal and stays put.
    for (size_t i = 0; i < matrix.size(); i++)
        matrix[i] = static_cast<double>(i);
    ArrayArg array(matrix);
    for (int32_t shader : {0, 1}) {
        SCOPED_TRACE(shader);
        CallBuiltin("shader_set", {shader});
        // The handle is asked for again for each shader, since it belongs to that shader's own
        // uniform list.
        const double handle = CallBuiltin("shader_get_uniform", {shader, "u_mColour"}).Number();
        CallBuiltin("shader_set_uniform_matrix_array", {handle, array.value});
        const std::vector<float> m = UniformFloats("u_mColour", 16);
        EXPECT_EQ(m[1], shader == 0 ? 1.0f : 4.0f);
        EXPECT_EQ(m[4], shader == 0 ? 4.0f : 1.0f);
        EXPECT_EQ(m[15], 15.0f) << "one matrix from the first 16 of 20 elements";
    }
    CallBuiltin("shader_reset");
    EXPECT_EQ(CallBuiltin("shader_current").Number(), -1);
    EXPECT_EQ(Shader_BaseTextureStage(), 0);
}

TEST_F(ShaderAssets, MatricesReachTheCurrentShaderAndInputLayoutsAreCachedPerFormat)
{
    ShaderFile file({FixtureShaderEntry("sh_fixture")});
    CallBuiltin("shader_set", {0});
    // The view changes after the shader was set, so the new matrices must reach a shader that is
    // already current.
    GR_SetOrthoView(0, 0, 64, 32, 0);
    Matrix wvp;
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, wvp);
    const std::vector<float> matrices = UniformFloats("zv_Matrices", 80);
    // Guards the iterator arithmetic below, as a failed lookup gives an empty vector. The 80
    // floats are five matrices of 16, and world-view-projection is the last, at 64 to 79.
    ASSERT_EQ(matrices.size(), 80u);
    EXPECT_EQ(std::vector<float>(matrices.begin() + 64, matrices.end()), std::vector<float>(wvp.m, wvp.m + 16));

    ShaderProgram* program = Shader_CurrentProgram();
    // Counted beforehand because the device may have made layouts already; only the difference
    // matters.
    const size_t layoutsBefore = Calls("CreateInputLayout");
    const uint32_t layout24 = GR_D3D_GetProgramInputLayout(program, 24);
    EXPECT_NE(layout24, 0u);
    EXPECT_EQ(GR_D3D_GetProgramInputLayout(program, 24), layout24);
    EXPECT_EQ(Calls("CreateInputLayout"), layoutsBefore + 1) << "asked once";
    CallBuiltin("shader_reset");
}

// A textured quad of format 24 through the batcher.
void TexturedQuad()
{
    // The corners go in zigzag order, as a strip needs to form a quad from two triangles. The
    // flush makes the batcher issue the draw at once, so a test can inspect it.
    uint8_t* out = GR_D3D_AllocVerts(PR_TRIANGLESTRIP, nullptr, 24, 4);
    const Vertex24 vertices[4] = {{0, 0, 0xFFFFFFFF, 0, 0, 0},
                                  {1, 0, 0xFFFFFFFF, 8, 0, 0},
                                  {0, 1, 0xFFFFFFFF, 0, 8, 0},
                                  {1, 1, 0xFFFFFFFF, 8, 8, 0}};
    std::memcpy(out, vertices, sizeof vertices);
    GR_D3D_Flush();
}

TEST_F(ShaderAssets, UniformsDrawnBeforeADeviceLossHoldTheirValuesAfterIt)
{
    ShaderFile file({FixtureShaderEntry("sh_fixture")});
    CallBuiltin("shader_set", {0});
    // Set once, ahead of the loop. The second pass draws on the restarted device without setting
    // the shader or uniform again, so the values must come from the shadow bytes.
    CallBuiltin("shader_set_uniform_f", {CallBuiltin("shader_get_uniform", {0, "u_vTint"}).Number(), 1, 2, 3, 4});
    const std::vector<float> tint{1, 2, 3, 4};
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        // Drops earlier draws so that index 0 is this pass's quad.
        Device().draws.clear();
        TexturedQuad();
        ASSERT_EQ(Device().draws.size(), 1u);
        // The tint is the first uniform of the pixel buffer, so its four floats are the first 16
        // bytes.
        const std::vector<uint8_t>& bytes = Device().draws[0].pixelConstants[0];
        ASSERT_GE(bytes.size(), 16u);
        std::vector<float> seen(4);
        std::memcpy(seen.data(), bytes.data(), 16);
        EXPECT_EQ(seen, tint);
        // The device is lost: everything on it goes, the programs are made again from their stages.
        GR_D3D_StopDevice();
        // The second pass restarts the device too, which leaves it running for the reset and the
        // tear-down.
        GR_D3D_StartOnDevice(&Device());
    }
    CallBuiltin("shader_reset");
}

TEST(ShaderCache, TheSecondCompileOfAStageReadsTheCache)
{
    TempDir save("zv_shader_cache");
    // The cache folder lies under the save directory, so a fresh temporary one guarantees that the
    // first translation cannot find an entry.
    LoadSave_SetSaveDirectory(save.Path().c_str());
    std::string error;
    const std::vector<uint8_t> container = DxbcBuild(ShaderFixturePixel(), error);
    // The counters are global and other tests may have raised them, so the checks compare with
    // this copy.
    const ShaderCacheStatistics before = g_ShaderCacheStatistics;
    std::string first, second;
    ASSERT_TRUE(ShaderCache_Translate(container, host::GpuStage::Pixel, first, error)) << error;
    ASSERT_TRUE(ShaderCache_Translate(container, host::GpuStage::Pixel, second, error)) << error;
    EXPECT_EQ(g_ShaderCacheStatistics.translations, before.translations + 1);
    EXPECT_EQ(g_ShaderCacheStatistics.hits, before.hits + 1);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(std::filesystem::is_directory(save.Path() / "cache" / "shaders"));
    // A cut entry is no hit: the stage is translated again.
    for (const auto& file : std::filesystem::directory_iterator(save.Path() / "cache" / "shaders"))
        std::filesystem::resize_file(file.path(), 40);
    ASSERT_TRUE(ShaderCache_Translate(container, host::GpuStage::Pixel, second, error)) << error;
    // Two translations in all: the first call and this one, after the entry was cut to 40 bytes.
    // Had the cut entry been accepted, the count would have stayed at one.
    EXPECT_EQ(g_ShaderCacheStatistics.translations, before.translations + 2);
    EXPECT_EQ(first, second);
    LoadSave_SetSaveDirectory("");
}

} // namespace
