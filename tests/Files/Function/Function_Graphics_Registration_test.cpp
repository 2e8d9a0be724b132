// The graphics family's registration: every name in the family's order with its argument count,
// the "color" and "colour" twins on one function, and the skeleton built-ins answering as they do
// without a skeleton.

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Graphics.h"
#include "support/BuiltinHarness.h"
#include "support/FamilyBuiltins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// An array result as texts: strings as they are, numbers printed.
std::vector<std::string> QuotedElements(const BuiltinCall& call)
{
    // The quotes tell an empty string, shown as '', from the number 0. Whatever is not a string is
    // read through val and cut to int, so this suits arrays of strings and numbers.
    return ArrayResultItems(call, [](const RValue& item) {
        return RValue_Kind(item) == KIND_STRING ? "'" + std::string(item.pRefString->m_pText) + "'"
                                                : std::to_string(static_cast<int>(item.val));
    });
}

// Gives each test a function table that holds the graphics built-ins and nothing left over from
// other tests. The table is emptied before registering, because leftovers would appear in the list
// that the first test compares, and again afterwards so that the graphics names do not reach other
// families' tests.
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
    // The whole list is compared at once, so a missing, added or moved name fails just as a
    // changed argument count does. A new graphics built-in therefore needs its entry at the same
    // position in GraphicsFamilyBuiltins.
    EXPECT_EQ(RegisteredBuiltinList(), GraphicsFamilyBuiltins());
}

TEST_F(GraphicsRegistration, ColourTwinsShareTheirFunction)
{
    // Only one spelling is listed, since the loop derives the other. Each name must contain
    // "color", because replace throws when find returns npos.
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
        // Swaps the five letters of the first match, so "draw_set_color" becomes "draw_set_colour"
        // and "skeleton_slot_color_set" becomes "skeleton_slot_colour_set".
        colour.replace(colour.find("color"), 5, "colour");
        SCOPED_TRACE(color);
        // Checked first because two unregistered names would both give null and pass the
        // comparison below.
        ASSERT_NE(RegisteredFunction(color), nullptr);
        EXPECT_EQ(RegisteredFunction(color), RegisteredFunction(colour.c_str()));
    }
}

TEST_F(GraphicsRegistration, SkeletonBuiltinsAnswerAsWithoutASkeleton)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        uint32_t kind;
        double number; // for numbers and bools
        // Null means that the number is compared. An empty string is a real expected text, so it
        // must not be used to mark a numeric row.
        const char* text;
    };
    // The answer without a skeleton differs from name to name and cannot be derived from a common
    // rule: skeleton_animation_set gives 0 but skeleton_animation_set_ext gives -1, and the two
    // "is" questions give a bool where other rows expect a number.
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
        // Stops on a wrong kind, so the result is not read below as a text or number that it does
        // not hold.
        ASSERT_EQ(call.Kind(), c.kind);
        if (c.text != nullptr)
            EXPECT_EQ(call.Text(), c.text);
        else
            EXPECT_EQ(call.Number(), c.number);
    }
    // Array results do not fit the table above and are compared element by element. The event
    // frames come back as a single -1, not as an empty array.
    EXPECT_EQ(QuotedElements(CallBuiltin("skeleton_animation_get_event_frames", {"walk", "step"})),
              (std::vector<std::string>{"-1"}));
    EXPECT_EQ(QuotedElements(CallBuiltin("skeleton_get_minmax")), (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_EQ(QuotedElements(CallBuiltin("skeleton_get_bounds", {0})), (std::vector<std::string>{"0", "''"}));
}

TEST_F(GraphicsRegistration, SkeletonBuiltinsCheckTheirArguments)
{
    // SetUp registers only the graphics family, so the ds_list built-ins used here have to be
    // added first.
    InitDSFunctions();
    const double list = CallBuiltin("ds_list_create").Number();
    // The 3 stands where an array is required, and the message counts arguments from 1.
    EXPECT_EQ(CallBuiltin("skeleton_skin_create", {"mix", 3}).errors,
              std::vector<std::string>{"skeleton_skin_create argument 2 incorrect type (number) expecting an Array"});
    // Only one list was created, so list + 5 names none. The same call with the real id passes
    // below, which ties the error to the id and not to the two zeros.
    EXPECT_EQ(CallBuiltin("skeleton_find_slot", {0, 0, list + 5}).errors,
              std::vector<std::string>{"Data structure with index does not exist."});
    EXPECT_TRUE(CallBuiltin("skeleton_find_slot", {0, 0, list}).errors.empty());
    // A sprite that is not a skeleton fails before the list is looked at.
    const BuiltinCall animations = CallBuiltin("skeleton_animation_list", {-1, list + 5});
    EXPECT_EQ(animations.errors, std::vector<std::string>{"skeleton_animation_list: Sprite is not a Skeleton"});
    EXPECT_EQ(animations.Number(), -1);
    EXPECT_EQ(CallBuiltin("skeleton_slot_data", {-1, list}).errors,
              std::vector<std::string>{"skeleton_slot_map: Sprite is not a Skeleton"});
    // An unknown instance is reported on the console, and the built-in answers -1.
    const BuiltinCall drawn = CallBuiltin("draw_skeleton_instance", {123456, "walk", "red", 0, 0, 0, 1, 1, 0, 0, 1});
    EXPECT_TRUE(Mentions(drawn.console, "skeleton_draw_instance: could not find specified instance 123456"));
    EXPECT_EQ(drawn.Number(), -1);
    // Has to happen inside the test, because TearDown empties the function table through which
    // this call finds its built-in.
    CallBuiltin("ds_list_destroy", {list});
}

TEST_F(GraphicsRegistration, TheDisplayOrientationOfThisPlatformIsZero)
{
    const BuiltinCall call = CallBuiltin("display_get_orientation");
    // The kind is checked too, since a bool false could also read as 0.
    EXPECT_EQ(call.Kind(), KIND_NUMBER);
    EXPECT_EQ(call.Number(), 0.0);
}
