/*
 * Checks the table that built-in variables are registered in: which rows it holds, in what order,
 * which can be written, and how lookup by name or id behaves at the edges. kNames and kWritable
 * are a second, hand-kept copy of its contents, compared with g_BuiltInVariables row by row, so a
 * change to the registered variables has to be made here too. VariableRegistry is the BuiltInTable
 * fixture under another name; its SetUp fills the table again for each test, which lets the later
 * tests add rows, fill the table up or empty it without disturbing the others.
 */
#include "Files/Function/Function_BuiltInVariables.h"
#include "VariableTestSupport.h"

#include "support/EnvOverride.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
// Every row in registration order; the position is the variable's id.
const char* const kNames[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid", "visible", "managed",
    "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index", "image_index",
    "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_xscale",
    "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed", "mask_index", "path_index",
    "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation", "path_endaction",
    "timeline_index", "timeline_position", "timeline_speed", "timeline_running", "timeline_loop", "async_load",
    "event_data", "iap_data",
    // 56: physics
    "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping", "phy_bullet",
    "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic",
    "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
    "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
    // 84
    "display_aa", "delta_time", "webgl_enabled", "layer", "in_sequence", "sequence_instance", "drawn_by_sequence",
    // 91: globals
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
    "infinity", "room", "room_first", "room_last", "transition_kind", "transition_steps", "score", "lives", "health",
    "game_id", "game_display_name", "game_project_name", "game_save_id", "working_directory", "temp_directory",
    "program_directory", "instance_count", "instance_id", "room_width", "room_height", "room_caption", "room_speed",
    "room_persistent", "background_color", "background_showcolor", "background_colour", "background_showcolour",
    "background_visible", "background_foreground", "background_index", "background_x", "background_y",
    "background_width", "background_height", "background_htiled", "background_vtiled", "background_xscale",
    "background_yscale", "background_hspeed", "background_vspeed", "background_blend", "background_alpha",
    "view_enabled", "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
    "view_xport", "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder", "view_hspeed",
    "view_vspeed", "view_object", "view_surface_id", "view_camera", "mouse_x", "mouse_y", "mouse_button",
    "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar", "keyboard_string", "cursor_sprite",
    "show_score", "show_lives", "show_health", "caption_score", "caption_lives", "caption_health", "fps", "fps_real",
    "current_time", "current_year", "current_month", "current_day", "current_weekday", "current_hour", "current_minute",
    "current_second", "event_type", "event_number", "event_object", "event_action", "error_occurred", "error_last",
    "application_surface", "font_texture_page_size",
    // 209: os_ and browser_, then rollback
    "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height", "rollback_current_frame",
    "rollback_confirmed_frame", "rollback_event_id", "rollback_event_param", "rollback_game_running",
    "rollback_api_server"};

// The rows that have a setter; every other row is read-only.
const std::set<std::string> kWritable = {"x",
                                         "y",
                                         "xprevious",
                                         "yprevious",
                                         "xstart",
                                         "ystart",
                                         "hspeed",
                                         "vspeed",
                                         "direction",
                                         "speed",
                                         "friction",
                                         "gravity",
                                         "gravity_direction",
                                         "alarm",
                                         "solid",
                                         "visible",
                                         "persistent",
                                         "depth",
                                         "sprite_index",
                                         "image_index",
                                         "image_single",
                                         "image_xscale",
                                         "image_yscale",
                                         "image_angle",
                                         "image_alpha",
                                         "image_blend",
                                         "image_speed",
                                         "mask_index",
                                         "path_position",
                                         "path_positionprevious",
                                         "path_speed",
                                         "path_scale",
                                         "path_orientation",
                                         "path_endaction",
                                         "timeline_index",
                                         "timeline_position",
                                         "timeline_speed",
                                         "timeline_running",
                                         "timeline_loop",
                                         "phy_rotation",
                                         "phy_position_x",
                                         "phy_position_y",
                                         "phy_angular_velocity",
                                         "phy_linear_velocity_x",
                                         "phy_linear_velocity_y",
                                         "phy_speed_x",
                                         "phy_speed_y",
                                         "phy_angular_damping",
                                         "phy_linear_damping",
                                         "phy_bullet",
                                         "phy_fixed_rotation",
                                         "phy_active",
                                         "layer",
                                         "drawn_by_sequence",
                                         "argument",
                                         "argument0",
                                         "argument1",
                                         "argument2",
                                         "argument3",
                                         "argument4",
                                         "argument5",
                                         "argument6",
                                         "argument7",
                                         "argument8",
                                         "argument9",
                                         "argument10",
                                         "argument11",
                                         "argument12",
                                         "argument13",
                                         "argument14",
                                         "argument15",
                                         "room",
                                         "transition_kind",
                                         "transition_steps",
                                         "score",
                                         "lives",
                                         "health",
                                         "room_width",
                                         "room_height",
                                         "room_caption",
                                         "room_speed",
                                         "room_persistent",
                                         "background_color",
                                         "background_showcolor",
                                         "background_colour",
                                         "background_showcolour",
                                         "background_visible",
                                         "background_foreground",
                                         "background_index",
                                         "background_x",
                                         "background_y",
                                         "background_htiled",
                                         "background_vtiled",
                                         "background_xscale",
                                         "background_yscale",
                                         "background_hspeed",
                                         "background_vspeed",
                                         "background_blend",
                                         "background_alpha",
                                         "view_enabled",
                                         "view_visible",
                                         "view_xview",
                                         "view_yview",
                                         "view_wview",
                                         "view_hview",
                                         "view_xport",
                                         "view_yport",
                                         "view_wport",
                                         "view_hport",
                                         "view_angle",
                                         "view_hborder",
                                         "view_vborder",
                                         "view_hspeed",
                                         "view_vspeed",
                                         "view_object",
                                         "view_surface_id",
                                         "view_camera",
                                         "mouse_button",
                                         "mouse_lastbutton",
                                         "keyboard_key",
                                         "keyboard_lastkey",
                                         "keyboard_lastchar",
                                         "keyboard_string",
                                         "cursor_sprite",
                                         "show_score",
                                         "show_lives",
                                         "show_health",
                                         "caption_score",
                                         "caption_lives",
                                         "caption_health",
                                         "error_occurred",
                                         "error_last",
                                         "font_texture_page_size"};

