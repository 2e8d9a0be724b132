// The font built-ins of the resource family on a missing font and a missing sprite: the defaults of
// the queries, the refusals with their errors, and the anti-aliasing switch, on until turned off.
#include "support/BuiltinHarness.h"
#include "support/ExpectedResult.h"

#include "Files/Code/Code_Function.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Resource.h"

#include <gtest/gtest.h>

namespace {
// Calls the font built-ins by name through the harness with no font loaded, so indices such as 7
// and -1 and sprite 99 are missing ones. Each test starts from an emptied function table holding
// just the font topic, and each table of cases gives a call, its arguments and the expected
// answer, with the error text where one is raised. The anti-aliasing switch is a global that
// outlives a test, which is why the teardown sets it again.
class FontResourceFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitFontResourceFunctions();
    }
    void TearDown() override
    {
        // Without this, a test that stopped with the switch off would make the next one start at
        // 0.
        g_FontAddAntialias = true;
        Function_Free();
    }
};
} // namespace

TEST_F(FontResourceFunctions, AMissingFontAnswersTheDefaultsAndIsRefused)
{
    // The two defaults differ on purpose: size and flags answer 0, but first and last answer -1,
    // since 0 could pass for a character code.
    RunBuiltinCases({
        {"font_exists", {7}, Num(0)},
        {"font_get_name", {7}, Str("<undefined>")},
        {"font_get_fontname", {7}, Str("")},
        {"font_get_size", {7}, Num(0)},
        {"font_get_bold", {-1}, Num(0)},
        {"font_get_italic", {7}, Num(0)},
        {"font_get_first", {7}, Num(-1)},
        {"font_get_last", {-1}, Num(-1)},
        {"font_delete", {7}, Num(0, "Trying to delete non-existing font.")},
        {"font_add_sprite", {99, 65, 1, 2}, Num(-1, "Trying to create font from non-existing sprite.")},
        {"font_add_sprite_ext", {99, "abc", 1, 2}, Num(-1, "Trying to create font from non-existing sprite.")},
        {"font_set_cache_size", {0, 10}, Num(0)},
    });
}

TEST_F(FontResourceFunctions, ReplacingFromAMissingSpriteAnswersZeroAfterBothErrors)
{
    for (const char* name : {"font_replace_sprite", "font_replace_sprite_ext"}) {
        SCOPED_TRACE(name);
        const BuiltinCall call = CallBuiltin(name, {7, 99, 65, 1, 2});
        EXPECT_EQ(call.Number(), 0.0);
        // The whole list is compared, so order and number count: the missing font 7 does not end
        // the call before sprite 99 is looked up too.
        EXPECT_EQ(call.errors, (std::vector<std::string>{"Trying to replace non-existing font.",
                                                         "Trying to replace font from non-existing sprite."}));
    }
}

TEST_F(FontResourceFunctions, AntiAliasingIsOnUntilTurnedOff)
{
    RunBuiltinCases({
        {"font_add_get_enable_aa", {}, Num(1)},
        {"font_add_enable_aa", {0}, Undef()},
        {"font_add_get_enable_aa", {}, Num(0)},
        {"font_add_enable_aa", {1}, Undef()},
        {"font_add_get_enable_aa", {}, Num(1)},
    });
}
