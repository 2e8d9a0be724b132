// The graphics family's registration: every name in the family's order with its argument count,
// the "color" and "colour" twins on one function, and the skeleton built-ins answering as they do
// without a skeleton.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Graphics.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Sprite drawing, shapes, text drawing, surface drawing, primitives, draw state, colours, display,
// font queries, skeleton frame queries, texture queries, sprite information, text measurement,
// skeletons, surfaces and the window, each in its rows' order.
RegisteredBuiltins GraphicsList()
{
    return {
        {"draw_sprite", 4},
        {"draw_sprite_ext", 9},
        {"draw_self", 0},
        {"draw_sprite_part", 8},
        {"draw_sprite_part_ext", 12},
        {"draw_sprite_general", 16},
        {"draw_sprite_stretched", 6},
        {"draw_sprite_stretched_ext", 8},
        {"draw_sprite_tiled", 4},
        {"draw_sprite_tiled_ext", 8},
        {"draw_sprite_pos", 11},
        {"draw_point", 2},
        {"draw_point_colour", 3},
        {"draw_point_color", 3},
        {"draw_line", 4},
        {"draw_line_colour", 6},
        {"draw_line_color", 6},
        {"draw_line_width", 5},
        {"draw_line_width_colour", 7},
        {"draw_line_width_color", 7},
        {"draw_rectangle", 5},
        {"draw_rectangle_colour", 9},
        {"draw_rectangle_color", 9},
        {"draw_roundrect", 5},
        {"draw_roundrect_colour", 7},
        {"draw_roundrect_color", 7},
        {"draw_roundrect_ext", 5},
        {"draw_roundrect_colour_ext", 7},
        {"draw_roundrect_color_ext", 7},
        {"draw_circle", 4},
        {"draw_circle_colour", 6},
        {"draw_circle_color", 6},
        {"draw_ellipse", 5},
        {"draw_ellipse_colour", 7},
        {"draw_ellipse_color", 7},
        {"draw_triangle", 7},
        {"draw_triangle_colour", 10},
        {"draw_triangle_color", 10},
        {"draw_arrow", 5},
        {"draw_button", 5},
        {"draw_healthbar", 11},
        {"draw_clear", 1},
        {"draw_clear_alpha", 2},
        {"draw_path", 4},
        {"draw_text", 3},
        {"draw_text_ext", 5},
        {"draw_text_colour", 8},
        {"draw_text_color", 8},
        {"draw_text_ext_colour", 10},
        {"draw_text_ext_color", 10},
        {"draw_text_transformed", 6},
        {"draw_text_ext_transformed", 8},
        {"draw_text_transformed_colour", 11},
        {"draw_text_transformed_color", 11},
        {"draw_text_ext_transformed_colour", 13},
        {"draw_text_ext_transformed_color", 13},
        {"draw_surface", 3},
        {"draw_surface_ext", 8},
        {"draw_surface_general", 15},
        {"draw_surface_part", 7},
        {"draw_surface_part_ext", 11},
        {"draw_surface_stretched", 5},
        {"draw_surface_stretched_ext", 7},
        {"draw_surface_tiled", 3},
        {"draw_surface_tiled_ext", 7},
        {"draw_primitive_begin", 1},
        {"draw_primitive_begin_texture", 2},
        {"draw_primitive_end", 0},
        {"draw_vertex", 2},
        {"draw_vertex_colour", 4},
        {"draw_vertex_color", 4},
        {"draw_vertex_texture", 4},
        {"draw_vertex_texture_colour", 6},
        {"draw_vertex_texture_color", 6},
        {"draw_set_colour", 1},
        {"draw_set_color", 1},
        {"draw_get_colour", 0},
        {"draw_get_color", 0},
        {"draw_set_alpha", 1},
        {"draw_get_alpha", 0},
        {"draw_set_font", 1},
        {"draw_get_font", 0},
        {"draw_set_halign", 1},
        {"draw_get_halign", 0},
        {"draw_set_valign", 1},
        {"draw_get_valign", 0},
        {"draw_set_circle_precision", 1},
        {"draw_get_circle_precision", 0},
        {"draw_enable_swf_aa", 1},
        {"draw_set_swf_aa_level", 1},
        {"draw_get_swf_aa_level", 0},
        {"draw_enable_skeleton_blendmodes", 1},
        {"draw_get_enable_skeleton_blendmodes", 0},
        {"shader_enable_corner_id", 1},
        {"draw_enable_drawevent", 1},
        {"draw_getpixel", 2},
        {"draw_getpixel_ext", 2},
        {"colour_get_red", 1},
        {"color_get_red", 1},
        {"colour_get_green", 1},
        {"color_get_green", 1},
        {"colour_get_blue", 1},
        {"color_get_blue", 1},
        {"colour_get_hue", 1},
        {"color_get_hue", 1},
        {"colour_get_saturation", 1},
        {"color_get_saturation", 1},
        {"colour_get_value", 1},
        {"color_get_value", 1},
        {"make_colour_rgb", 3},
        {"make_color_rgb", 3},
        {"make_colour_hsv", 3},
        {"make_color_hsv", 3},
        {"merge_colour", 3},
        {"merge_color", 3},
        {"display_get_width", 0},
        {"display_get_height", 0},
        {"display_get_frequency", 0},
        {"display_get_orientation", 0},
        {"display_mouse_get_x", 0},
        {"display_mouse_get_y", 0},
        {"display_mouse_set", 2},
        {"display_reset", 1},
        {"display_set_timing_method", 1},
        {"display_get_timing_method", 0},
        {"display_set_sleep_margin", 1},
        {"display_get_sleep_margin", 0},
        {"display_set_windows_alternate_sync", 1},
        {"display_set_ui_visibility", 1},
        {"window_get_visible_rects", 4},
        {"screen_save", 1},
        {"screen_save_part", 5},
        {"font_get_texture", 1},
        {"font_get_uvs", 2},
        {"font_cache_glyph", 2},
        {"font_get_info", 1},
        {"skeleton_animation_get_event_frames", 2},
        {"skeleton_animation_get_frame", 1},
        {"texture_get_width", 1},
        {"texture_get_height", 1},
        {"texture_get_uvs", 1},
        {"texture_preload", 1},
        {"texture_set_priority", 2},
        {"texture_global_scale", 1},
        {"sprite_get_texture", 2},
        {"sprite_get_uvs", 2},
        {"sprite_get_info", 1},
        {"string_width", 1},
        {"string_height", 1},
        {"string_width_ext", 3},
        {"string_height_ext", 3},
        {"skeleton_animation_set", 1},
        {"skeleton_animation_set_ext", 2},
        {"skeleton_animation_get", 0},
        {"skeleton_animation_get_ext", 1},
        {"skeleton_animation_clear", 1},
        {"skeleton_animation_mix", 3},
        {"skeleton_animation_set_frame", 2},
        {"skeleton_animation_set_position", 2},
        {"skeleton_animation_get_position", 1},
        {"skeleton_animation_is_finished", 1},
        {"skeleton_animation_is_looping", 1},
        {"skeleton_animation_get_duration", 1},
        {"skeleton_animation_get_frames", 1},
        {"skeleton_skin_get", 2},
        {"skeleton_skin_set", 2},
        {"skeleton_skin_create", 2},
        {"skeleton_attachment_get", 2},
        {"skeleton_attachment_set", 2},
        {"skeleton_attachment_create", 8},
        {"skeleton_attachment_create_colour", 10},
        {"skeleton_attachment_create_color", 10},
        {"skeleton_bone_data_get", 2},
        {"skeleton_bone_data_set", 2},
        {"skeleton_bone_state_get", 2},
        {"skeleton_bone_state_set", 2},
        {"skeleton_slot_colour_get", 1},
        {"skeleton_slot_color_get", 1},
        {"skeleton_slot_colour_set", 3},
        {"skeleton_slot_color_set", 3},
        {"skeleton_slot_alpha_get", 1},
        {"skeleton_slot_data_instance", 1},
        {"skeleton_find_slot", 3},
        {"skeleton_collision_draw_set", 1},
        {"skeleton_get_minmax", 0},
        {"skeleton_get_num_bounds", 0},
        {"skeleton_get_bounds", 1},
        {"skeleton_animation_list", 2},
        {"skeleton_skin_list", 2},
        {"skeleton_bone_list", 2},
        {"skeleton_slot_list", 2},
        {"skeleton_slot_data", 2},
        {"draw_skeleton", 11},
        {"draw_skeleton_time", 11},
        {"draw_skeleton_collision", 9},
        {"draw_skeleton_instance", 11},
        {"surface_create", 2},
        {"surface_create_ext", 3},
        {"surface_resize", 3},
        {"surface_free", 1},
        {"surface_exists", 1},
        {"surface_get_width", 1},
        {"surface_get_height", 1},
        {"surface_get_texture", 1},
        {"surface_get_target", 0},
        {"surface_get_target_ext", 1},
        {"surface_set_target", 1},
        {"surface_set_target_ext", 2},
        {"surface_reset_target", 0},
        {"surface_depth_disable", 1},
        {"surface_get_depth_disable", 0},
        {"surface_getpixel", 3},
        {"surface_getpixel_ext", 3},
        {"surface_save", 2},
        {"surface_save_part", 6},
        {"surface_copy", 4},
        {"surface_copy_part", 8},
        {"window_set_caption", 1},
        {"window_get_caption", 0},
        {"window_set_color", 1},
        {"window_set_colour", 1},
        {"window_get_color", 0},
        {"window_get_colour", 0},
        {"window_set_cursor", 1},
        {"window_get_cursor", 0},
        {"window_set_fullscreen", 1},
        {"window_get_fullscreen", 0},
        {"window_set_min_width", 1},
        {"window_set_max_width", 1},
        {"window_set_min_height", 1},
        {"window_set_max_height", 1},
        {"window_set_position", 2},
        {"window_set_size", 2},
        {"window_set_rectangle", 4},
        {"window_center", 0},
        {"window_default", 0},
        {"window_get_x", 0},
        {"window_get_y", 0},
        {"window_get_width", 0},
        {"window_get_height", 0},
        {"window_get_visible", 0},
        {"window_set_visible", 1},
        {"window_set_showborder", 1},
        {"window_set_showicons", 1},
        {"window_set_sizeable", 1},
        {"window_set_stayontop", 1},
        {"window_get_showborder", 0},
        {"window_get_showicons", 0},
        {"window_get_sizeable", 0},
        {"window_get_stayontop", 0},
        {"window_mouse_get_x", 0},
        {"window_mouse_get_y", 0},
        {"window_mouse_set", 2},
        {"window_view_mouse_get_x", 1},
        {"window_view_mouse_get_y", 1},
        {"window_view_mouse_set", 3},
        {"window_views_mouse_get_x", 0},
        {"window_views_mouse_get_y", 0},
        {"window_views_mouse_set", 2},
    };
}

