/*
 * Keeps two SDL joystick handles in slots matched to device indexes 0 and 1 at the time of
 * probing. Joystick_Probe fills a slot, Joystick_Read reads through it and empties it once the
 * device is gone, and Joystick_CloseAll empties both. Reading does not refresh SDL's data itself.
 */
#include "Host/Input/Joystick.h"

#include "Host/Input/Pads.h"

#include "Host/Os/SdlLibrary.h"

namespace host {
namespace {
constexpr int32_t kJoysticks = 2;
constexpr int32_t kAxisCentre = 32768;

SDL_Joystick* s_joysticks[kJoysticks] = {};

bool ValidJoystick(int32_t joystick)
{
    return joystick >= 0 && joystick < kJoysticks;
}

void Close(int32_t joystick)
{
    if (s_joysticks[joystick] != nullptr)
        Sdl().JoystickClose(s_joysticks[joystick]);
    s_joysticks[joystick] = nullptr;
}

// Shifts SDL's signed range to an unsigned one: -32768 becomes 0, 0 becomes 32768 and 32767
// becomes 65535.
uint32_t AxisPosition(SDL_Joystick* joystick, int axis)
{
    return static_cast<uint32_t>(Sdl().JoystickGetAxis(joystick, axis) + kAxisCentre);
}
} // namespace

bool Joystick_Probe(int32_t joystick)
{
    if (!ValidJoystick(joystick))
        return false;
    // Closing first means a probe that fails leaves the slot empty.
    Close(joystick);
    if (!Pads_Start())
        return false;
    // Refreshes SDL's device list before it is counted.
    Sdl().JoystickUpdate();
    if (joystick >= Sdl().NumJoysticks())
        return false;
    s_joysticks[joystick] = Sdl().JoystickOpen(joystick);
    return s_joysticks[joystick] != nullptr;
}

bool Joystick_Read(int32_t joystick, JoystickPosition* position)
{
    if (!ValidJoystick(joystick) || s_joysticks[joystick] == nullptr)
        return false;
    SDL_Joystick* device = s_joysticks[joystick];
    if (!Sdl().JoystickGetAttached(device)) {
        Close(joystick);
        return false;
    }
    // An axis the device lacks keeps its default, the centre.
    JoystickPosition read;
    if (Sdl().JoystickNumAxes(device) > 0)
        read.x = AxisPosition(device, 0);
    if (Sdl().JoystickNumAxes(device) > 1)
        read.y = AxisPosition(device, 1);
    const int buttons = Sdl().JoystickNumButtons(device);
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    for (int b = 0; b < buttons && b < 32; ++b)
        if (Sdl().JoystickGetButton(device, b) != 0)
            read.buttons |= 1u << b;
    *position = read;
    return true;
}

void Joystick_CloseAll()
{
    for (int32_t j = 0; j < kJoysticks; ++j)
        Close(j);
}

} // namespace host
