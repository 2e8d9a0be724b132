#include "Host/Input/Joystick.h"

#include "Host/Input/Pads.h"

#include <SDL.h>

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
        SDL_JoystickClose(s_joysticks[joystick]);
    s_joysticks[joystick] = nullptr;
}

uint32_t AxisPosition(SDL_Joystick* joystick, int axis)
{
    return static_cast<uint32_t>(SDL_JoystickGetAxis(joystick, axis) + kAxisCentre);
}
} // namespace

bool Joystick_Probe(int32_t joystick)
{
    if (!ValidJoystick(joystick))
        return false;
    Close(joystick);
    if (!Pads_Start())
        return false;
    SDL_JoystickUpdate();
    if (joystick >= SDL_NumJoysticks())
        return false;
    s_joysticks[joystick] = SDL_JoystickOpen(joystick);
    return s_joysticks[joystick] != nullptr;
}

bool Joystick_Read(int32_t joystick, JoystickPosition* position)
{
    if (!ValidJoystick(joystick) || s_joysticks[joystick] == nullptr)
        return false;
    SDL_Joystick* device = s_joysticks[joystick];
    if (!SDL_JoystickGetAttached(device)) {
        Close(joystick);
        return false;
    }
    JoystickPosition read;
    if (SDL_JoystickNumAxes(device) > 0)
        read.x = AxisPosition(device, 0);
    if (SDL_JoystickNumAxes(device) > 1)
        read.y = AxisPosition(device, 1);
    const int buttons = SDL_JoystickNumButtons(device);
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(device, b) != 0)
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
