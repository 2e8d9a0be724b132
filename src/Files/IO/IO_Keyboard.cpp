#include "Files/IO/IO_Keyboard.h"

#include <bitset>

namespace {
struct KeyState {
    std::bitset<IO_KEY_COUNT> held;
    std::bitset<IO_KEY_COUNT> pressed;
    std::bitset<IO_KEY_COUNT> released;
};

KeyState s_frame;
KeyState s_pending;

bool ValidKey(int32_t key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}
} // namespace

void IO_OnKeyDown(int32_t key)
{
    if (!ValidKey(key))
        return;
    if (!s_pending.held[key])
        s_pending.pressed[key] = true;
    s_pending.held[key] = true;
}

void IO_OnKeyUp(int32_t key)
{
    if (!ValidKey(key))
        return;
    s_pending.held[key] = false;
    s_pending.released[key] = true;
}

bool IO_Key_Down(int32_t key)
{
    return ValidKey(key) && s_frame.held[key];
}

bool IO_Key_Pressed(int32_t key)
{
    return ValidKey(key) && s_frame.pressed[key];
}

bool IO_Key_Released(int32_t key)
{
    return ValidKey(key) && s_frame.released[key];
}

bool IO_AnyKeyDown()
{
    return s_frame.held.any();
}

bool IO_AnyKeyPressed()
{
    return s_frame.pressed.any();
}

bool IO_AnyKeyReleased()
{
    return s_frame.released.any();
}

void IO_SetKeyState(int32_t key, bool held, bool released, bool pressed)
{
    if (!ValidKey(key))
        return;
    s_frame.held[key] = held;
    s_frame.released[key] = released;
    s_frame.pressed[key] = pressed;
}

void IO_UpdateKeyboard()
{
    s_frame = s_pending;
    s_pending.pressed.reset();
    s_pending.released.reset();
}

void IO_ClearKeyboard()
{
    s_frame = {};
    s_pending = {};
}
