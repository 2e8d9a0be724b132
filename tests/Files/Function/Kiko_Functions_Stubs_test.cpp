// The stubs of other platforms' names and the deprecated in-app-purchase names: fixed answers
// whatever the arguments, the exact names (one with a space in it) and the repeated registration;
// the Windows store names with their notices.
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_LiveTile.h"
#include "Files/Function/Kiko_Functions_Stubs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Both registration calls run on an emptied function table, so the totals counted below come from
// these two calls alone, and TearDown leaves nothing behind for other tests.
class PlatformStubs : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitIAPFunctions();
        InitPlatformStubFunctions();
    }
    void TearDown() override { Function_Free(); }
};
} // namespace

TEST_F(PlatformStubs, EveryStubAnswersItsFixedNumberWhateverItIsGiven)
{
    const struct {
        const char* name;
        std::vector<BuiltinArg> args;
        double expected;
    } cases[] = {
        {"switch_get_operation_mode", {}, -1},
        {"xboxone_stats_get_leaderboard", {1, "a", 2, 3, 4, 5}, -1},
        {"switch_controller_support_set_all", {1, 2, 3, 4, 5, 6, 7, 8}, -1},
        {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", {1, 2}, -1},
        {"xboxlive_fire_event", {"x", "y", "z"}, -1},
        {"achievement_login", {}, 0},
        {"clickable_add_ext", {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"winphone_tile_cycle_images", {"a"}, 0},
        {"extension_stubfunc_real", {}, 0},
        {"code_is_compiled", {}, 0},
        {"os_check_permission", {"camera"}, 0},
        {"os_request_permission", {"camera"}, 0},
        {"Kiko_GetPlatform", {}, 0},
        {"Kiko_GetSessionKey", {}, 0},
    };
    // Every case must answer with a number. -1 and 0 are both in use, so a stub moved from one
    // group to the other would show up here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        // An assertion rather than an expectation: a name that was not found has no result worth
        // comparing, and the loop stops at that case.
        ASSERT_TRUE(call.called);
        EXPECT_EQ(call.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_EQ(call.Number(), c.expected);
    }
    // Only the kind of this answer is pinned, not its text.
    const BuiltinCall text = CallBuiltin("extension_stubfunc_string");
    EXPECT_EQ(text.Kind(), uint32_t(KIND_STRING));
}

TEST_F(PlatformStubs, NamesAreRegisteredExactlyAndOneOfThemTwice)
{
    const RegisteredBuiltins registered = RegisteredBuiltinList();
    // Whole names are compared, so a name with a space and the same name with an underscore are
    // counted apart.
    const auto count = [&](const std::string& name) {
        return std::count_if(registered.begin(), registered.end(), [&](const auto& r) { return r.first == name; });
    };
    EXPECT_EQ(count("switch_controller_get_default joycon_assignment"), 1);
    EXPECT_EQ(count("switch_controller_get_default_joycon_assignment"), 0);
    // Registering a name again adds a second entry instead of replacing the first, and both count
    // towards the total of 8 + 6 + 383 + 51 = 448.
    EXPECT_EQ(count("psn_account_id_for_pad"), 2);
    // 8 deprecated names, 6 fixed answers, 383 registrations answering -1 and 51 answering 0.
    EXPECT_EQ(registered.size(), 8u + 6u + 383u + 51u);
}

TEST_F(PlatformStubs, DeprecatedPurchaseNamesSayWhereToReadAndAnswerNothing)
{
    const BuiltinCall call = CallBuiltin("iap_status");
    EXPECT_EQ(call.Kind(), uint32_t(KIND_UNDEFINED));
    // Asserted because the next line reads element 0.
    ASSERT_EQ(call.console.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix and leaves whatever follows it open.
    EXPECT_EQ(call.console[0].rfind("IAP routine has been deprecated. Please see Helpdesk for more details. ", 0), 0u);
    EXPECT_EQ(CallBuiltin("iap_acquire", {"product", 2}).console.size(), 1u);
}

// Uses no fixture, so it empties the table itself before and after. The list keeps the order of
// registration: the win8 names come first and the uwp names last, 54 in all.
TEST(WindowsStoreStubs, EveryNameAnswersZeroWithItsNoticeEachCall)
{
    Function_Free();
    InitWin8Functions();
    const RegisteredBuiltins registered = RegisteredBuiltinList();
    ASSERT_EQ(registered.size(), 33u + 21u);
    EXPECT_EQ(registered.front(), (std::pair<std::string, int32_t>{"win8_livetile_tile_notification", 4}));
    EXPECT_EQ(registered.back(), (std::pair<std::string, int32_t>{"uwp_device_touchscreen_available", 0}));
    // The second round shows that the notice is not given just once: each call's own console holds
    // exactly that one line.
    for (int i = 0; i < 2; ++i) {
        const BuiltinCall win8 = CallBuiltin("win8_device_touchscreen_available");
        EXPECT_EQ(win8.Number(), 0.0);
        EXPECT_EQ(win8.console, std::vector<std::string>{"Windows8 functionality not supported"});
        const BuiltinCall uwp = CallBuiltin("uwp_appbar_add_element", {1, 2, 3, 4, 5, 6, 7});
        EXPECT_EQ(uwp.Number(), 0.0);
        EXPECT_EQ(uwp.console, std::vector<std::string>{"Windows UWP functionality not supported"});
    }
    Function_Free();
}
