#pragma once
// A short session of keys and mouse for recordings (the recorder's tests, the recording fuzz
// target's seeds): frame f of it as events, to be followed by the frame's input update.

#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"

#include <cstdint>

// Key 'A' + f goes down and the previous one up, the left button goes down on even frames and up on
// odd ones at a point that moves, the wheel turns on frame 2.
inline void PressSessionFrame(int32_t f)
{
    IO_OnKeyDown('A' + f, false);
    if (f > 0)
        IO_OnKeyUp('A' + f - 1);
    IO_SetLastKey('A' + f);
    if (f % 2 == 0)
        IO_OnMouseButtonDown(1, 10 * f, 20 * f);
    else
        IO_OnMouseButtonUp(1, 10 * f, 20 * f);
    if (f == 2)
        IO_OnMouseWheelUp();
}
