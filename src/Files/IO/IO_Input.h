#pragma once
// The keyboard and mouse state that the game reads during a frame. Window messages never write
// it: they write a pending copy (device 0 only, the one mouse this platform feeds), and once per
// frame IO_Update carries the pending copy over into the frame state. Mouse devices are 0 to 9
// and buttons 1 to 5 (left, right, middle, first and second extra button); out-of-range devices
// and buttons are ignored by the setters and read as 0. Main thread only. The keys are in
// IO_Keyboard.h; IO_Update carries both over.

#include <cstdint>

class CInstance;
struct RValue;

constexpr int32_t IO_MOUSE_DEVICES = 10;
constexpr int32_t IO_MOUSE_BUTTONS = 5;

// The frame's mouse button of a device ("mouse_button"), 0 when none is held.
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
// The frame's last button pressed on a device ("mouse_lastbutton").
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

// Window-message handlers (device 0, pending copy). x and y are window client coordinates.
// A button going down sets the pending button and last button, and pressed unless it was held;
// a button going up clears held and pressed, sets released and the pending button to 0.
void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y);
// The pointer moved to the client point.
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnMouseWheelUp();
void IO_OnMouseWheelDown();

// Once per frame, before the step: counts the frame, clears every device's pressed, released and
// wheel bytes, then takes device 0's button, last button, held bytes, wheel flags and window
// position from the pending copy and adds its pressed and released bytes; the pending pressed,
// released and wheel bytes are cleared. The first call first copies the frame state into the
// pending copy. Then the keyboard's pending state is carried over the same way, the gamepads are
// polled and the input recorder records or plays this frame; a "-record" file gets the frame.
// With a "-playback" file, the frame is read from it instead of all of that.
void IO_Update();
// Clears all keyboard, mouse button and wheel state, frame and pending (the positions stay).
void IO_Clear();
// Number of IO_Update calls so far.
uint32_t IO_GetFrameCounter();

// The frame's held / pressed-this-frame / released-this-frame byte of a button (1 to 5).
int32_t IO_Button_Down(int32_t button, int32_t device);
int32_t IO_Button_Pressed(int32_t button, int32_t device);
int32_t IO_Button_Released(int32_t button, int32_t device);
// The frame's wheel flags of a device.
int32_t IO_Wheel_Up(int32_t device);
int32_t IO_Wheel_Down(int32_t device);
// The frame's pointer position of a device in window client coordinates; 0 for any device other
// than 0 to 9.
int32_t Input_GetMouseX(uint32_t device);
int32_t Input_GetMouseY(uint32_t device);

// Frame-state writers for input playback: a button's three bytes (1 to 5, device 0 to 9), a
// device's wheel flags and its window position; out-of-range devices and buttons are ignored.
void IO_SetButtonState(int32_t button, int32_t device, bool held, bool released, bool pressed);
void IO_SetWheel(int32_t device, bool up, bool down);
void IO_SetMousePosition(int32_t device, int32_t x, int32_t y);

// Device 0 as the window messages left it, before IO_Update carries it over: what code that runs
// between frames (the debugger's pause loop) reads.
bool IO_PendingButtonDown(int32_t button);
void IO_PendingMousePosition(int32_t* x, int32_t* y);

// Clears the last button, the button, the three states of all five buttons and both wheel flags
// of a device; for device 0 also in the pending copy. The position stays.
void IO_ClearMouseDevice(int32_t device);

// The button tests of the mouse built-ins: the result becomes the number 1 or 0. Button -1 asks
// for any of buttons 1 to 5, 0 for none of them, 1 to 5 for that button; any other button and
// any device outside 0 to 9 give 0.
void Mouse_CheckButton(RValue* result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void Mouse_CheckButtonPressed(RValue* result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void Mouse_CheckButtonReleased(RValue* result, CInstance* self, CInstance* other, int32_t button, int32_t device);
