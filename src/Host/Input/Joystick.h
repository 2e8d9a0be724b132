#pragma once
// The two joysticks of the older joystick events: the first two attached devices of the pad layer
// (Pads.h), gamepads or not. Positions are reported as the older joystick interface gives them:
// 0 to 65535 per axis with the centre at 32768, and a mask of the first 32 buttons.

#include <cstdint>

namespace host {

struct JoystickPosition {
    uint32_t x = 32768;
    uint32_t y = 32768;
    uint32_t buttons = 0; // bit n - 1: button n held
};

// Opens joystick 0 or 1 afresh from the attached devices; false when there is no such device.
bool Joystick_Probe(int32_t joystick);
// The position of an open joystick as of the pad layer's last update; false when the joystick is
// not open or its device has gone.
bool Joystick_Read(int32_t joystick, JoystickPosition* position);
// Closes both joysticks (shutdown).
void Joystick_CloseAll();

} // namespace host