// Getter for rows that the tests add themselves. They check only lookup, count and flags, so it is
// not run and leaves the result alone.
bool NoValue(CInstance*, int32_t, RValue*)
{
    return true;
}
// Gives an added row a setter; what counts is that the pointer is not null.
bool TakeValue(CInstance*, int32_t, RValue*)
{
    return true;
}
} // namespace

using VariableRegistry = BuiltInTable;

// Compares the table with kNames in both directions, id to name and name to id. A variable
// inserted in the middle shifts the id of each row after it, and each of them then fails here.
TEST_F(VariableRegistry, HoldsEveryRowInItsOrder)
{
    constexpr int32_t kCount = static_cast<int32_t>(sizeof kNames / sizeof kNames[0]);
    // Guards the list itself at compile time: a dropped entry, or a missing comma that joins two
    // neighbouring strings into one, stops the build.
    static_assert(kCount == 221);
    // Fatal, because the loop below reads g_BuiltInVariables up to kCount and must not run past
    // the filled rows.
    ASSERT_EQ(g_BuiltInVariableCount, kCount);
    // Rows 0 to 90 belong to instances and rows from 91 on are globals, so registration order also
    // divides the two groups: a new instance variable has to come before argument_relative.
    EXPECT_EQ(g_InstanceBuiltInCount, 91);
    for (int32_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_STREQ(Variable_BuiltIn_GetName(i), kNames[i]);
        // This also proves that no name is registered twice: with a duplicate, one of the two
        // positions would get the other's id back.
        EXPECT_EQ(Variable_BuiltIn_Find(kNames[i]), i);
        // Read in VariableTestSupport.h calls the getter without testing it for null, so each row
        // needs one.
        EXPECT_NE(g_BuiltInVariables[i].getter, nullptr);
    }
    // The ids at the group borders are written as plain numbers, so they fail even if kNames and
    // the table were shifted in the same way. 90 is the last instance row, 91 the first global,
    // and 208 the last row before os_type.
    EXPECT_EQ(Variable_BuiltIn_Find("drawn_by_sequence"), 90);
    EXPECT_EQ(Variable_BuiltIn_Find("argument_relative"), 91);
    EXPECT_EQ(Variable_BuiltIn_Find("font_texture_page_size"), 208);
}

// A row can be written exactly when it has a setter, and canSet must agree with that. The expected
// answer comes from kWritable: a new variable with a setter needs an entry there as well as in
// kNames, a read-only one only in kNames. background_width, for example, is in kNames alone, so
// its setter must be null and its canSet false.
TEST_F(VariableRegistry, ReadOnlyRowsHaveNoSetter)
{
    for (int32_t i = 0; i < g_BuiltInVariableCount; ++i) {
        const BuiltInVariableEntry& row = g_BuiltInVariables[i];
        SCOPED_TRACE(row.name);
        const bool writable = kWritable.count(row.name) != 0;
        EXPECT_EQ(row.setter != nullptr, writable);
        EXPECT_EQ(row.canSet, writable);
    }
}

