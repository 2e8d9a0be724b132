// The matrix, gpu state and light built-ins of a newer game: matrices built and multiplied as
// arrays, the script matrix stack with its depth, single states and the whole state as a ds_map,
// the state stack, and the lights as scripts and the device see them.

#include "GraphicsFixture.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Gpu.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_TextureDraw.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures_Map_Engine.h"
#include "Files/Support/Support_Data_Structures_Tables.h"
#include "support/BuiltinHarness.h"
#include "support/TestValues.h"

#include <bit>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// Calls the script built-ins by name through CallBuiltin and checks what they return, the exact
// error texts they raise and the render, sampler, light or texture state they leave behind. The
// fixture registers the built-ins when they are not yet known and empties the script matrix stack
// before each test. Matrices travel as script arrays of 16 numbers, which Numbers reads back and
// ExpectNear compares within a tolerance. The device state is global, so several tests set a known
// value first and then look for the change. The registration test stands outside the fixture and
// swaps the global function table for an empty one.
class MatrixGpuFunctions : public RecordingGraphics {
protected:
    void SetUp() override
    {
        RecordingGraphics::SetUp();
        int32_t id = -1;
        // A table that already holds gpu_set_blendmode is left as it is, so several tests run in
        // one process do not register the same built-ins again.
        if (!Function_Find("gpu_set_blendmode", &id)) {
            // InitGpuFunctions chooses what to register by the major version: with 1 it would
            // leave out the gpu, light and matrix stack functions called below. The old value is
            // put back straight afterwards so the change stays inside this block.
            const int32_t major = g_GameMajorVersion;
            g_GameMajorVersion = 2;
            InitGpuFunctions();
            g_GameMajorVersion = major;
        }
        // The script matrix stack is shared between tests, so matrices pushed by an earlier one
        // would otherwise be part of the next one's products.
        CallBuiltin("matrix_stack_clear");
    }
};

// Gives an empty vector when the call did not return an array, so a refused call shows up as a
// size mismatch in ExpectNear instead of a read through a pointer that is not an array.
std::vector<double> Numbers(const BuiltinCall& call)
{
    std::vector<double> out;
    if (call.Kind() != KIND_ARRAY)
        return out;
    for (int32_t i = 0; i < call.result.pArray->GetLength(); i++)
        out.push_back(call.result.pArray->GetItem(i)->val);
    return out;
}

// Sends a point through matrix_transform_vertex, so matrices are judged by where they take a point
// and not by their 16 elements.
std::vector<double> Transform(const std::vector<double>& matrix, double x, double y, double z)
{
    ArrayArg m(matrix);
    return Numbers(CallBuiltin("matrix_transform_vertex", {m.value, x, y, z}));
}

// The size check is an ASSERT because the loop indexes both vectors. It leaves this helper but not
// the calling test, which goes on with its next line.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-5)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); i++)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// Points are row vectors multiplied from the left, so the offset sits in the last row, elements 12
// to 14.
std::vector<double> Translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The rows fix both the turning direction and the order of the parts: rotation, then scale, then
// translation. In the third row (0, 1, 0) turns by 90 about z to (1, 0, 0) and is then doubled in
// x to (2, 0, 0); scaling first would have given (1, 0, 0). In the last row (1, 0, 0) turns to (0,
// 0, 1), is scaled to (0, 0, 3) and moved to (5, 0, 3).
TEST_F(MatrixGpuFunctions, MatrixBuildComposesRotationScaleAndTranslation)
{
    const struct {
        std::vector<BuiltinArg> build;
        double x, y, z;
        std::vector<double> expected;
    } cases[] = {
        {{10, 20, 0, 0, 0, 0, 1, 1, 1}, 1, 2, 3, {11, 22, 3}}, {{0, 0, 0, 0, 0, 90, 1, 1, 1}, 1, 0, 0, {0, -1, 0}},
        {{0, 0, 0, 0, 0, 90, 2, 1, 1}, 0, 1, 0, {2, 0, 0}},    {{0, 0, 0, 90, 0, 0, 1, 1, 1}, 0, 1, 0, {0, 0, -1}},
        {{5, 0, 0, 0, 90, 0, 1, 1, 3}, 1, 0, 0, {5, 0, 3}},
    };
    for (const auto& c : cases) {
        const std::vector<double> m = Numbers(CallBuiltin("matrix_build", c.build));
        ASSERT_EQ(m.size(), 16u);
        ExpectNear(Transform(m, c.x, c.y, c.z), c.expected);
    }
    // The left factor acts first: the origin moves to (1, 0, 0) and is then doubled to (2, 0, 0).
    // With the factors swapped it would end at (1, 0, 0).
    ArrayArg a(Translation(1, 0, 0));
    ArrayArg b(Numbers(CallBuiltin("matrix_build", {0, 0, 0, 0, 0, 0, 2, 2, 2})));
    ExpectNear(Transform(Numbers(CallBuiltin("matrix_multiply", {a.value, b.value})), 0, 0, 0), {2, 0, 0});
    // A width of zero cannot be divided by, and here the result is the identity without an error;
    // the perspective builders refuse a zero size with a message instead.
    ExpectNear(Numbers(CallBuiltin("matrix_build_projection_ortho", {0, 10, 1, 100})),
               Numbers(CallBuiltin("matrix_build_identity")));
}

