/*
 * Supplies the signature rows of the keyboard and mouse built-ins, which Joined() merges with the
 * other families. Each row is text only: it says what a built-in takes and gives, while the
 * behaviour lives in the function registered under that name.
 */
#include "Files/Function/Function_Signatures_Tables.h"

namespace {
// The signatures of keyboard and mouse input.
constexpr BuiltinSignature kSignatures[] = {
    {"keyboard_check", "key", "1 while the key is held, else 0",
     "Whether a key is held (vk_ constants, or ord(\"A\") for letters)."},
    {"keyboard_check_direct", "key", "1 while the key is down now, else 0",
     "Whether a key is down right now, by the system."},
    {"keyboard_check_pressed", "key", "1 in the step the key went down, else 0", "Whether a key went down this step."},
    {"keyboard_check_released", "key", "1 in the step the key came up, else 0", "Whether a key came up this step."},
    {"keyboard_clear", "key", "none", "Clears a key's state for this step."},
    {"keyboard_get_map", "key", "the key it is mapped to", "The key a key acts as."},
    {"keyboard_get_numlock", "", "1 when Num Lock is on, else 0", "Whether Num Lock is on."},
    {"keyboard_key_press", "key", "none", "Acts as if a key went down."},
    {"keyboard_key_release", "key", "none", "Acts as if a key came up."},
    {"keyboard_set_map", "key, target", "none", "Makes one key act as another."},
    {"keyboard_set_numlock", "on", "none", "Turns Num Lock on or off."},
    {"keyboard_unset_map", "", "none", "Removes every key mapping."},
    {"keyboard_virtual_height", "", "undefined", "The height of the on-screen keyboard (nothing on this platform)."},
    {"keyboard_virtual_hide", "", "undefined", "Hides the on-screen keyboard (nothing on this platform)."},
    {"keyboard_virtual_show", "kind, return key, capitalisation, predictive", "undefined",
     "Shows the on-screen keyboard (nothing on this platform)."},
    {"keyboard_virtual_status", "", "undefined", "Whether the on-screen keyboard shows (nothing on this platform)."},
    {"mouse_check_button", "button", "1 while the button is held, else 0",
     "Whether a mouse button is held (mb_ constants)."},
    {"mouse_check_button_pressed", "button", "1 in the step the button went down, else 0",
     "Whether a mouse button went down this step."},
    {"mouse_check_button_released", "button", "1 in the step the button came up, else 0",
     "Whether a mouse button came up this step."},
    {"mouse_clear", "button", "none", "Clears a mouse button's state for this step."},
    {"mouse_wheel_down", "", "1 when the wheel turned down this step, else 0",
     "Whether the wheel turned down this step."},
    {"mouse_wheel_up", "", "1 when the wheel turned up this step, else 0", "Whether the wheel turned up this step."},
};
} // namespace

// Spaces inside an argument name are dropped before counting, so "kind, return key,
// capitalisation, predictive" is four arguments and not five. Brackets and commas in a
// description, as in the one of keyboard_check, have no effect because only the second column is
// parsed.
std::span<const BuiltinSignature> Signatures_Input()
{
    // The table is constexpr, so it is ready before any code runs, and this can be called at any
    // point of start-up.
    return kSignatures;
}