BuiltinFunction FunctionOf(const char* name)
{
    int32_t id = -1;
    BuiltinFunction function = nullptr;
    if (Function_Find(name, &id))
        Function_Get(id, nullptr, &function, nullptr);
    return function;
}

// An array result as texts: strings as they are, numbers printed.
std::vector<std::string> Elements(const BuiltinCall& call)
{
    if (call.Kind() != KIND_ARRAY || call.result.pArray == nullptr)
        return {"<not an array>"};
    std::vector<std::string> items;
    RefDynamicArrayOfRValue* array = call.result.pArray;
    for (int32_t i = 0; i < array->GetLength(); ++i) {
        const RValue* item = array->GetItem(i);
        items.push_back(RValue_Kind(*item) == KIND_STRING ? "'" + std::string(item->pRefString->m_pText) + "'"
                                                          : std::to_string(static_cast<int>(item->val)));
    }
    return items;
}

class GraphicsRegistration : public testing::Test {
protected:
    void SetUp() override
    {
        Function_Free();
        InitGraphicFunctions();
    }
    void TearDown() override { Function_Free(); }
};
} // namespace

TEST_F(GraphicsRegistration, EveryNameInTheFamilysOrderWithItsCount)
{
    EXPECT_EQ(RegisteredBuiltinList(), GraphicsList());
}