TEST_F(MatrixGpuFunctions, DeviceMatricesReadAndSetAsArrays)
{
    ArrayArg t(Translation(3, 4, 5));
    EXPECT_TRUE(CallBuiltin("matrix_set", {2, t.value}).errors.empty());
    ExpectNear(Numbers(CallBuiltin("matrix_get", {2})), Translation(3, 4, 5));
    // Setting matrix 2 also marks the world view bounds as stale. Reading the flag clears it, so
    // it has to be asked for once, after the set.
    EXPECT_TRUE(GR_TakeWorldViewBoundsStale());
    ArrayArg shortMatrix({1, 2, 3});
    // Types 0, 1 and 2 are accepted, so 3 and -1 test both sides of the range. The rows with a bad
    // matrix use a valid type, and the row with type 3 a valid matrix, so each refusal has a
    // single cause.
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
    } cases[] = {
        {"matrix_get", {3}, "Illegal matrix type"},
        {"matrix_get", {-1}, "Illegal matrix type"},
        {"matrix_set", {0, 5}, "Illegal argument type, expecting matrix"},
        {"matrix_set", {1, shortMatrix.value}, "Illegal matrix"},
        {"matrix_set", {3, t.value}, "Illegal matrix type"},
        {"matrix_multiply", {t.value, 1}, "Illegal argument type expected array"},
        {"matrix_multiply", {t.value, shortMatrix.value}, "Illegal matrix expected array with 16 elements"},
        {"matrix_transform_vertex", {shortMatrix.value, 0, 0, 0}, "Illegal argument type"},
        {"matrix_build_projection_perspective",
         {0, 1, 1, 10},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov",
         {60, 0, 1, 10},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(CallBuiltin(c.name, c.args).errors, Texts{c.error});
    }
    // The count is handed over separately from the arguments, which lets the built-in's own count
    // check be reached.
    EXPECT_EQ(CallBuiltinWithCount("matrix_multiply", 1, {t.value}).errors,
              Texts{"Illegal argument count expected 2 got 1"});
    EXPECT_EQ(CallBuiltinWithCount("matrix_build", 3, {1, 2, 3}).errors, Texts{"Illegal argument count or type"});
    // Refusals change nothing.
    ExpectNear(Numbers(CallBuiltin("matrix_get", {2})), Translation(3, 4, 5));
}

