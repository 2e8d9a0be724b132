/*
 * Pins which built-ins the Misc family and the room and game-control group register, with the
 * count beside each name and in the order they are registered. MiscList rebuilds the expected
 * sequence from two flags; the first test sets the matching globals, runs InitMiscFunctions and
 * compares the whole sequence. Another test compares function pointers to show which names lead to
 * the same code. Registration writes to a process-wide table, so a test sets its globals first,
 * then registers, then reads the table.
 */
#include "support/BuiltinHarness.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_Misc.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Zorvane_CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using Names = RegisteredBuiltins;

// Reads the table back in the same type as the expected lists, so one comparison covers names,
// counts, order and length together.
Names Registered()
{
    return RegisteredBuiltinList();
}

// The Misc family's list, with the runs that depend on the Steam flag and on a newer game.
Names MiscList(bool steam, bool newer)
{
    // Position matters throughout: the pieces are appended in registration order, so a built-in
    // added to the family has to be added here at the same place, not simply at the end.
    Names list = {{"event_inherited", 0},
                  {"event_perform", 2},
                  {"event_perform_async", 2},
                  {"event_user", 1},
                  {"event_perform_object", 3}};
    // The external_ names are expected only without the Steam flag. They sit between
    // event_perform_object and window_handle, so this insertion has to come before the next run is
    // appended.
    if (!steam)
        list.insert(list.end(), {{"external_define", -1}, {"external_call", -1}, {"external_free", 1}});
    list.insert(list.end(), {{"window_handle", 0},
                             {"window_device", 0},
                             {"show_debug_message", 1},
                             {"show_debug_overlay", 1},
                             {"debug_event", -1},
                             {"debug_get_callstack", 0}});
    // First of two runs tied to the newer flag. They cannot be merged, because the unconditional
    // alarm_ and variable_ names lie between them.
    if (newer)
        list.insert(list.end(), {{"gif_add_surface", 3}, {"gif_save", 2}, {"gif_save_buffer", 1}, {"gif_open", -1}});
    list.insert(list.end(), {{"alarm_set", 2},
                             {"alarm_get", 1},
                             {"variable_global_exists", 1},
                             {"variable_global_get", 1},
                             {"variable_global_set", 2},
                             {"variable_instance_exists", 2},
                             {"variable_instance_get", 2},
                             {"variable_instance_set", 3},
                             {"variable_instance_get_names", 1},
                             {"variable_instance_names_count", 1},
                             {"variable_struct_exists", 2},
                             {"variable_struct_get", 2},
                             {"variable_struct_set", 3},
                             {"variable_struct_set_pre", 3},
                             {"variable_struct_set_post", 3},
                             {"variable_struct_get_names", 1},
                             {"variable_struct_names_count", 1},
                             {"variable_struct_remove", 2}});
    // Second run under the newer flag, between variable_struct_remove and clipboard_has_text.
    if (newer)
        list.insert(list.end(), {{"gc_collect", 0},
                                 {"gc_enable", 1},
                                 {"gc_is_enabled", 0},
                                 {"gc_get_stats", 0},
                                 {"gc_target_frame_time", 1},
                                 {"gc_get_target_frame_time", 1}});
    list.insert(list.end(), {{"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0}});
    // Date names stand in registration order without a count; the loop body works the count out
    // from the spelling.
    for (const char* name : {"date_current_datetime",
                             "date_create_datetime",
                             "date_valid_datetime",
                             "date_inc_year",
                             "date_inc_month",
                             "date_inc_week",
                             "date_inc_day",
                             "date_inc_hour",
                             "date_inc_minute",
                             "date_inc_second",
                             "date_get_year",
                             "date_get_month",
                             "date_get_week",
                             "date_get_day",
                             "date_get_hour",
                             "date_get_minute",
                             "date_get_second",
                             "date_get_weekday",
                             "date_get_day_of_year",
                             "date_get_hour_of_year",
                             "date_get_minute_of_year",
                             "date_get_second_of_year",
                             "date_year_span",
                             "date_month_span",
                             "date_week_span",
                             "date_day_span",
                             "date_hour_span",
                             "date_minute_span",
                             "date_second_span",
                             "date_compare_datetime",
                             "date_compare_date",
                             "date_compare_time",
                             "date_date_of",
                             "date_time_of",
                             "date_datetime_string",
                             "date_date_string",
                             "date_time_string",
                             "date_days_in_month",
                             "date_days_in_year",
                             "date_leap_year",
                             "date_is_today",
                             "date_set_timezone",
                             "date_get_timezone"}) {
        // A std::string makes == compare characters; on the plain pointers it would compare
        // addresses.
        const std::string text = name;
        const bool none = text == "date_current_datetime" || text == "date_get_timezone";
        // These two take a whole date and time: year, month, day, hour, minute and second make
        // six.
        const bool six = text == "date_create_datetime" || text == "date_valid_datetime";
        // The underscores on both sides matter: date_inc_month contains "_inc_" and gets 2, while
        // date_days_in_month contains only "_in_" and stays at 1.
        const bool two = text.find("_inc_") != std::string::npos || text.find("_span") != std::string::npos ||
                         text.find("_compare_") != std::string::npos;
        // No name in the loop meets more than one of the three conditions, so their order has no
        // effect here. A name that meets none gets 1, as date_get_year does; a new date name with
        // another count needs a condition of its own.
        list.emplace_back(text, none ? 0 : six ? 6 : two ? 2 : 1);
    }
    list.insert(list.end(), {{"game_set_speed", 2},
                             {"game_get_speed", 2},
                             {"extension_exists", 1},
                             {"extension_get_options", 1},
                             {"extension_get_option_count", 1},
                             {"extension_get_option_names", 1},
                             {"extension_get_option_value", 2}});
    return list;
}

class MiscRegistration : public testing::Test {
protected:
    // Built-ins left over from another test would appear in the compared list, so the table starts
    // empty.
    void SetUp() override { Function_Free(); }
    // The two globals decide what gets registered, so they go back to false and 0 before another
    // test can register under this test's settings.
    void TearDown() override
    {
        Function_Free();
        g_SteamMode = false;
        g_GameMajorVersion = 0;
    }
};
} // namespace

TEST_F(MiscRegistration, TheFamilyRegistersItsListInOrderUnderItsConditions)
{
    struct Case {
        bool steam;
        int32_t major;
    };
    // Crosses both flags, with major versions 2 and 1 on either side of the limit used in the
    // comparison below.
    const Case cases[] = {{false, 2}, {true, 2}, {false, 1}, {true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "steam " << c.steam << ", major " << c.major);
        // Each round needs an empty table of its own; SetUp clears it only once, before the first
        // round.
        Function_Free();
        // Both globals have to be set before InitMiscFunctions, since the conditions are applied
        // while it registers.
        g_SteamMode = c.steam;
        g_GameMajorVersion = c.major;
        InitMiscFunctions();
        // The major version becomes the newer flag here: 2 gives true and adds the gif_ and gc_
        // runs, 1 gives false and leaves both out.
        EXPECT_EQ(Registered(), MiscList(c.steam, c.major >= 2));
    }
}

TEST_F(MiscRegistration, InstanceAndStructNamesShareOneFunction)
{
    g_GameMajorVersion = 2;
    InitMiscFunctions();
    // Each suffix is put behind both prefixes: "get_names" gives variable_instance_get_names and
    // variable_struct_get_names.
    for (const char* operation : {"exists", "get", "set", "get_names", "names_count"}) {
        SCOPED_TRACE(operation);
        const std::string instanceName = std::string("variable_instance_") + operation;
        const std::string structName = std::string("variable_struct_") + operation;
        // Without this check two names that were both missing would compare equal as null pointers
        // and the test would pass.
        ASSERT_NE(RegisteredFunction(instanceName.c_str()), nullptr);
        EXPECT_EQ(RegisteredFunction(instanceName.c_str()), RegisteredFunction(structName.c_str()));
    }
    // The _pre and _post setters cannot be aliases like the pairs above, because they answer
    // different values: the new one and the old one.
    EXPECT_NE(RegisteredFunction("variable_struct_set"), RegisteredFunction("variable_struct_set_pre"));
    EXPECT_NE(RegisteredFunction("variable_struct_set_pre"), RegisteredFunction("variable_struct_set_post"));
}

TEST_F(MiscRegistration, TheGameFamilysRoomAndGameControlRunKeepsItsOrder)
{
    // Only this group is registered after the clearing in SetUp, so the table has to begin with
    // room_goto and end with scheduler_resolution_get.
    InitGameRoomFunctions();
    const Names expected = {{"room_goto", 1},
                            {"room_goto_previous", 0},
                            {"room_goto_next", 0},
                            {"room_previous", 1},
                            {"room_next", 1},
                            {"room_restart", 0},
                            {"game_end", -1},
                            {"game_restart", 0},
                            {"game_load", 1},
                            {"game_save", 1},
                            {"game_save_buffer", 1},
                            {"game_load_buffer", 1},
                            {"transition_define", 2},
                            {"transition_exists", 1},
                            {"sleep", 1},
                            {"scheduler_resolution_set", 1},
                            {"scheduler_resolution_get", 0}};
    EXPECT_EQ(Registered(), expected);
}
