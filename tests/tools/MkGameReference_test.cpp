// The reference of built-ins (mkgame --builtins, docs/builtins.md) read as a user reads it: the
// built-in variables with what they are, the constant families the built-ins take, and argument
// counts that agree with the arguments shown.

#include "Files/Function/Function_Constants.h"
#include "support/ChildProcess.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {
std::string Reference()
{
    TempDir temp;
    const ToolResult reference = RunTool(ZV_MKGAME_PATH, {"--builtins"}, temp.Path());
    EXPECT_EQ(reference.exitCode, 0) << reference.err;
    return reference.out;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

// Every built-in variable, instance or global, array or not, read-only or not, with what it holds.
TEST(MkGameReference, ListsTheBuiltinVariables)
{
    const std::string text = Reference();
    ASSERT_TRUE(Has(text, "\n# Built-in variables\n")) << "no part on variables";
    const char* const lines[] = {
        "- `x` (instance) The instance's x position in the room.\n",
        "- `hspeed` (instance) Horizontal speed in pixels a step",
        "- `image_index` (instance) The frame of the sprite shown",
        "- `alarm` (instance, array) The 12 alarm clocks",
        "- `object_index` (instance, read-only) The object the instance is of.\n",
        "- `phy_collision_x` (instance, array, read-only) ",
        "- `room_speed` (global) Steps a second the game runs at.\n",
        "- `fps` (global, read-only) Frames completed in the last second.\n",
        "- `keyboard_lastkey` (global) The last key pressed.\n",
        "- `view_xview` (global, array) ",
        "- `instance_id` (global, array, read-only) ",
        "- `os_type` (global, read-only) ",
    };
    for (const char* line : lines)
        EXPECT_TRUE(Has(text, line)) << line;
    // Instance variables are listed apart from the global ones.
    const size_t instance = text.find("\n## Instance variables\n"), global = text.find("\n## Global variables\n");
    ASSERT_NE(instance, std::string::npos);
    ASSERT_NE(global, std::string::npos);
    EXPECT_LT(instance, text.find("- `x` (instance)"));
    EXPECT_LT(text.find("- `drawn_by_sequence` (instance)"), global);
    EXPECT_LT(global, text.find("- `argument_relative` (global"));
}

// The constant families that built-ins take are in the reference with their numbers, beside the
// functions that take them (which the registry has).
TEST(MkGameReference, ListsTheConstantFamiliesTheBuiltinsTake)
{
    struct Case {
        const char* function; // a built-in taking or giving the family's numbers
        const char* family;   // the family's title
        const char* constant; // one of its names
    };
    const Case cases[] = {
        {"gamepad_button_check", "gp_", "gp_face1"},
        {"gamepad_axis_value", "gp_", "gp_axislv"},
        {"keyboard_check", "vk_", "vk_f5"},
        {"mouse_check_button", "mb_", "mb_left"},
        {"draw_set_colour", "c_", "c_orange"},
        {"draw_set_halign", "fa_", "fa_center"},
        {"gpu_set_blendmode", "bm_", "bm_add"},
        {"gpu_set_blendmode_ext", "bm_", "bm_inv_src_alpha"},
        {"draw_primitive_begin", "pr_", "pr_trianglestrip"},
        {"event_perform", "ev_", "ev_step"},
        {"ds_exists", "ds_type_", "ds_type_grid"},
        {"buffer_create", "buffer_", "buffer_grow"},
        {"buffer_seek", "buffer_", "buffer_seek_end"},
        {"audio_falloff_set_model", "audio_falloff_", "audio_falloff_linear_distance"},
        {"part_type_shape", "pt_shape_", "pt_shape_star"},
        {"effect_create_above", "ef_", "ef_firework"},
        {"layer_get_element_type", "layerelementtype_", "layerelementtype_sprite"},
        {"asset_get_type", "asset_", "asset_sprite"},
        {"window_set_cursor", "cr_", "cr_handpoint"},
        {"file_find_first", "file attributes", "fa_directory"},
        {"network_create_socket", "network_socket_", "network_socket_udp"},
        {"instance_destroy", "instance ids", "other"},
    };
    const std::string text = Reference();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constant);
        const std::optional<int64_t> value = Function_ConstantValue(c.constant);
        ASSERT_TRUE(value.has_value()) << "the builder does not know it";
        EXPECT_TRUE(Has(text, std::string("\n- `") + c.function + "(")) << "not in the reference's functions";
        const size_t family = text.find(std::string("\n## ") + c.family + "\n");
        ASSERT_NE(family, std::string::npos) << "no family " << c.family;
        EXPECT_LT(family, text.find(std::string("\n- `") + c.constant + "` = " + std::to_string(*value) + "\n"));
    }
    // os_type's own numbers too, and what this runner answers.
    EXPECT_TRUE(Has(text, "\n- `os_windows` = 0\n"));
}

// An entry's count agrees with its arguments: optional ones make a range, "..." an open one, and a
// function of any count says so; every line of the functions reads with its brackets closed.
TEST(MkGameReference, ShowsEveryOptionalArgumentInTheCount)
{
    const std::string text = Reference();
    EXPECT_TRUE(Has(text, "- `instance_create_depth(x, y, depth, object, [struct])` (4-5) → "));
    EXPECT_TRUE(Has(text, "- `draw_text(x, y, text)` (3) → "));
    const std::regex entry(R"(^- `([A-Za-z_0-9$@]+)\((.*)\)` \(([^)]*)\)(.*)$)");
    std::istringstream lines(text.substr(0, text.find("\n# Built-in variables\n")));
    size_t entries = 0;
    std::string wrong, unbalanced;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, entry))
            continue;
        ++entries;
        const std::string arguments = match[2], count = match[3], rest = match[4];
        const bool optional = arguments.find('[') != std::string::npos;
        const bool more = arguments.find("...") != std::string::npos;
        const bool range = count.find('-') != std::string::npos;
        const bool open = count.ends_with(" or more");
        if (count != "any" && (optional && !more) != range)
            wrong += " " + match[1].str() + " (" + count + ")";
        if (count != "any" && more != open)
            wrong += " " + match[1].str() + " (" + count + ")";
        int depth = 0;
        for (const char ch : rest) {
            depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
            if (depth < 0)
                break;
        }
        if (depth != 0)
            unbalanced += " " + match[1].str();
    }
    EXPECT_GT(entries, 2000u);
    EXPECT_EQ(wrong, "") << "counts that do not show the optional arguments";
    EXPECT_EQ(unbalanced, "") << "results or descriptions whose brackets do not close";
}