// A push with a matrix stores the product with the current top and not the bare argument:
// translating by (1, 2, 0) twice gives (2, 4, 0), and one pop brings back (1, 2, 0).
TEST_F(MatrixGpuFunctions, ScriptMatrixStackAccumulatesAndHoldsFiftyPushes)
{
    ArrayArg t(Translation(1, 2, 0));
    EXPECT_EQ(CallBuiltin("matrix_stack_is_empty").Number(), 1.0);
    CallBuiltin("matrix_stack_push", {t.value});
    CallBuiltin("matrix_stack_push", {t.value});
    ExpectNear(Numbers(CallBuiltin("matrix_stack_top")), Translation(2, 4, 0));
    EXPECT_EQ(CallBuiltin("matrix_stack_is_empty").Number(), 0.0);
    CallBuiltin("matrix_stack_pop");
    ExpectNear(Numbers(CallBuiltin("matrix_stack_top")), Translation(1, 2, 0));
    CallBuiltin("matrix_stack_push");
    // A plain push copies the top.
    ExpectNear(Numbers(CallBuiltin("matrix_stack_top")), Translation(1, 2, 0));

    CallBuiltin("matrix_stack_clear");
    // The stack has a base entry below the pushes, so these 50 fill it. ASSERT stops at the first
    // refused push, as the checks after the loop need a full stack.
    for (int i = 0; i < 50; i++)
        ASSERT_TRUE(CallBuiltin("matrix_stack_push", {t.value}).errors.empty()) << "push " << i + 1;
    // Both forms of push are refused when the stack is full, and the top stays at fifty steps of
    // (1, 2, 0), which is (50, 100, 0).
    EXPECT_EQ(CallBuiltin("matrix_stack_push", {t.value}).errors, Texts{"matrix_stack_push() - stack is full"});
    EXPECT_EQ(CallBuiltin("matrix_stack_push").errors, Texts{"matrix_stack_push() - stack is full"});
    ExpectNear(Numbers(CallBuiltin("matrix_stack_top")), Translation(50, 100, 0));

    CallBuiltin("matrix_stack_clear");
    // The next calls tell two failures apart: a value that is not an array at all, and an array
    // with fewer than 16 elements. The push and the set word them differently.
    ArrayArg shortMatrix({1, 2});
    EXPECT_EQ(CallBuiltin("matrix_stack_push", {5}).errors, Texts{"matrix_stack_push() - argument must be matrix"});
    EXPECT_EQ(CallBuiltin("matrix_stack_push", {shortMatrix.value}).errors,
              Texts{"matrix_stack_push() - matrix not valid"});
    EXPECT_EQ(CallBuiltin("matrix_stack_set", {5}).errors, Texts{"matrix_stack_set() - expects matrix"});
    EXPECT_EQ(CallBuiltin("matrix_stack_set", {shortMatrix.value}).errors,
              Texts{"matrix_stack_set() - Illegal matrix"});
    EXPECT_EQ(CallBuiltin("matrix_stack_is_empty").Number(), 1.0) << "refused pushes leave the stack";
    // The set replaces the top in place. Two pops follow one set so that the stack is popped past
    // its base as well, which must neither fail nor take the depth below empty.
    CallBuiltin("matrix_stack_set", {t.value});
    CallBuiltin("matrix_stack_pop");
    CallBuiltin("matrix_stack_pop");
    // Popping the base leaves the identity.
    ExpectNear(Numbers(CallBuiltin("matrix_stack_top")), Numbers(CallBuiltin("matrix_build_identity")));
    EXPECT_EQ(CallBuiltin("matrix_stack_is_empty").Number(), 1.0);
}

// The mode that is read back is worked out from the blend factors. Factors 5 and 2 equal mode 1,
// so setting them directly reads as 1, while 5 and 9 match no simple mode and read as -1. An
// unknown mode such as 7 falls back to 0. With separate alpha the alpha pair must match too, hence
// -1 for 5, 2, 5, 6.
TEST_F(MatrixGpuFunctions, BlendModesReadBack)
{
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        double mode;
        uint32_t separate;
    } cases[] = {
        {"gpu_set_blendmode", {1}, 1, 0},
        {"gpu_set_blendmode", {7}, 0, 0},
        {"gpu_set_blendmode", {3}, 3, 0},
        {"gpu_set_blendmode_ext", {5, 2}, 1, 0},
        {"gpu_set_blendmode_ext", {5, 9}, -1, 0},
        {"gpu_set_blendmode_ext_sepalpha", {5, 2, 5, 2}, 1, 1},
        {"gpu_set_blendmode_ext_sepalpha", {5, 2, 5, 6}, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CallBuiltin(c.name, c.args).Number(), -1.0);
        EXPECT_EQ(CallBuiltin("gpu_get_blendmode").Number(), c.mode);
        // State 33 tells whether alpha has factors of its own; it stays 1 for the separate call
        // even when both pairs are the same.
        EXPECT_EQ(g_RenderStateManager.GetRenderState(33), c.separate);
    }
    // This reads what the last row of the table left behind, so that row must stay last or this
    // expectation must change with it.
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_blendmode_ext_sepalpha")), (std::vector<double>{5, 2, 5, 6}));
    // The array form takes its two factors from the front and ignores the extra 99. The separate
    // alpha form needs four values and refuses the same array.
    ArrayArg pair({4, 3, 99});
    CallBuiltin("gpu_set_blendmode_ext", {pair.value});
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_blendmode_ext")), (std::vector<double>{4, 3}));
    EXPECT_EQ(CallBuiltin("gpu_set_blendmode_ext_sepalpha", {pair.value}).errors,
              Texts{"gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"});
    EXPECT_EQ(CallBuiltin("gpu_set_blendmode_ext", {1, 2, 3}).errors,
              Texts{"gpu_set_blendmode_ext() - should be passed two parameters"});
}

