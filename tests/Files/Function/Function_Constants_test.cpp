// The named constants against the engine's own names and enums: the event numbers name the events
// the engine names so, each name is given once, and each family's names carry its prefix.
#include "Files/Function/Function_Constants.h"
#include "Files/Object/Object_Event.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {
// Looks a name up and narrows its value to int32_t. A missing name fails the test but still
// returns -1000, because a gtest ASSERT cannot be used in a function that returns a value.
int32_t Value(const char* name)
{
    const std::optional<int64_t> value = Function_ConstantValue(name);
    EXPECT_TRUE(value.has_value()) << name;
    return static_cast<int32_t>(value.value_or(-1000));
}
} // namespace

TEST(NamedConstants, EventNumbersNameTheEventsTheEngineNames)
{
    // A null number marks an event whose type alone picks the name. Names are compared whole,
    // including the leading space in " Step Event2".
    const struct {
        const char* type;
        const char* number;
        const char* engineName;
    } cases[] = {
        {"ev_create", nullptr, "Create Event"},
        {"ev_destroy", nullptr, "Destroy Event"},
        {"ev_pre_create", nullptr, "PreCreate Event"},
        {"ev_step", "ev_step_end", " Step Event2"},
        {"ev_mouse", "ev_left_press", "Mouse Event for Left Pressed"},
        {"ev_mouse", "ev_global_middle_release", "Mouse Event for Glob Middle Released"},
        {"ev_mouse", "ev_mouse_wheel_down", "Mouse Event for Mouse Wheel Down"},
        {"ev_mouse", "ev_mouse_leave", "Mouse Event for Mouse Leave"},
        {"ev_other", "ev_room_start", "Other Event: Room Start"},
        {"ev_other", "ev_no_more_health", "Other Event: No More Health"},
        {"ev_other", "ev_user15", "Other Event: User Defined 15"},
        {"ev_other", "ev_outside_view7", "Other Event: Outside View 7"},
        {"ev_other", "ev_boundary_view0", "Other Event: Boundary View 0"},
        {"ev_other", "ev_close_button", "Other Event: Close Button"},
        {"ev_other", "ev_animation_update", "Other Event: Animation Update"},
        {"ev_other", "ev_async_web", "Async Event: HTTP"},
        {"ev_other", "ev_async_dialog", "Async Event: Dialog"},
        {"ev_other", "ev_async_save_load", "Async Event: Save-Load"},
        {"ev_other", "ev_async_system_event", "Async Event: System Event"},
        {"ev_keypress", "vk_left", "Key Press Event for <Left> Key"},
        {"ev_keyrelease", "vk_numpad3", "Key Release Event for Keypad-3 Key"},
        {"ev_keyboard", "vk_f10", "Keyboard Event for F10 Key"},
    };
    for (const auto& c : cases) {
        // Many rows share one type, so the trace shows the number's name where there is one.
        SCOPED_TRACE(c.number != nullptr ? c.number : c.type);
        const int32_t number = c.number != nullptr ? Value(c.number) : 0;
        // EXPECT_STREQ compares the characters; EXPECT_EQ would compare the two pointers.
        EXPECT_STREQ(Event_GetName(Value(c.type), number), c.engineName);
    }
}

TEST(NamedConstants, NamesAreUniqueAndCarryTheirFamilysPrefix)
{
    // Kept across the families, so a name repeated in a second family is caught too.
    std::set<std::string> seen;
    for (const ConstantFamily& family : Function_ConstantFamilies()) {
        EXPECT_FALSE(family.constants.empty()) << family.title;
        EXPECT_FALSE(family.description.empty()) << family.title;
        // Only a title ending in an underscore is a prefix that its names must start with; under
        // any other title the prefix check is skipped.
        const bool prefixed = family.title.ends_with('_');
        for (const NamedConstant& constant : family.constants) {
            EXPECT_TRUE(seen.insert(constant.name).second) << constant.name << " is given twice";
            if (prefixed) {
                EXPECT_TRUE(constant.name.starts_with(family.title)) << constant.name;
            }
            // The lookup must give the value listed beside the name. An empty result fails as
            // well, since it equals no value.
            EXPECT_EQ(Function_ConstantValue(constant.name), constant.value) << constant.name;
        }
    }
    // Real names such as vk_left also start with vk_, so a matching start alone must not count as
    // a hit.
    EXPECT_EQ(Function_ConstantValue("vk_nosuch"), std::nullopt);
    EXPECT_EQ(Function_ConstantValue("pt_shape_disk"), 1);
}