TEST_F(GraphicsRegistration, ColourTwinsShareTheirFunction)
{
    const char* const colorNames[] = {
        "color_get_red",
        "color_get_green",
        "color_get_blue",
        "color_get_hue",
        "color_get_saturation",
        "color_get_value",
        "make_color_rgb",
        "make_color_hsv",
        "merge_color",
        "draw_set_color",
        "draw_get_color",
        "draw_point_color",
        "draw_line_color",
        "draw_line_width_color",
        "draw_rectangle_color",
        "draw_roundrect_color",
        "draw_roundrect_color_ext",
        "draw_triangle_color",
        "draw_circle_color",
        "draw_ellipse_color",
        "draw_vertex_color",
        "draw_vertex_texture_color",
        "draw_text_color",
        "draw_text_transformed_color",
        "draw_text_ext_color",
        "draw_text_ext_transformed_color",
        "window_set_color",
        "window_get_color",
        "skeleton_attachment_create_color",
        "skeleton_slot_color_set",
        "skeleton_slot_color_get",
    };
    for (const char* color : colorNames) {
        std::string colour = color;
        colour.replace(colour.find("color"), 5, "colour");
        SCOPED_TRACE(color);
        ASSERT_NE(FunctionOf(color), nullptr);
        EXPECT_EQ(FunctionOf(color), FunctionOf(colour.c_str()));
    }
    EXPECT_EQ(FunctionOf("skeleton_animation_get"), FunctionOf("skeleton_animation_get_ext"));
}

