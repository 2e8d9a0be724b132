// Effect instances and their parameters: defaults on a new filter, typed values as a room layer
// stores them, setting and reading by name and by struct, and the fx and layer effect built-ins
// with their errors and registration by game version.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Shader.h"
#include "support/InstanceGame.h"

#include "Files/Base/Clock.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/GC_Context.h"
#include "Files/Function/Function_Resource_Family.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Runner/Runner_Chunks.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Shader/EffectsManager_Instance.h"
#include "Files/Shader/EffectsManager_Layers.h"
#include "Files/Shader/EffectsManager_Parameters.h"

#include <gtest/gtest.h>

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Each parameter covers one way a default can arrive: several floats, a whole number, a bool, a
// sprite name that matches nothing, no default, and a type that is not supported.
constexpr const char* kGlow = R"({"name": "glow", "type": "filter", "parameters": [
    {"name": "g_vColour", "type": "float", "elements": 4, "default": [1, 0, 0, 1]},
    {"name": "g_iSteps", "type": "int", "elements": 1, "default": 3},
    {"name": "g_bOn", "type": "bool", "elements": 1, "default": true},
    {"name": "g_sNoise", "type": "sampler", "elements": 1, "default": "spr_nowhere"},
    {"name": "g_fLate", "type": "float", "elements": 1},
    {"name": "g_xNone", "type": "double", "elements": 1, "default": 1}]})";

// Loads a small game, then a second set of chunks holding one shader and two effects, and adds a
// layer for the effects to sit on. The effect built-ins are registered last, once the game version
// is set. Tests take their effect from NewGlow and release it from the context stack themselves.
class EffectFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        m_major = g_GameMajorVersion;
        // Registration depends on this global: with major version 1 InitEffectFunctions registers
        // nothing. It must be set before that call, and TearDown puts the earlier value back.
        g_GameMajorVersion = 2;
        ASSERT_TRUE(game.Load());
        room = game.room;
        GameFileBuilder b;
        ShaderEntry shader;
        shader.name = "glow_shader";
        WriteShaders(b, {shader});
        // Only a shader for glow was written above. The orphan effect is known but has no shader,
        // which lets the tests tell that failure from an unknown effect name.
        WriteEffects(b, {{"glow", kGlow}, {"orphan", R"({"name": "orphan", "type": "filter"})"}});
        // The bytes move into a member, so the pointer handed to ProcessGameChunks stays valid as
        // long as the fixture.
        m_file = b.Finish().bytes;
        ConsoleOf([&] { ASSERT_TRUE(ProcessGameChunks(m_file.data(), static_cast<uint32_t>(m_file.size()))); });
        // The pools outlast a single test, so they are set up only if an earlier test has not done
        // it.
        if (!CLayerManager::PoolsReady())
            CLayerManager::InitPools();
        CLayerManager::SetTargetRoomIndex(-1);
        layer = CLayerManager::AddLayer(room, 100, "lay_fx");
        ASSERT_NE(layer, nullptr);
        Function_Free();
        InitEffectFunctions();
    }
    void TearDown() override
    {
        Function_Free();
        g_GameMajorVersion = m_major;
    }

    // A new effect as a script value, kept on the context stack for the test.
    RValue NewGlow()
    {
        // A function that returns a value cannot use the fatal ASSERT checks. A null effect is
        // therefore reported here and returned inside the value, and is not pushed.
        EffectInstance* effect = FX_CreateEffect("glow");
        EXPECT_NE(effect, nullptr);
        // This push is matched by PopContextStack(1) at the end of each test that calls NewGlow; a
        // test that adds an effect has to keep the two in balance.
        if (effect != nullptr)
            PushContextStack(effect);
        RValue value{};
        value.pObj = effect;
        value.kind = KIND_OBJECT;
        return value;
    }
    // Null or a value that is not an array gives an empty list, so a missing parameter shows up as
    // a failed comparison and not as a crash.
    static std::vector<double> Numbers(const RValue* value)
    {
        std::vector<double> numbers;
        if (value == nullptr || RValue_Kind(*value) != KIND_ARRAY)
            return numbers;
        for (int32_t i = 0; i < value->pArray->GetLength(); ++i) {
            const RValue* item = value->pArray->GetItem(i);
            // An int32 element keeps its value in a different field from a double, so the kind
            // decides which one is read.
            numbers.push_back(RValue_Kind(*item) == KIND_INT32 ? item->v32 : item->val);
        }
        return numbers;
    }

    InstanceGame game;
    CRoom* room = nullptr;
    CLayer* layer = nullptr;

