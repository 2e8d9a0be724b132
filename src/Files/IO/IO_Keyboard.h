#pragma once
// The keyboard state that the frame's key events and the keyboard built-ins read: for each key
// 0 to 255, held, pressed this frame and released this frame, and the any-key flags. As with the
// mouse, window messages write a pending copy that IO_Update carries over once per frame.

#include <cstdint>

constexpr int32_t IO_KEY_COUNT = 256;

// Window-message handlers. A key going down is pressed unless it was already held (auto-repeat);
// a key going up is released. Keys outside 0 to 255 are ignored.
void IO_OnKeyDown(int32_t key);
void IO_OnKeyUp(int32_t key);

// The frame's state of a key; false outside 0 to 255.
bool IO_Key_Down(int32_t key);
bool IO_Key_Pressed(int32_t key);
bool IO_Key_Released(int32_t key);
// Some key was held, pressed or released this frame.
bool IO_AnyKeyDown();
bool IO_AnyKeyPressed();
bool IO_AnyKeyReleased();

// Frame-state writer for input playback; keys outside 0 to 255 are ignored.
void IO_SetKeyState(int32_t key, bool held, bool released, bool pressed);

// The keyboard's share of IO_Update: the pending state becomes the frame's; the pending pressed
// and released marks are cleared.
void IO_UpdateKeyboard();
// Clears the frame's and the pending keyboard state.
void IO_ClearKeyboard();
