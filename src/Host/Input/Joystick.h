#pragma once
// The two joysticks of the older joystick events, read through the Linux joystick devices
// ("/dev/input/js0" and "js1"). Positions are reported as the older joystick interface gives
// them: 0 to 65535 per axis with the centre at 32768, and a mask of the first 32 buttons.

#include <cstdint>

namespace host {

struct JoystickPosition {
    uint32_t x = 32768;
    uint32_t y = 32768;
    uint32_t buttons = 0; // bit n - 1: button n held
};

// True when joystick 0 or 1 can be opened (the probe); a joystick that cannot be is closed.
bool Joystick_Probe(int32_t joystick);
// Takes every waiting event of an open joystick and writes its position; false when the
// joystick is not open or its device has gone.
bool Joystick_Read(int32_t joystick, JoystickPosition* position);
// Closes both joysticks and makes later probes open devices named by the printf pattern (one %d
// for the joystick number); null puts the system's pattern back.
void Joystick_SetDevicePattern(const char* pattern);

} // namespace host