private:
    std::vector<uint8_t> m_file;
    int32_t m_major = 0;
};

TEST_F(EffectFunctions, ANewFilterHoldsItsDefaultsAsTypedMembers)
{
    RValue glow = NewGlow();
    auto* effect = static_cast<EffectInstance*>(glow.pObj);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_objectKind, 22);
    ASSERT_NE(effect->m_pHost, nullptr);
    EXPECT_EQ(effect->m_pHost->m_objectKind, 21);
    EXPECT_STREQ(effect->m_pHost->m_pClassName, "FilterHost");
    EXPECT_EQ(effect->m_lastStepFrame, -1);

    EXPECT_EQ(Numbers(FX_GetParameter(effect, "g_vColour")), (std::vector<double>{1, 0, 0, 1}));
    // A bool and a sampler are both held as int32: true becomes 1, and a sprite name becomes an
    // index, or -1 if the name is not found.
    const struct {
        const char* name;
        uint32_t kind;
        double value;
    } scalars[] = {
        {"g_iSteps", KIND_INT32, 3},
        {"g_bOn", KIND_INT32, 1},
        {"g_sNoise", KIND_INT32, -1}, // no sprite has the name
        {"zvAffectsSingleLayerOnly", KIND_INT32, 0},
    };
    for (const auto& s : scalars) {
        // Read from the host and not through FX_GetParameter, because zvAffectsSingleLayerOnly is
        // a host member that is not a declared parameter.
        const RValue* member = FX_GetHostMember(effect, s.name);
        ASSERT_NE(member, nullptr) << s.name;
        EXPECT_EQ(RValue_Kind(*member), s.kind) << s.name;
        EXPECT_EQ(member->v32, s.value) << s.name;
    }
    EXPECT_EQ(FX_GetHostMember(effect, "g_fLate"), nullptr) << "no defaults, no member";
    const RValue* untyped = FX_GetHostMember(effect, "g_xNone");
    ASSERT_NE(untyped, nullptr);
    EXPECT_EQ(RValue_Kind(*untyped), KIND_UNDEFINED) << "a parameter without a type is left undefined";
    EXPECT_EQ(FX_CreateEffect("orphan"), nullptr) << "its shader does not exist";
    EXPECT_EQ(FX_CreateEffect("nothing_known"), nullptr);
    PopContextStack(1);
}