TEST_F(VariableRegistry, NamesAreCaseSensitiveAndIndicesBounded)
{
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    // The spelling must match exactly. The table holds NaN, so nan is not found, just as X does
    // not find x. A null name also counts as not found.
    EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("nan"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
    // One below the first id and one past the last, 221 for 221 rows, both give a placeholder text
    // and not a null pointer; 220 is still a real row.
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(221), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(220), "rollback_api_server");
}

TEST_F(VariableRegistry, SecondRowOfANameTakesTheName)
{
    // Adding a name that exists does not replace row 9. The new row goes to the end as id 221, the
    // count rises to 222 and lookup by name now gives the new row, while id 9 still answers to
    // speed.
    Variable_BuiltIn_Add("speed", NoValue, TakeValue);
    EXPECT_EQ(g_BuiltInVariableCount, 222);
    EXPECT_EQ(Variable_BuiltIn_Find("speed"), 221);
    EXPECT_STREQ(Variable_BuiltIn_GetName(9), "speed");
    // The flag does not make a row writable; only a setter does.
    Variable_BuiltIn_Add("ro", NoValue, nullptr, true);
    EXPECT_FALSE(g_BuiltInVariables[Variable_BuiltIn_Find("ro")].canSet);
}

// A game's variables are found by name when it loads, so a row found by name is one the game names.
TEST_F(VariableRegistry, ARowFoundByNameIsMarkedNamedUntilItIsAddedAgain)
{
    // Unmarked at the start because SetUp has just filled the table, even if an earlier test in
    // the same process looked the name up.
    EXPECT_FALSE(Variable_BuiltIn_WasNamed("application_surface"));
    EXPECT_FALSE(Variable_BuiltIn_WasNamed("application_surface")) << "asking does not mark";
    // Find is the step that marks. Id goes through Find, and with it Read, ReadNumber, ReadText
    // and WriteGlobal, so in a test that cares about the mark these helpers count as naming the
    // variable.
    ASSERT_GE(Variable_BuiltIn_Find("application_surface"), 0);
    EXPECT_TRUE(Variable_BuiltIn_WasNamed("application_surface"));
    EXPECT_FALSE(Variable_BuiltIn_WasNamed("x")) << "only the row looked up";
    EXPECT_FALSE(Variable_BuiltIn_WasNamed("no_such_variable"));
    // Called on a table that is still full, with no Shutdown before it: adding the rows again has
    // to clear the marks by itself.
    Variable_BuiltIn_Init();
    EXPECT_FALSE(Variable_BuiltIn_WasNamed("application_surface"));
}

TEST_F(VariableRegistry, RefusesRowsPastTheTable)
{
    // No window: the message goes to the error stream.
    ScopedNoDisplay headless;
    // Fills the table from 221 rows to its limit. Each Add that succeeds raises the count by one,
    // which is what ends the loop; the repeated name is no obstacle, as rows may share one.
    while (g_BuiltInVariableCount < BUILTIN_VARIABLE_MAX)
        Variable_BuiltIn_Add("filler", NoValue, nullptr);
    // Capture starts after the filling, so the text holds only what the refused row prints.
    testing::internal::CaptureStderr();
    Variable_BuiltIn_Add("one_too_many", NoValue, nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
    // The refused row leaves no trace: the count stays, its name is not found, and filler still
    // leads to the highest id because the latest row of a name wins.
    EXPECT_EQ(g_BuiltInVariableCount, BUILTIN_VARIABLE_MAX);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("filler"), BUILTIN_VARIABLE_MAX - 1);
}

// Shutdown and Init have to work in turn again and again, because the TearDown of one test empties
// the table and the SetUp of the next fills it in the same process.
TEST_F(VariableRegistry, ShutdownEmptiesAndInitRefills)
{
    Variable_BuiltIn_Shutdown();
    // Lookups are still allowed on the empty table and find nothing, here for a name that had id
    // 0. Asking whether a global is declared also stays valid and gives false.
    EXPECT_EQ(g_BuiltInVariableCount, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    EXPECT_FALSE(Variable_Global_IsDeclared(100000));
    // Rebuilds the whole table from nothing: the same 221 rows, with x back at id 0. The fixture's
    // TearDown then calls Shutdown a second time, on a filled table.
    Variable_BuiltIn_Init();
    EXPECT_EQ(g_BuiltInVariableCount, 221);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
}