TEST_F(GraphicsRegistration, SkeletonBuiltinsAnswerAsWithoutASkeleton)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        uint32_t kind;
        double number; // for numbers and bools
        const char* text;
    };
    const Case cases[] = {
        {"skeleton_animation_get_frame", {0}, KIND_NUMBER, -1, nullptr},
        {"skeleton_animation_set", {"walk"}, KIND_NUMBER, 0, nullptr},
        {"skeleton_animation_set_ext", {"walk", 1}, KIND_NUMBER, -1, nullptr},
        {"skeleton_animation_get", {}, KIND_STRING, 0, ""},
        {"skeleton_animation_get_ext", {1}, KIND_STRING, 0, ""},
        {"skeleton_animation_clear", {0}, KIND_NUMBER, 0, nullptr},
        {"skeleton_animation_mix", {"a", "b", 0.5}, KIND_NUMBER, -1, nullptr},
        {"skeleton_animation_set_position", {0, 0.25}, KIND_NUMBER, 0, nullptr},
        {"skeleton_animation_get_position", {0}, KIND_NUMBER, -1, nullptr},
        {"skeleton_animation_is_finished", {0}, KIND_BOOL, 0, nullptr},
        {"skeleton_animation_is_looping", {0}, KIND_BOOL, 0, nullptr},
        {"skeleton_animation_get_duration", {"walk"}, KIND_NUMBER, 0, nullptr},
        {"skeleton_animation_get_frames", {"walk"}, KIND_NUMBER, 0, nullptr},
        {"skeleton_skin_get", {0, 0}, KIND_STRING, 0, ""},
        {"skeleton_skin_set", {"red", 0}, KIND_NUMBER, -1, nullptr},
        {"skeleton_attachment_get", {"hand", 0}, KIND_STRING, 0, ""},
        {"skeleton_slot_colour_get", {"hand"}, KIND_NUMBER, -1, nullptr},
        {"skeleton_slot_alpha_get", {"hand"}, KIND_NUMBER, -1, nullptr},
        {"skeleton_get_num_bounds", {}, KIND_NUMBER, 0, nullptr},
        {"draw_skeleton", {0, "walk", "red", 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}, KIND_NUMBER, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinCall call = CallBuiltin(c.name, c.args);
        ASSERT_TRUE(call.called);
        EXPECT_TRUE(call.errors.empty());
        ASSERT_EQ(call.Kind(), c.kind);
        if (c.text != nullptr)
            EXPECT_EQ(call.Text(), c.text);
        else
            EXPECT_EQ(call.Number(), c.number);
    }
    EXPECT_EQ(Elements(CallBuiltin("skeleton_animation_get_event_frames", {"walk", "step"})),
              (std::vector<std::string>{"-1"}));
    EXPECT_EQ(Elements(CallBuiltin("skeleton_get_minmax")), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(Elements(CallBuiltin("skeleton_get_bounds", {0})), (std::vector<std::string>{"0", "''"}));
}

TEST_F(GraphicsRegistration, SkeletonBuiltinsCheckTheirArguments)
{
    InitDSFunctions();
    const double list = CallBuiltin("ds_list_create").Number();
    EXPECT_EQ(CallBuiltin("skeleton_skin_create", {"mix", 3}).errors,
              std::vector<std::string>{"skeleton_skin_create argument 2 incorrect type (number) expecting an Array"});
    EXPECT_EQ(CallBuiltin("skeleton_find_slot", {0, 0, list + 5}).errors,
              std::vector<std::string>{"Data structure with index does not exist."});
    EXPECT_TRUE(CallBuiltin("skeleton_find_slot", {0, 0, list}).errors.empty());
    // A sprite that is not a skeleton fails before the list is looked at.
    const BuiltinCall animations = CallBuiltin("skeleton_animation_list", {-1, list + 5});
    EXPECT_EQ(animations.errors, std::vector<std::string>{"skeleton_animation_list: Sprite is not a Skeleton"});
    EXPECT_EQ(animations.Number(), -1);
    EXPECT_EQ(CallBuiltin("skeleton_slot_data", {-1, list}).errors,
              std::vector<std::string>{"skeleton_slot_map: Sprite is not a Skeleton"});
    const BuiltinCall drawn = CallBuiltin("draw_skeleton_instance", {123456, "walk", "red", 0, 0, 0, 1, 1, 0, 0, 1});
    EXPECT_TRUE(Mentions(drawn.console, "skeleton_draw_instance: could not find specified instance 123456"));
    EXPECT_EQ(drawn.Number(), -1);
    CallBuiltin("ds_list_destroy", {list});
}

TEST_F(GraphicsRegistration, TheDisplayOrientationOfThisPlatformIsZero)
{
    const BuiltinCall call = CallBuiltin("display_get_orientation");
    EXPECT_EQ(call.Kind(), KIND_NUMBER);
    EXPECT_EQ(call.Number(), 0.0);
}