// Follows one effect through typed setting, untyped setting and the parameter struct. The steps
// build on each other, so their order matters.
TEST_F(EffectFunctions, TypedValuesSettersAndTheParameterStruct)
{
    RValue glow = NewGlow();
    auto* effect = static_cast<EffectInstance*>(glow.pObj);
    ASSERT_NE(effect, nullptr);

    const double seven = 7;
    // Numbers arrive through the fifth argument and names through the sixth; the one that is not
    // used is null. Any non-zero bool is reduced to 1.
    FX_SetParameterValues(effect, "g_bOn", 3, 1, &seven, nullptr);
    EXPECT_EQ(FX_GetHostMember(effect, "g_bOn")->v32, 1) << "a stored bool byte 7 arrives as 1";
    const double floats[] = {0.5, 0.25, 2};
    // Three values replace the four defaults, and the stored array has length 3 afterwards: it
    // takes the length given, not the declared element count.
    FX_SetParameterValues(effect, "g_vColour", 1, 3, floats, nullptr);
    EXPECT_EQ(Numbers(FX_GetHostMember(effect, "g_vColour")), (std::vector<double>{0.5, 0.25, 2}));
    const char* names[] = {"spr_nowhere"};
    FX_SetParameterValues(effect, "g_sNoise", 4, 1, nullptr, names);
    EXPECT_EQ(FX_GetHostMember(effect, "g_sNoise")->v32, -1);

    RValue text{};
    KKSetString(&text, "soft");
    // The parameter was declared as an int, yet a string is accepted. Only the name is checked, as
    // the next call with "g_iStep" shows.
    EXPECT_TRUE(FX_SetParameter(effect, "g_iSteps", &text)) << "any kind of value is stored";
    EXPECT_EQ(RValue_Kind(*FX_GetParameter(effect, "g_iSteps")), KIND_STRING);
    EXPECT_FALSE(FX_SetParameter(effect, "g_iStep", &text));
    EXPECT_EQ(FX_GetHostMember(effect, "g_iStep"), nullptr) << "the host is left unchanged";
    RValue_Free(&text);
    EXPECT_EQ(FX_GetParameter(effect, "zvAffectsSingleLayerOnly"), nullptr) << "not a parameter";

    RValue all{};
    // Builds a new struct from the declared parameters, which is why the host's own
    // zvAffectsSingleLayerOnly is not in it. Asking for the struct also changes the host: a
    // declared parameter it did not hold, here g_fLate, is added to it as undefined.
    ASSERT_TRUE(FX_GetParameters(effect, &all));
    ASSERT_EQ(RValue_Kind(all), KIND_OBJECT);
    EXPECT_STREQ(all.pObj->m_pClassName, "EffectParameterObject");
    ASSERT_NE(all.pObj->m_pPrototype, nullptr);
    EXPECT_STREQ(all.pObj->m_pPrototype->m_pClassName, "[[EffectParameterObject]]");
    EXPECT_TRUE(all.pObj->m_pPrototype->HasProperty("toString"));
    const RValue* late = all.pObj->FindProperty("g_fLate");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(RValue_Kind(*late), KIND_UNDEFINED) << "a listed parameter the host never had";
    EXPECT_NE(effect->m_pHost->FindProperty("g_fLate"), nullptr) << "and the host has it now";
    EXPECT_FALSE(all.pObj->HasProperty("zvAffectsSingleLayerOnly"));
    PopContextStack(1);
}

