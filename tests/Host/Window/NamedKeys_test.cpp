// The key codes that code names (vk_) against the keys the window reads for them: each names the
// physical key SDL calls by that name.
#include "Files/Function/Function_Constants.h"
#include "Host/Window/InputTranslation.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {
// Looks a constant up by name. An unknown name records a failure and gives -1 instead of stopping,
// since gtest's ASSERT macros can't be used in a function that returns a value.
int64_t Value(const std::string& name)
{
    const std::optional<int64_t> value = Function_ConstantValue(name);
    EXPECT_TRUE(value.has_value()) << name;
    return value.value_or(-1);
}
} // namespace

// Follows each name in two steps, from name to code and from code to scancode. vk_shift,
// vk_control and vk_alt expect the left key as their first scancode, the same one as vk_lshift,
// vk_lcontrol and vk_lalt.
TEST(NamedKeys, EachNamesTheKeyTheWindowReads)
{
    const struct {
        const char* constant;
        const char* key; // SDL's name of the first scancode behind the code
    } cases[] = {
        {"vk_left", "Left"},
        {"vk_right", "Right"},
        {"vk_up", "Up"},
        {"vk_down", "Down"},
        {"vk_enter", "Return"},
        {"vk_return", "Return"},
        {"vk_escape", "Escape"},
        {"vk_space", "Space"},
        {"vk_backspace", "Backspace"},
        {"vk_tab", "Tab"},
        {"vk_pageup", "PageUp"},
        {"vk_pagedown", "PageDown"},
        {"vk_home", "Home"},
        {"vk_end", "End"},
        {"vk_insert", "Insert"},
        {"vk_delete", "Delete"},
        {"vk_pause", "Pause"},
        {"vk_printscreen", "PrintScreen"},
        {"vk_f1", "F1"},
        {"vk_f12", "F12"},
        {"vk_numpad0", "Keypad 0"},
        {"vk_numpad9", "Keypad 9"},
        {"vk_multiply", "Keypad *"},
        {"vk_add", "Keypad +"},
        {"vk_subtract", "Keypad -"},
        {"vk_divide", "Keypad /"},
        {"vk_decimal", "Keypad ."},
        {"vk_lshift", "Left Shift"},
        {"vk_rshift", "Right Shift"},
        {"vk_lcontrol", "Left Ctrl"},
        {"vk_rcontrol", "Right Ctrl"},
        {"vk_lalt", "Left Alt"},
        {"vk_ralt", "Right Alt"},
        {"vk_shift", "Left Shift"},
        {"vk_control", "Left Ctrl"},
        {"vk_alt", "Left Alt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constant);
        int first = 0;
        int second = 0;
        // Stops the test when a code has no key, because first would then hold no scancode worth
        // comparing.
        ASSERT_TRUE(host::ScancodesOfVirtualKey(static_cast<int>(Value(c.constant)), &first, &second));
        EXPECT_STREQ(SDL_GetScancodeName(static_cast<SDL_Scancode>(first)), c.key);
    }
}

// Walks the constant families instead of a fixed list, so a vk_ constant added later is checked
// without touching this test.
TEST(NamedKeys, EveryKeyCodeButTheTwoPseudoKeysHasAKeyBehindIt)
{
    for (const ConstantFamily& family : Function_ConstantFamilies()) {
        if (family.title != "vk_")
            continue;
        for (const NamedConstant& constant : family.constants) {
            if (constant.name == "vk_nokey" || constant.name == "vk_anykey")
                continue;
            int first = 0;
            int second = 0;
            // EXPECT rather than ASSERT lets one run report all the codes that lack a key, each by
            // its name.
            EXPECT_TRUE(host::ScancodesOfVirtualKey(static_cast<int>(constant.value), &first, &second))
                << constant.name;
        }
    }
}
