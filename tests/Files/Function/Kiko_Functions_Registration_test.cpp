// The maker-prefixed family's init: the deprecated purchase names first, every working function of
// the family once with its count (old and new names of one function alike), the input recorder's
// and the video player's names among them, and the language runtime's internal functions at the end.
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Kiko_Functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(KikoFamilyRegistration, EveryWorkingFunctionIsRegisteredOnceWithItsCount)
{
    Function_Free();
    InitKikoFunctions();
    const RegisteredBuiltins registered = RegisteredBuiltinList();
    Function_Free();

    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered.front(), (std::pair<std::string, int32_t>{"iap_activate", 1}));
    // The family's own input recorder and virtual keys, and the system family's rows of the
    // queries, device input, window, addresses, analytics and cloud saves.
    const RegisteredBuiltins own = {
        {"tlx_record_input_playback", 1}, {"tlx_save_input_playback", 1}, {"tlx_input_playback", 1},
        {"virtual_key_add", 5},           {"Kiko_AddVirtualKey", 5},      {"virtual_key_delete", 1},
        {"Kiko_DeleteVirtualKey", 1},     {"virtual_key_show", 1},        {"Kiko_ShowVirtualKey", 1},
        {"virtual_key_hide", 1},          {"Kiko_HideVirtualKey", 1},
        {"video_open", 1},                {"video_close", 0},             {"video_draw", 0},
        {"video_set_volume", 1},          {"video_get_volume", 0},        {"video_pause", 0},
        {"video_resume", 0},              {"video_enable_loop", 1},       {"video_is_looping", 0},
        {"video_seek_to", 1},             {"video_get_duration", 0},      {"video_get_position", 0},
        {"video_get_status", 0},          {"video_get_format", 0},
    };
    RegisteredBuiltins working =
        BuiltinsStartingWith(OSFamilyBuiltins(), {"os_", "Kiko_", "display_", "get_timer", "device_", "window_", "url_",
                                                  "shop_", "analytics_", "zvl_", "cloud_"});
    working.insert(working.end(), own.begin(), own.end());
    for (const auto& entry : working) {
        SCOPED_TRACE(entry.first);
        EXPECT_EQ(std::count(registered.begin(), registered.end(), entry), 1);
    }
    const auto internal =
        std::find_if(registered.begin(), registered.end(), [](const auto& r) { return r.first.rfind("@@", 0) == 0; });
    ASSERT_NE(internal, registered.end());
    for (const auto& entry : working)
        EXPECT_LT(std::find(registered.begin(), registered.end(), entry), internal) << entry.first;
}