TEST_F(EffectFunctions, BuiltinsCheckTheirArgumentsAndAnswerTheirDefaults)
{
    RValue glow = NewGlow();
    const BuiltinArg fx(glow);
    // A wrong count or type gives the default answer plus an error, while an unknown effect,
    // parameter or layer gives the default alone. Setters answer -1 on success too, so the error
    // text is what tells the outcomes apart. Rows run in order: fx_get_single_layer reads 0 first
    // and 1 after the setter, and g_iSteps is left at 4 for the check below.
    RunBuiltinCases({
        {"fx_create", {}, Num(-1, "fx_create() - wrong number of arguments")},
        {"fx_create", {"orphan"}, Num(-1)},
        {"fx_get_name", {fx}, Str("glow")},
        {"fx_get_name", {5}, Num(-1, "fx_get_name() - parameter should be an FX object")},
        {"fx_get_name", {fx, 1}, Num(-1, "fx_get_name() - wrong number of arguments")},
        {"fx_get_parameter_names", {"glow"}, Num(-1, "fx_get_parameter_names() - parameter should be an FX object")},
        {"fx_get_parameter", {fx}, Num(-1, "fx_get_parameter() - wrong number of arguments")},
        {"fx_get_parameter", {1, "g_iSteps"}, Num(-1, "fx_get_parameter() - first parameter should be an FX object")},
        {"fx_get_parameter", {fx, "g_unknown"}, Num(-1)},
        {"fx_get_parameters", {2}, Num(-1, "fx_get_parameters() - parameter should be an FX object")},
        {"fx_get_single_layer", {}, Num(0, "fx_get_single_layer() - wrong number of arguments")},
        {"fx_get_single_layer", {3}, Num(0, "fx_get_single_layer() - parameter should be an FX object")},
        {"fx_get_single_layer", {fx}, Num(0)},
        {"fx_set_parameter", {fx, "g_iSteps"}, Num(-1, "fx_set_parameter() - wrong number of arguments")},
        {"fx_set_parameter",
         {0, "g_iSteps", 4},
         Num(-1, "fx_set_parameter() - first parameter should be an FX object")},
        {"fx_set_parameter", {fx, "g_iSteps", 4}, Num(-1)},
        {"fx_set_parameters", {fx}, Num(-1, "fx_set_parameters() - wrong number of arguments")},
        {"fx_set_parameters", {1, fx}, Num(-1, "fx_set_parameters() - first parameter should be an FX object")},
        {"fx_set_parameters", {fx, 3}, Num(-1, "fx_set_parameters() - second parameter should be a parameter struct")},
        {"fx_set_single_layer", {fx}, Num(-1, "fx_set_single_layer() - wrong number of arguments")},
        {"fx_set_single_layer", {1, 1}, Num(-1, "fx_set_single_layer() - first parameter should be an FX object")},
        {"fx_set_single_layer", {fx, 1}, Num(-1)},
        {"fx_get_single_layer", {fx}, Num(1)},
        {"layer_set_fx", {"lay_fx"}, Num(-1, "layer_set_fx() - wrong number of arguments")},
        {"layer_set_fx", {"lay_fx", 4}, Num(-1, "layer_set_fx() - second parameter should be an FX object")},
        {"layer_get_fx", {}, Num(-1, "layer_get_fx() - wrong number of arguments")},
        {"layer_get_fx", {"lay_nowhere"}, Num(-1)},
        {"layer_clear_fx", {}, Num(-1, "layer_clear_fx() - wrong number of arguments")},
        {"layer_enable_fx", {"lay_fx"}, Num(-1, "layer_enable_fx() - wrong number of arguments")},
        {"layer_fx_is_enabled", {}, Num(1, "layer_fx_is_enabled() - wrong number of arguments")},
        {"layer_fx_is_enabled", {"lay_nowhere"}, Num(1)},
    });
    BuiltinCall steps = CallBuiltin("fx_get_parameter", {fx, "g_iSteps"});
    // The default was an int32, but setting a parameter replaces the whole value, kind included,
    // so a plain number comes back.
    ASSERT_EQ(steps.Kind(), KIND_NUMBER) << "the script's value is stored as it was given";
    EXPECT_EQ(steps.Number(), 4);
    // Several values after the name are gathered into one array. This is why fx_set_parameter is
    // registered with the count -1 and checks its arguments itself.
    BuiltinCall values = CallBuiltin("fx_set_parameter", {fx, "g_vColour", 1, 2, 3});
    EXPECT_TRUE(values.errors.empty());
    EXPECT_EQ(Numbers(FX_GetParameter(static_cast<EffectInstance*>(glow.pObj), "g_vColour")),
              (std::vector<double>{1, 2, 3}));
    PopContextStack(1);
}

TEST_F(EffectFunctions, ALayerKeepsOneEffectEntryUntilCleared)
{
    RValue glow = NewGlow();
    const BuiltinArg fx(glow);
    // The same effect is set twice, by layer id this time, to show that the room does not list the
    // layer a second time.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(CallBuiltin("layer_set_fx", {layer->m_id, fx}).errors.empty());
    EXPECT_EQ(std::count(room->m_effectLayers.begin(), room->m_effectLayers.end(), layer->m_id), 1);
    EXPECT_EQ(layer->m_effect.pObj, glow.pObj);
    BuiltinCall got = CallBuiltin("layer_get_fx", {"lay_fx"});
    ASSERT_EQ(got.Kind(), KIND_OBJECT);
    // The layer hands back the same object and not a copy, so a change made through either value
    // reaches the one effect.
    EXPECT_EQ(got.result.pObj, glow.pObj);

    // Enabling writes a request flag, and the flag in force changes only when the room's effects
    // are stepped. layer_fx_is_enabled reports the request, so it answers 0 at once while
    // m_effectEnabled is still true.
    EXPECT_TRUE(CallBuiltin("layer_enable_fx", {"lay_fx", 0}).errors.empty());
    EXPECT_FALSE(layer->m_effectToBeEnabled);
    EXPECT_TRUE(layer->m_effectEnabled) << "applied from the next step";
    EXPECT_EQ(CallBuiltin("layer_fx_is_enabled", {"lay_fx"}).Number(), 0);

    // Clearing has to undo both halves of layer_set_fx: the value held by the layer and the
    // layer's id in the room's list.
    EXPECT_TRUE(CallBuiltin("layer_clear_fx", {"lay_fx"}).errors.empty());
    EXPECT_EQ(RValue_Kind(layer->m_effect), KIND_UNDEFINED);
    EXPECT_EQ(std::count(room->m_effectLayers.begin(), room->m_effectLayers.end(), layer->m_id), 0);
    EXPECT_EQ(CallBuiltin("layer_get_fx", {"lay_fx"}).Number(), -1);
    PopContextStack(1);
}

