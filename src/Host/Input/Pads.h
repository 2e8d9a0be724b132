#pragma once
// Gamepads and joysticks through SDL's game-controller and joystick layers, in place of XInput,
// DirectInput and the WinMM joystick. Devices SDL knows as game controllers take the four XInput
// users (the lowest free user, in attach order) and report XInput-shaped states; every other
// joystick is a raw pad with its own buttons, axes and hats. Works without a display.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The state record of an XInput user: button bits (0 pad up, 1 down, 2 left, 3 right, 4 Start,
// 5 Back, 6 left thumb, 7 right thumb, 8 left shoulder, 9 right shoulder, 12 A, 13 B, 14 X,
// 15 Y), triggers 0 to 255 and thumbs as signed 16-bit readings with Y positive upwards.
struct XPadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    int16_t thumbLX = 0;
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;
};

constexpr int32_t XPAD_USERS = 4;
constexpr int32_t RAW_PAD_MAX_BUTTONS = 128;
constexpr int32_t RAW_PAD_MAX_AXES = 8;
constexpr int32_t RAW_PAD_MAX_HATS = 4;

struct RawPadInfo {
    int32_t id = -1;              // stays the same while the device is attached
    uint8_t productGuid[16] = {}; // vendor and product in DirectInput's "PIDVID" form
    std::string name;
    int32_t buttons = 0;
    int32_t axes = 0;
    int32_t hats = 0;
};

// Raw values: buttons 0 or 1, axes -1.0 to 1.0, hats as masks (1 up, 2 right, 4 down, 8 left).
struct RawPadState {
    float buttons[RAW_PAD_MAX_BUTTONS] = {};
    float axes[RAW_PAD_MAX_AXES] = {};
    int32_t hats[RAW_PAD_MAX_HATS] = {};
};

// Starts SDL's joystick and game-controller layers; false (and pads never connect) when SDL
// cannot. Pads_Stop closes every device.
bool Pads_Start();
void Pads_Stop();
// Takes the devices' latest state; true when a device was attached or removed since the last call.
bool Pads_Update();

// The user's state, false when no controller holds the user.
bool XPad_GetState(int32_t user, XPadState* state);
// The XInput capability sub-type of the user's device (1 gamepad, 2 wheel, ...); false without one.
bool XPad_GetSubType(int32_t user, int32_t* subType);
// Motor speeds 0 to 65535 (left: low frequency, right: high frequency).
void XPad_SetVibration(int32_t user, uint16_t left, uint16_t right);

// The attached joysticks that are not game controllers, in attach order.
std::vector<RawPadInfo> RawPads_List();
// The device's state; false when it is gone.
bool RawPad_Read(int32_t id, RawPadState* state);

} // namespace host
