// Effect descriptions read from the "FEDS" chunk: kinds and their shader or script names,
// parameters with their defaults, limits and sampler options, malformed texts and elements, and the
// descriptions made up from a name.

#include "Files/Runner/Runner_Chunks.h"
#include "Files/Shader/EffectsManager_Info.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Shader.h"

#include <gtest/gtest.h>

namespace {

// Writes the descriptions into a game file, loads it and returns the console lines. The bytes go
// into the caller's vector, so they stay alive while the caller examines the descriptions. The
// load is expected to succeed even when single descriptions are malformed.
std::vector<std::string> LoadEffects(const std::vector<EffectEntry>& effects, std::vector<uint8_t>& file)
{
    GameFileBuilder b;
    WriteEffects(b, effects);
    file = b.Finish().bytes;
    return ConsoleOf([&] { EXPECT_TRUE(ProcessGameChunks(file.data(), static_cast<uint32_t>(file.size()))); });
}

TEST(EffectInfo, DescriptionsLoadWithTheirParameters)
{
    std::vector<uint8_t> file;
    // The first string of each entry is the key used for lookup, and it may differ from the "name"
    // in the text: "rain" is described as "effect_rain".
    const std::vector<std::string> lines = LoadEffects(
        {{"blur", R"({"name": "blur", "displayname": "Blur", "type": "filter", "parameters": [
             {"name": "g_vColour", "type": "float", "elements": 4, "defaults": [1, 0, 0, 1]},
             {"name": "g_aRows", "type": "float", "elements": 4, "arraysize": 2, "defaults": [1, 2, 3, 4, 5, 6]},
             {"name": "g_fAmount", "type": "float", "elements": 1, "default": 0.5, "min": 0, "max": 2},
             {"name": "g_vPair", "type": "float", "elements": 2, "default": 0.5},
             {"name": "g_iSteps", "type": "int", "elements": 1, "default": 3.7},
             {"name": "g_bOn", "type": "bool", "elements": 1, "default": true, "min": [1], "max": 1},
             {"name": "g_sNoise", "type": "sampler", "elements": 1, "default": "spr_noise",
              "options": "filter|repeat"},
             {"name": "g_fOptions", "type": "float", "elements": 1, "options": "filter|repeat"},
             {"name": "g_xOdd", "type": "double", "elements": 1, "default": 1}]})"},
         {"rain",
          R"({"name": "effect_rain", "type": "effect", "parameters": [3, {"name": "a", "type": "float", "elements": 1}]})"},
         {"broken", R"({"name": "broken", "type": )"}},
        file);
    const EffectInfo* blur = FX_GetEffectInfo("blur");
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->kind, EFFECT_KIND_FILTER);
    // A filter's shader name is the described name with "_shader" added, while an effect uses its
    // name unchanged, as "effect_rain" shows below.
    EXPECT_EQ(blur->shaderOrScriptName, "blur_shader");
    EXPECT_EQ(blur->displayName, "Blur");
    // All nine parameters are kept, including the last one, whose type is not recognised, so the
    // indices below follow the order of the text.
    ASSERT_EQ(blur->parameters.size(), 9u);
    const auto& p = blur->parameters;
    EXPECT_EQ(p[0].defaults->numbers, (std::vector<double>{1, 0, 0, 1}));
    // Four elements times an array size of two need eight numbers. Six are given, and the last two
    // are filled with zero.
    EXPECT_EQ(p[1].defaults->numbers, (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0})) << "two arrays of four values";
    EXPECT_EQ(p[2].defaults->numbers, (std::vector<double>{0.5}));
    EXPECT_EQ(p[2].minimum->numbers, (std::vector<double>{0}));
    EXPECT_EQ(p[2].maximum->numbers, (std::vector<double>{2}));
    EXPECT_FALSE(p[3].defaults.has_value()) << "a single default for two elements gives none";
    EXPECT_EQ(p[4].type, EFFECT_PARAMETER_INT);
    // The fraction is cut off: 3.7 becomes 3, where rounding would give 4.
    EXPECT_EQ(p[4].defaults->numbers, (std::vector<double>{3}));
    EXPECT_EQ(p[5].defaults->numbers, (std::vector<double>{1}));
    // The text asks for a minimum of 1, but on a bool it is ignored and the limit stays 0.
    EXPECT_EQ(p[5].minimum->numbers, (std::vector<double>{0})) << "limits are numbers of float and int parameters only";
    EXPECT_EQ(p[6].type, EFFECT_PARAMETER_SAMPLER);
    EXPECT_EQ(p[6].defaults->texts, (std::vector<std::string>{"spr_noise"}));
    EXPECT_TRUE(p[6].repeat);
    EXPECT_TRUE(p[6].filter);
    // This float carries the same "filter|repeat" text as the sampler before it, and neither flag
    // is set.
    EXPECT_FALSE(p[7].repeat || p[7].filter) << "options belong to samplers";
    // "double" is not a known type. The parameter stays in the list with no type instead of being
    // dropped or failing the description.
    EXPECT_EQ(p[8].type, EFFECT_PARAMETER_NONE);

    const EffectInfo* rain = FX_GetEffectInfo("rain");
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(rain->shaderOrScriptName, "effect_rain");
    // The list holds a bare number 3 and one object. The number is skipped with a message and the
    // object after it is still read, so one bad element does not cost the rest.
    ASSERT_EQ(rain->parameters.size(), 1u);
    EXPECT_EQ(rain->parameters[0].name, "a");
    size_t malformed = 0;
    // Each comparison adds 0 or 1, so this counts exact matches; the message has to use the
    // described name and appear just once.
    for (const std::string& line : lines)
        malformed += line == "Malformed parameter in filter/effect effect_rain";
    EXPECT_EQ(malformed, 1u);

    const EffectInfo* broken = FX_GetEffectInfo("broken");
    // A text that cannot be parsed still leaves an entry under its key, with no kind and no
    // parameters, so a lookup does not return null.
    ASSERT_NE(broken, nullptr) << "registered, empty";
    EXPECT_EQ(broken->kind, EFFECT_KIND_NONE);
    EXPECT_TRUE(broken->parameters.empty());
    EXPECT_TRUE(Mentions(lines, "JSON parse error"));
}