TEST_F(EffectFunctions, TheTopicIsRegisteredOnlyForNewerGames)
{
    // The count -1 marks a built-in that takes a varying number of arguments. Order and counts are
    // compared along with the names.
    const RegisteredBuiltins expected = {
        {"fx_create", 1},           {"fx_get_name", 1},         {"fx_get_parameter_names", 1}, {"fx_get_parameter", 2},
        {"fx_get_parameters", 1},   {"fx_get_single_layer", 1}, {"fx_set_parameter", -1},      {"fx_set_parameters", 2},
        {"fx_set_single_layer", 2}, {"layer_set_fx", 2},        {"layer_get_fx", 1},           {"layer_clear_fx", 1},
        {"layer_enable_fx", 2},     {"layer_fx_is_enabled", 1}};
    EXPECT_EQ(RegisteredBuiltinList(), expected);
    g_GameMajorVersion = 1;
    // The registry must be emptied before the second registration, or the entries made in SetUp
    // would still be listed.
    Function_Free();
    InitEffectFunctions();
    EXPECT_TRUE(RegisteredBuiltinList().empty());
}
} // namespace

namespace {
// Time moves only when a test writes to now, and Sleep returns at once. Elapsed times can be
// compared exactly and the test never waits.
class SteppedClock : public RunClock {
public:
    int64_t Now() override { return now; }
    void Sleep(int64_t, bool) override {}
    int64_t now = 1000;
};

// Stored effect data with a float colour (four values), a number and a sprite name.
EffectParams* StoredGlow(bool singleLayerOnly)
{
    // Builds the data by hand in the form a layer holds: strings come from KKStrDup and value
    // buffers from MemoryManager::Alloc, and the raw pointer is passed to the caller without an
    // owner.
    auto* stored = new EffectParams();
    stored->type = KKStrDup("glow");
    stored->count = 3;
    stored->params = new EffectParam[3];
    const float colour[] = {0.25f, 0.5f, 0.75f, 1.0f};
    stored->params[0].name = KKStrDup("g_vColour");
    stored->params[0].kind = EFFECT_PARAM_FLOAT;
    stored->params[0].count = 4;
    // The buffer holds count values packed together, here 4 floats of 4 bytes, and has no length
    // of its own. Count and kind must match what is copied in.
    stored->params[0].values = MemoryManager::Alloc(sizeof(colour), __FILE__, __LINE__, true);
    std::memcpy(stored->params[0].values, colour, sizeof(colour));
    const float steps = 6;
    stored->params[1].name = KKStrDup("g_iSteps");
    // The effect declares g_iSteps as an int, but it is stored as a float on purpose: the test
    // checks that the stored kind decides the resulting value kind.
    stored->params[1].kind = EFFECT_PARAM_FLOAT;
    stored->params[1].count = 1;
    stored->params[1].values = MemoryManager::Alloc(sizeof(steps), __FILE__, __LINE__, true);
    std::memcpy(stored->params[1].values, &steps, sizeof(steps));
    stored->params[2].name = KKStrDup("g_sNoise");
    stored->params[2].kind = EFFECT_PARAM_TEXT;
    stored->params[2].count = 1;
    // For a text parameter the buffer holds pointers to strings and not characters, so one name
    // needs the size of one pointer.
    stored->params[2].values = MemoryManager::Alloc(sizeof(char*), __FILE__, __LINE__, true);
    static_cast<char**>(stored->params[2].values)[0] = KKStrDup("spr_nowhere");
    stored->singleLayerOnly = singleLayerOnly;
    return stored;
}
} // namespace