// The getter and the stored state are checked apart because they can differ: gpu_set_ztestenable
// keeps the raw 5 while its getter answers 1, whereas gpu_set_zwriteenable already stores 3 as 1.
TEST_F(MatrixGpuFunctions, SingleStatesSetAndGet)
{
    const struct {
        const char* setter;
        BuiltinArg value;
        const char* getter;
        double expected;
        uint32_t key;
        uint32_t stored;
    } cases[] = {
        {"gpu_set_blendenable", 0, "gpu_get_blendenable", 0, 12, 0},
        {"gpu_set_ztestenable", 5, "gpu_get_ztestenable", 1, 1, 5},
        {"gpu_set_zwriteenable", 3, "gpu_get_zwriteenable", 1, 4, 1},
        {"gpu_set_zfunc", 7, "gpu_get_zfunc", 7, 9, 7},
        {"gpu_set_cullmode", 2, "gpu_get_cullmode", 2, 8, 2},
        {"gpu_set_alphatestenable", 1, "gpu_get_alphatestenable", 1, 5, 1},
        {"gpu_set_alphatestref", 128, "gpu_get_alphatestref", 128, 10, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setter);
        EXPECT_EQ(CallBuiltin(c.setter, {c.value}).Number(), -1.0);
        EXPECT_EQ(g_RenderStateManager.GetRenderState(c.key), c.stored);
        EXPECT_EQ(CallBuiltin(c.getter).Number(), c.expected);
    }
    // Each channel is one bit, the first being the lowest, so 1, 0, 1, 0 is stored as 1 + 4 = 5.
    ArrayArg mask({1, 0, 1, 0});
    CallBuiltin("gpu_set_colourwriteenable", {mask.value});
    EXPECT_EQ(g_RenderStateManager.GetRenderState(24), 5u);
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_colorwriteenable")), (std::vector<double>{1, 0, 1, 0}));
    // The colour is stored with its alpha byte filled in, 0x102030 becoming 0xFF102030, and it is
    // read back as an unsigned number; as a signed one it would be negative.
    CallBuiltin("gpu_set_fog", {1, 0x102030, 10.5, 99});
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_fog")), (std::vector<double>{1, double(0xFF102030u), 10.5, 99}));
    CallBuiltin("gpu_set_fog", {0, 0, 0, 0});
    EXPECT_EQ(Numbers(CallBuiltin("gpu_get_fog")), (std::vector<double>{0, double(0xFF102030u), 10.5, 99}))
        << "fog off leaves its colour and range";
}