TEST(EffectInfo, NamesWithoutADescriptionMakeOne)
{
    // No chunk is loaded for these names. The kind comes from the prefix, and the shader or script
    // name follows the same rule as for loaded descriptions.
    const EffectInfo* wave = FX_FindEffectInfo("_filter_wave");
    EXPECT_EQ(wave->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(wave->shaderOrScriptName, "_filter_wave_shader");
    // Comparing pointers shows that the second lookup finds the first description and does not
    // make another.
    EXPECT_EQ(FX_FindEffectInfo("_filter_wave"), wave) << "registered once";
    const EffectInfo* rain = FX_FindEffectInfo("_effect_rain");
    EXPECT_EQ(rain->kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(rain->shaderOrScriptName, "_effect_rain");
    // The prefix is also recognised without its leading underscore.
    EXPECT_EQ(FX_FindEffectInfo("effect_snow")->kind, EFFECT_KIND_EFFECT);
}

TEST(EffectInfo, DamagedChunksAreRefused)
{
    GameFileBuilder b;
    b.BeginChunk("FEDS");
    b.U32(1);
    // Multiplied by four in 32 bits, this count wraps round to 0, so a size check done that way
    // would let it through.
    b.U32(0x40000000); // more entries than the chunk holds
    b.EndChunk();
    std::vector<uint8_t> file = b.Finish().bytes;
    const std::vector<std::string> lines =
        ConsoleOf([&] { EXPECT_FALSE(ProcessGameChunks(file.data(), static_cast<uint32_t>(file.size()))); });
    EXPECT_TRUE(Mentions(lines, "the effect count does not fit"));
}

} // namespace