TEST_F(EffectFunctions, StoredEffectDataMakesTheLayersEffect)
{
    // The data must be on the layer before FX_SetupLayerEffect runs, because that call reads it to
    // create the effect and to enter the layer in the room's list.
    layer->m_pEffectInfo = StoredGlow(true);
    FX_SetupLayerEffect(room, layer);
    ASSERT_TRUE(FX_IsEffectStruct(&layer->m_effect));
    auto* effect = static_cast<EffectInstance*>(layer->m_effect.pObj);
    EXPECT_EQ(Numbers(FX_GetParameter(effect, "g_vColour")), (std::vector<double>{0.25, 0.5, 0.75, 1}));
    const RValue* steps = FX_GetParameter(effect, "g_iSteps");
    ASSERT_EQ(RValue_Kind(*steps), KIND_NUMBER) << "stored as a float, set as a float";
    EXPECT_EQ(steps->val, 6);
    EXPECT_EQ(FX_GetParameter(effect, "g_sNoise")->v32, -1);
    EXPECT_EQ(FX_GetHostMember(effect, "zvAffectsSingleLayerOnly")->v32, 1);
    EXPECT_EQ(std::count(room->m_effectLayers.begin(), room->m_effectLayers.end(), layer->m_id), 1);

    // No effect data is put on this layer, so its name is what setup has to go by. The name leads
    // to a shader that does not exist, so the layer gets no effect and no entry in the room's
    // list.
    CLayer* named = CLayerManager::AddLayer(room, 200, "filter_plain");
    ASSERT_NE(named, nullptr);
    FX_SetupLayerEffect(room, named);
    EXPECT_EQ(RValue_Kind(named->m_effect), KIND_UNDEFINED) << "_filter_plain_shader does not exist";
    EXPECT_EQ(room->m_effectLayers.size(), 1u);
}

TEST_F(EffectFunctions, AFilterSharedByTwoLayersStepsOncePerFrame)
{
    SteppedClock clock;
    // Run_SetClock returns the clock it replaces. The new one is a local variable, so the saved
    // clock has to be put back before the test ends.
    RunClock* saved = Run_SetClock(&clock);
    RValue glow = NewGlow();
    auto* effect = static_cast<EffectInstance*>(glow.pObj);
    auto* host = static_cast<FilterHost*>(effect->m_pHost);
    CLayer* second = CLayerManager::AddLayer(room, 200, "lay_second");
    const BuiltinArg fx(glow);
    CallBuiltin("layer_set_fx", {"lay_fx", fx});
    CallBuiltin("layer_set_fx", {"lay_second", fx});
    ASSERT_EQ(room->m_effectLayers.size(), 2u);

    // The first step records the clock as the start time, so the elapsed time is still 0 although
    // now is already 1000.
    FX_StepLayerEffects(room);
    EXPECT_EQ(host->m_stepStartTime, 1000) << "one step starts the clock";
    EXPECT_EQ(host->m_elapsedTime, 0);
    const int32_t frame = effect->m_lastStepFrame;
    // Elapsed time is measured from the recorded start: 251000 - 1000 = 250000.
    clock.now = 251000;
    FX_StepLayerEffects(room);
    EXPECT_EQ(host->m_elapsedTime, 250000) << "the second layer did not step it again in the first frame";
    // Two layers share the effect, yet its frame mark rises by just one, because the mark shows
    // the second layer that this frame has been handled.
    EXPECT_EQ(effect->m_lastStepFrame, frame + 1);

    // Each layer is taken out in a different way, one by a disable request and the other by being
    // invisible. If either still stepped the filter, the elapsed time would become 500000 - 1000 =
    // 499000.
    CallBuiltin("layer_enable_fx", {"lay_fx", 0});
    second->m_visible = false;
    clock.now = 500000;
    EXPECT_TRUE(layer->m_effectEnabled);
    FX_StepLayerEffects(room);
    EXPECT_FALSE(layer->m_effectEnabled) << "the requested flag applies from this step";
    EXPECT_EQ(host->m_elapsedTime, 250000) << "neither a disabled nor an invisible layer steps";

    // An arbitrary non-default value, so the reset to -1 by "room_end" can be seen. The method
    // reaches the host even though one layer is disabled and the other invisible, unlike the step
    // above.
    host->m_tempSurface = 12345;
    FX_CallLayerEffectMethods(room, "room_end", false);
    EXPECT_EQ(host->m_tempSurface, -1);
    Run_SetClock(saved);
    PopContextStack(1);
}