TEST_F(MatrixGpuFunctions, SamplerStatesForAllStagesOrOne)
{
    // The form without a stage writes the whole range and the _ext form then changes stage 3
    // alone, so the general getter must still answer 0.
    CallBuiltin("gpu_set_texfilter", {false});
    CallBuiltin("gpu_set_texfilter_ext", {3, true});
    EXPECT_EQ(CallBuiltin("gpu_get_texfilter").Number(), 0.0);
    EXPECT_EQ(CallBuiltin("gpu_get_tex_filter_ext", {3}).Number(), 1.0);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(3, 1), 1u) << "min and mag filter together";
    CallBuiltin("gpu_set_tex_repeat", {true});
    // Repeat switched on is stored as 0, so this 0 is the value for repeat and not a sign that the
    // call did nothing.
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(7, 3), 0u);
    EXPECT_EQ(CallBuiltin("gpu_get_texrepeat_ext", {7}).Number(), 1.0);
    // A stage past 7 is ignored by the setter without an error, and the getter answers undefined.
    // Stage 0 is the one examined because an index of 8 that wrapped round would land there.
    EXPECT_TRUE(CallBuiltin("gpu_set_texrepeat_ext", {8, false}).errors.empty());
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 2), 0u) << "stage 8 changes nothing";
    EXPECT_EQ(CallBuiltin("gpu_get_texrepeat_ext", {8}).Kind(), static_cast<uint32_t>(KIND_UNDEFINED));
    // The state words are 32-bit integers, so the bias is kept as the bit pattern of a float.
    // -1.25 has an exact binary form, which allows comparing without a tolerance.
    CallBuiltin("gpu_set_tex_mip_bias_ext", {2, -1.25});
    EXPECT_EQ(CallBuiltin("gpu_get_tex_mip_bias_ext", {2}).Number(), -1.25);
    EXPECT_EQ(std::bit_cast<float>(g_RenderStateManager.GetSamplerState(2, 7)), -1.25f);
    CallBuiltin("gpu_set_tex_max_aniso", {4});
    // A value outside 1 to 16 is reported on the console and not as a script error, and the
    // earlier 4 stays in force.
    const BuiltinCall outside = CallBuiltin("gpu_set_tex_max_aniso", {0});
    EXPECT_TRUE(outside.errors.empty());
    EXPECT_TRUE(Mentions(outside.console, "gpu_set_tex_max_aniso() - value must be between 1 and 16"));
    EXPECT_EQ(CallBuiltin("gpu_get_tex_max_aniso").Number(), 4.0);
    // Stage and value are both out of range here; stage 1 is where 9 would land if it wrapped
    // round at 8.
    CallBuiltin("gpu_set_tex_max_aniso_ext", {9, 17});
    EXPECT_EQ(CallBuiltin("gpu_get_tex_max_aniso_ext", {1}).Number(), 4.0);
    CallBuiltin("gpu_set_tex_mip_enable", {1});
    EXPECT_EQ(CallBuiltin("gpu_get_tex_mip_enable_ext", {6}).Number(), 1.0);
}

TEST_F(MatrixGpuFunctions, ArgumentCountRefusals)
{
    // Messages are compared whole, and the name inside can differ from the one called:
    // gpu_get_tex_filter reports itself as gpu_get_texfilter().
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        const char* error;
        // What the built-in still returns after refusing, which is 0 for some and -1 for others.
        // NAN marks a row whose return value is not checked.
        double refused;
    } cases[] = {
        {"gpu_get_blendenable", {1}, "gpu_get_blendenable() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode", {1}, "gpu_get_blendmode() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_ext", {1}, "gpu_get_blendmode_ext() - shouldn't take any arguments", -1},
        {"gpu_get_colourwriteenable", {1}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments", 0},
        {"gpu_get_tex_filter", {1}, "gpu_get_texfilter() - shouldn't take any arguments", 0},
        {"gpu_get_texfilter_ext",
         {},
         "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
         0},
        {"gpu_get_tex_min_mip", {1}, "gpu_get_texminmip() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_aniso_ext", {}, "gpu_get_texmaxaniso_ext() - should take stage index", -1},
        {"gpu_set_blendenable",
         {},
         "gpu_set_blendenable() - wrong number of parameters (takes a single true\ffalse "
         "parameter)",
         -1},
        {"gpu_set_zfunc", {1, 2}, "gpu_set_zfunc() - should be passed a single parameter", -1},
        {"gpu_set_blendmode", {}, "gpu_set_blendmode() - should be passed a single parameter", -1},
        {"gpu_set_fog",
         {1, 2},
         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, "
         "end))",
         -1},
        {"gpu_set_colorwriteenable", {1}, "gpu_set_colourwriteenable() - invalid array (must be 4 values)", -1},
        {"gpu_set_tex_mip_filter_ext",
         {1},
         "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
         -1},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map", -1},
        {"gpu_set_state", {12345}, "gpu_set_state() - ds_map index is invalid", -1},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index", NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltinWithCount(c.name, static_cast<int32_t>(c.args.size()), c.args);
        EXPECT_EQ(call.errors, Texts{c.error});
        // NaN compares unequal even to itself, so a plain comparison would fail for such a row
        // whatever the call returned.
        if (!std::isnan(c.refused)) {
            EXPECT_EQ(call.Number(), c.refused);
        }
    }
}

