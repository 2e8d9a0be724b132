// The Windows store built-ins (live tiles, secondary tiles, the app bar, sharing, the settings
// charm, search, the touch-screen query): this platform has none of those services, so every name
// answers 0 and says so on the debug console, and games that call them still load and run.

#include "Files/Function/Function_LiveTile.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

namespace {
// Each row pairs a name with the argument count it is registered with. InitWin8Functions registers
// the rows in the order given here, and LiveTile_Windows8Names hands out the same table, so a row
// added here reaches both without further edits.
constexpr PlatformStub kWindows8Names[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

// The counts are kept apart from the Windows 8 ones because matching names can differ:
// win8_appbar_add_element is registered with 6 arguments, uwp_appbar_add_element with 7. The
// sharing, search and settings charm groups have no rows here.
constexpr PlatformStub kUwpNames[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};

// Only the result is named; the instances, the count and the arguments are ignored, so one body
// serves rows registered with anything from 0 to 8 arguments.
void F_Windows8Unsupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // There is no once-only flag, so a game that calls one of these names every step writes this
    // line every step.
    DebugConsole.Output("Windows8 functionality not supported\n");
    // The answer is a plain number, so a query such as win8_device_touchscreen_available reads as
    // false.
    RValue_SetNumber(result, 0.0);
}

// Differs from the Windows 8 handler only in its message, which tells the two families apart on
// the console.
void F_UwpUnsupported(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    DebugConsole.Output("Windows UWP functionality not supported\n");
    RValue_SetNumber(result, 0.0);
}
} // namespace

void InitWin8Functions()
{
    // The Windows 8 rows go in first, then the UWP rows; swapping the loops would change the
    // registration order.
    for (const PlatformStub& entry : kWindows8Names)
        Function_Add(entry.name, F_Windows8Unsupported, entry.argumentCount);
    for (const PlatformStub& entry : kUwpNames)
        Function_Add(entry.name, F_UwpUnsupported, entry.argumentCount);
}

std::span<const PlatformStub> LiveTile_Windows8Names()
{
    // The span views the static table without copying it, so it stays valid for the whole run.
    return kWindows8Names;
}

std::span<const PlatformStub> LiveTile_UwpNames()
{
    return kUwpNames;
}
