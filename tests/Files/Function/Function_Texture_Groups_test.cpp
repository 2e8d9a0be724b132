// The texture group built-ins without any group or page loaded: prefetch and flush answer -1
// whatever they are given, readiness answers 0, the group lists answer an empty array for an
// unknown name without a word, and a list called with anything but one name raises its error.
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class TextureGroupFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitTextureFunctions();
    }
    void TearDown() override { Function_Free(); }
};
} // namespace

TEST_F(TextureGroupFunctions, PrefetchAndFlushAnswerMinusOneAndReadinessZeroForWhatIsNotThere)
{
    const struct {
        const char* name;
        BuiltinArg texture;
        double expected;
        std::vector<std::string> console;
    } cases[] = {
        {"texture_prefetch", 999, -1, {}},
        {"texture_prefetch", "nope", -1, {"texture_prefetch(): Texture group nope not found"}},
        {"texture_flush", 999, -1, {}},
        {"texture_flush", "nope", -1, {"texture_flush(): Texture group nope not found"}},
        {"texture_is_ready", 999, 0, {}},
        {"texture_is_ready", "nope", 0, {"texture_is_ready(): Texture group nope not found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, {c.texture});
        EXPECT_EQ(call.Number(), c.expected);
        EXPECT_EQ(call.console, c.console);
        EXPECT_TRUE(call.errors.empty());
    }
}

TEST_F(TextureGroupFunctions, ListsOfAnUnknownGroupAreEmptyAndNeedExactlyTheName)
{
    for (const char* name : {"texturegroup_get_textures", "texturegroup_get_sprites", "texturegroup_get_fonts",
                             "texturegroup_get_tilesets"}) {
        SCOPED_TRACE(name);
        const BuiltinCall unknown = CallBuiltin(name, {"nope"});
        ASSERT_EQ(unknown.Kind(), uint32_t(KIND_ARRAY));
        EXPECT_EQ(unknown.result.pArray->GetLength(), 0);
        EXPECT_TRUE(unknown.console.empty());
        EXPECT_TRUE(unknown.errors.empty());

        const std::vector<std::string> needsName{std::string(name) + "() - needs the name of the texture group"};
        EXPECT_EQ(CallBuiltinWithCount(name, 0, {}).errors, needsName);
        EXPECT_EQ(CallBuiltinWithCount(name, 2, {"Default", "Default"}).errors, needsName);
    }
}