TEST_F(MatrixGpuFunctions, WholeStateRoundTripsThroughADsMap)
{
    CallBuiltin("gpu_set_fog", {1, 0xFFFFFF, 2.5, 7});
    const auto id = static_cast<int32_t>(CallBuiltin("gpu_get_state").Number());
    CDS_Map* map = GetDsMap(id);
    ASSERT_NE(map, nullptr);
    // 18 render state entries, and 80 sampler entries, which is ten for each of the eight stages.
    EXPECT_EQ(map->Size(), 18 + 80);
    RValue key{};
    KKSetString(&key, "fogstart");
    ASSERT_NE(map->Find(key), nullptr);
    EXPECT_EQ(map->Find(key)->value.val, 2.5);
    // The key owns its string, so it is freed before the next KKSetString writes over it.
    RValue_Free(&key);
    KKSetString(&key, "magfilter3");
    ASSERT_NE(map->Find(key), nullptr);
    RValue_Free(&key);

    // These calls move the states away from the saved ones; without them, restoring the map would
    // pass even if it did nothing.
    CallBuiltin("gpu_set_blendmode", {1});
    CallBuiltin("gpu_set_tex_filter_ext", {3, false});
    CallBuiltin("gpu_set_fog", {0, 0, 0, 0});
    EXPECT_EQ(CallBuiltin("gpu_set_state", {id}).Number(), -1.0);
    EXPECT_EQ(CallBuiltin("gpu_get_blendmode").Number(), 0.0);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(3, 0), 1u);
    // 0xFFFFFFFF lies above the signed 32-bit range, so the value has to pass through the map as
    // an unsigned number to survive.
    EXPECT_EQ(g_RenderStateManager.GetRenderState(15), 0xFFFFFFFFu) << "an unsigned colour comes back whole";
    EXPECT_EQ(std::bit_cast<float>(g_RenderStateManager.GetRenderState(17)), 2.5f);

    // Single keys; sampler keys with a stage outside 0..7 and unknown keys are left alone.
    map->Clear();
    map->AddStringKey("zfunc", 3, nullptr);
    map->AddStringKey("maxaniso5", 9, nullptr);
    map->AddStringKey("maxaniso9", 2, nullptr);
    map->AddStringKey("maxanisox", 2, nullptr);
    map->AddStringKey("nonsense", 1, nullptr);
    CallBuiltin("gpu_set_state", {id});
    EXPECT_EQ(g_RenderStateManager.GetRenderState(9), 3u);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(5, 8), 9u);
    // Stage 4 keeps its 16, so the value for stage 5 went to that stage alone and not to its
    // neighbour.
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(4, 8), 16u);
    // The map made by gpu_get_state belongs to the caller, so the test destroys it.
    DestroyDsMap(id);
}

// Cull mode is set before the push and changed after it, whereas blending is changed only after
// it. Both must come back, which shows that the push keeps the whole state and not just what was
// touched. The depth of 0 at the end confirms that push and pop balance.
TEST_F(MatrixGpuFunctions, StatesPushAndPop)
{
    CallBuiltin("gpu_set_cullmode", {1});
    CallBuiltin("gpu_push_state");
    CallBuiltin("gpu_set_cullmode", {2});
    CallBuiltin("gpu_set_blendenable", {0});
    EXPECT_EQ(CallBuiltin("gpu_get_cullmode").Number(), 2.0);
    CallBuiltin("gpu_pop_state");
    EXPECT_EQ(CallBuiltin("gpu_get_cullmode").Number(), 1.0);
    EXPECT_EQ(CallBuiltin("gpu_get_blendenable").Number(), 1.0);
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 0u);
}

