#pragma once
// The least of the input state that the built-in variables read and write: the mouse buttons of
// each device, the keyboard key, last key, last character and the keyboard string. Devices and
// their events are not here yet.

#include <cstdint>

int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t button, int32_t device);
int32_t IO_GetKeyboardKey();
// Keys outside 0 to 255 are ignored.
void IO_SetKeyboardKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t character);
// The typed text as UTF-8.
const char* IO_GetKeyboardString();
// Keeps at most the first 1024 code points; null empties it.
void IO_SetKeyboardString(const char* text);
