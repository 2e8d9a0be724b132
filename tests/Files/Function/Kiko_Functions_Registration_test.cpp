// The maker-prefixed family's init: the deprecated purchase names first, every working function of
// the family once with its count (old and new names of one function alike), the input recorder's
// names among them, and the language runtime's internal functions at the end.
#include "support/BuiltinHarness.h"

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
    const RegisteredBuiltins working = {
        {"os_get_info", 0},
        {"os_get_config", 0},
        {"Kiko_GetConfig", 0},
        {"os_get_language", 0},
        {"os_get_region", 0},
        {"os_is_network_connected", 0},
        {"os_is_paused", 0},
        {"os_powersave_enable", 1},
        {"os_lock_orientation", 1},
        {"os_set_orientation_lock", 2},
        {"display_get_dpi_x", 0},
        {"display_get_dpi_y", 0},
        {"Kiko_GetCPUDetails", 0},
        {"Kiko_GetDevice", 0},
        {"get_timer", 0},
        {"Kiko_GetTimer", 0},
        {"device_get_tilt_x", 0},
        {"device_get_tilt_y", 0},
        {"device_get_tilt_z", 0},
        {"Kiko_GetTiltX", 0},
        {"Kiko_GetTiltY", 0},
        {"Kiko_GetTiltZ", 0},
        {"device_is_keypad_open", 0},
        {"Kiko_IsKeypadOpen", 0},
        {"device_mouse_raw_x", 1},
        {"Kiko_MouseXRaw", 1},
        {"device_mouse_raw_y", 1},
        {"Kiko_MouseYRaw", 1},
        {"device_mouse_x", 1},
        {"Kiko_MouseX", 1},
        {"device_mouse_y", 1},
        {"Kiko_MouseY", 1},
        {"device_mouse_check_button", 2},
        {"Kiko_MouseCheckButton", 2},
        {"device_mouse_check_button_pressed", 2},
        {"Kiko_MouseCheckButtonPressed", 2},
        {"device_mouse_check_button_released", 2},
        {"Kiko_MouseCheckButtonReleased", 2},
        {"window_has_focus", 0},
        {"url_get_domain", 1},
        {"shop_leave_rating", 4},
        {"analytics_event", 1},
        {"analytics_event_ext", -1},
        {"zvl_release_mode", 1},
        {"url_open", 1},
        {"Kiko_OpenURL", 1},
        {"url_open_ext", 2},
        {"Kiko_OpenURL_ext", 2},
        {"url_open_full", 3},
        {"Kiko_OpenURL_full", 3},
        {"cloud_file_save", 2},
        {"cloud_string_save", 2},
        {"cloud_synchronise", 0},
        {"tlx_record_input_playback", 1},
        {"tlx_save_input_playback", 1},
        {"tlx_input_playback", 1},
        {"virtual_key_add", 5},
        {"Kiko_AddVirtualKey", 5},
        {"virtual_key_delete", 1},
        {"Kiko_DeleteVirtualKey", 1},
        {"virtual_key_show", 1},
        {"Kiko_ShowVirtualKey", 1},
        {"virtual_key_hide", 1},
        {"Kiko_HideVirtualKey", 1},
    };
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