TEST_F(MatrixGpuFunctions, LightsAsScriptsAndTheDeviceSeeThem)
{
    // The direction (3, 4, 0) has length 5 and is brought to unit length, (0.6, 0.8, 0). The
    // device holds it in that form, while scripts read it negated as (-0.6, -0.8, -0).
    const BuiltinCall define = CallBuiltin("draw_light_define_direction", {0, 3, 4, 0, 0x102030});
    EXPECT_TRUE(define.errors.empty());
    const std::vector<double> light = Numbers(CallBuiltin("draw_light_get", {0}));
    ASSERT_EQ(light.size(), 7u);
    EXPECT_EQ(light[0], 0.0) << "not yet enabled";
    EXPECT_EQ(light[1], 0.0);
    EXPECT_NEAR(light[2], -0.6, 1e-6);
    EXPECT_NEAR(light[3], -0.8, 1e-6);
    // Negative zero equals zero in a comparison, so the sign bit is tested as well.
    EXPECT_TRUE(light[4] == 0.0 && std::signbit(light[4])) << "a negative zero";
    EXPECT_EQ(light[5], 1.0);
    EXPECT_EQ(light[6], double(0xFF102030u));
    const DeviceLight& device = g_DeviceState.lights[0];
    EXPECT_FALSE(device.point);
    EXPECT_NEAR(device.x, 0.6f, 1e-6);
    // The red part is the lowest byte of a script colour, so 0x102030 has red 0x30, about 0.188 on
    // the device's scale of 0 to 1.
    EXPECT_NEAR(device.colour[0], 0x30 / 255.0f, 1e-6);
    EXPECT_EQ(device.colour[3], 1.0f);

    CallBuiltin("draw_light_define_point", {7, 1, 2, 3, 50, 0x0000FF});
    CallBuiltin("draw_light_enable", {7, true});
    // The seven values are enabled, point or not, three coordinates, range and colour. A point
    // light's position comes back as given, without the change of sign that a direction gets.
    EXPECT_EQ(Numbers(CallBuiltin("draw_light_get", {7})),
              (std::vector<double>{1, 1, 1, 2, 3, 50, double(0xFF0000FFu)}));
    EXPECT_TRUE(g_DeviceState.lights[7].enabled);
    EXPECT_TRUE(g_DeviceState.lights[7].point);
    EXPECT_EQ(g_DeviceState.lights[7].range, 50.0f);

    // A direction of length zero would become 0 / 0 if it were divided by its length.
    CallBuiltin("draw_light_define_direction", {1, 0, 0, 0, 0xFFFFFF});
    const std::vector<double> none = Numbers(CallBuiltin("draw_light_get", {1}));
    EXPECT_FALSE(std::isnan(none[2])) << "a zero direction gives no NaN";

    CallBuiltin("draw_light_define_ambient", {0x336699});
    // The ambient colour comes back without the filled-in alpha byte that light colours carry.
    EXPECT_EQ(CallBuiltin("draw_light_get_ambient").Number(), double(0x336699));
    EXPECT_NEAR(g_DeviceState.ambient[0], 0x99 / 255.0f, 1e-6);
    CallBuiltin("draw_set_lighting", {true});
    EXPECT_EQ(CallBuiltin("draw_get_lighting").Number(), 1.0);
    EXPECT_EQ(g_RenderStateManager.GetRenderState(21), 1u);
    CallBuiltin("draw_set_lighting", {false});

    const char* indexError = "Light index out of range - must be between 0 and 7 (inclusive)";
    // Indices 8 and -1 test both ends of the range. draw_light_get has a message of its own,
    // unlike the setters.
    EXPECT_EQ(CallBuiltin("draw_light_enable", {8, true}).errors, Texts{indexError});
    EXPECT_EQ(CallBuiltin("draw_light_define_point", {-1, 0, 0, 0, 1, 0}).errors, Texts{indexError});
    EXPECT_EQ(CallBuiltin("draw_light_define_direction", {8, 0, 0, 1, 0}).errors, Texts{indexError});
    EXPECT_EQ(CallBuiltin("draw_light_get", {8}).errors, Texts{"draw_light_get() - light index out of range"});
}

TEST_F(MatrixGpuFunctions, TextureFlushDropsTheDeviceCopiesOfPagesNotKept)
{
    const uint32_t texels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const int32_t loose = GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(texels), 16);
    const int32_t kept = GR_Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(texels), 16);
    TexturePage* loosePage = GR_Texture_GetTexture(loose);
    TexturePage* keptPage = GR_Texture_GetTexture(kept);
    ASSERT_NE(loosePage, nullptr);
    ASSERT_NE(keptPage, nullptr);
    // The flag is set before the flush, as it alone makes the two otherwise equal pages differ.
    keptPage->flags |= TEXTURE_PAGE_KEPT;
    // A page gets its device texture by being drawn. draw_flush then sends the waiting draws, so
    // both pages are on the device before draw_texture_flush has to choose between them.
    for (int32_t id : {loose, kept})
        GR_Texture_DrawSimple(id, 0, 0);
    EXPECT_EQ(CallBuiltin("draw_flush").Number(), 0.0);
    ASSERT_NE(loosePage->deviceTexture, nullptr) << "drawn pages are on the device";
    ASSERT_NE(keptPage->deviceTexture, nullptr);
    EXPECT_EQ(CallBuiltin("draw_texture_flush").Number(), 0.0);
    EXPECT_EQ(loosePage->deviceTexture, nullptr);
    EXPECT_NE(keptPage->deviceTexture, nullptr);
    GR_Texture_FreeAll();
}

TEST(MatrixGpuRegistration, OlderGamesSeeOnlyTheMatrixAndFlushFunctions)
{
    // The table is copied and then emptied so that the counts below start at zero, even if the
    // fixture has already registered its functions.
    const BuiltinFunctionTable saved = g_BuiltinFunctions;
    g_BuiltinFunctions = BuiltinFunctionTable{};
    const int32_t major = g_GameMajorVersion;
    g_GameMajorVersion = 1;
    InitGpuFunctions();
    // The names are copied into strings because Function_Free clears the table before they are
    // compared.
    std::vector<std::string> older;
    for (int32_t i = 0; i < g_BuiltinFunctions.count; i++)
        older.emplace_back(g_BuiltinFunctions.records[i].name);
    Function_Free();
    g_GameMajorVersion = 2;
    InitGpuFunctions();
    const int32_t newer = g_BuiltinFunctions.count;
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("matrix_stack_push", &id));
    // The registered count is 0 although the stack test also calls this built-in with a matrix.
    // The -1 of gpu_set_fog leaves the count open, and the built-in refuses a wrong one itself.
    EXPECT_EQ(Function_GetArgCount(id), 0);
    EXPECT_TRUE(Function_Find("gpu_set_fog", &id));
    EXPECT_EQ(Function_GetArgCount(id), -1);
    EXPECT_TRUE(Function_Find("gpu_get_tex_mip_bias_ext", &id));
    EXPECT_EQ(Function_GetArgCount(id), 1);
    EXPECT_TRUE(Function_Find("draw_light_define_point", &id));
    EXPECT_EQ(Function_GetArgCount(id), 6);
    // The test's own table is freed before the saved one is put back; in the other order the
    // built-ins the other tests rely on would be released.
    Function_Free();
    g_BuiltinFunctions = saved;
    g_GameMajorVersion = major;
    // The comparison covers the order of registration as well as the names, so moving an entry in
    // InitGpuFunctions changes this list.
    EXPECT_EQ(older, (Texts{"matrix_get", "matrix_set", "matrix_build_identity", "matrix_build", "matrix_build_lookat",
                            "matrix_build_projection_ortho", "matrix_build_projection_perspective",
                            "matrix_build_projection_perspective_fov", "matrix_multiply", "matrix_transform_vertex",
                            "draw_texture_flush", "draw_flush"}));
    // matrix and flush, the stack, render setters and getters, sampler access, the state stack and map, lights
    EXPECT_EQ(newer, 12 + 6 + 13 + 17 + 40 + 4 + 8);
}

} // namespace
