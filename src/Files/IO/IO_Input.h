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

// The frame's mouse button of a device ("mouse_button"), 0 when none is held. The setter takes
// buttons 1 to 5 and ignores anything else.
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
// The frame's last button pressed on a device ("mouse_lastbutton"); the setter as above.
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t button, int32_t device);
// Input playback's writer of both: 0 (none) to 5 as recorded; any other value reads as 0.
void IO_PlayMouseButtons(int32_t device, int32_t lastButton, int32_t button);
// Window-message handlers (device 0, pending copy). x and y are window client coordinates.
// A button going down sets the pending button and last button, and pressed unless it was held;
// a button going up clears held and pressed, sets released and the pending button to 0.
void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y);
// The pointer moved to the client point.
void IO_OnMouseMove(int32_t x, int32_t y);
// A finger on a touch surface: finger n drives pointer device n with its button 1; finger 0 is the
// mouse's own device.
void IO_OnTouchDown(int32_t finger, int32_t x, int32_t y);
void IO_OnTouchMove(int32_t finger, int32_t x, int32_t y);
void IO_OnTouchUp(int32_t finger, int32_t x, int32_t y);
void IO_OnMouseWheelUp();
void IO_OnMouseWheelDown();

// Once per frame, before the step: counts the frame, clears every device's pressed, released and
// wheel bytes and the keys' pressed and released bytes, then takes device 0's button, last
// button, held bytes, wheel flags and window position from the pending copy and adds its pressed
// and released bytes (the pending marks are cleared), carries the keyboard over the same way and
// applies the virtual keys. The first call first copies the frame state into the pending copy.
// Then the gamepads are polled and the input recorder records or plays this frame; a "-record"
// file gets the frame. With a "-playback" file, the frame is read from it instead.
void IO_Update();
// Clears the keyboard (text included) and device 0's buttons and wheel, frame and pending; the
// positions and devices 1 to 9 stay.
void IO_Clear();
// An activation change: every key and device 0's buttons are cleared; the text stays.
void IO_OnActivate();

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
// Clears held, pressed and released of one button of one device; device 0 also in the pending copy.
void IO_ClearMouseButton(int32_t button, int32_t device);
// Sets the frame's held, pressed or released byte of a button (virtual keys); ignored out of range.
void IO_SetButtonDown(int32_t button, int32_t device);
void IO_SetButtonPressed(int32_t button, int32_t device);
void IO_SetButtonReleased(int32_t button, int32_t device);

// A pointer: record 0 follows device 0 and its left button. The window writes the pending table;
// the main loop copies it into the frame table before every frame, which the virtual keys read.
struct PointerRecord {
    int32_t state; // negative (0x80000003) while the pointer is down, 0 when up
    int32_t x;     // window client coordinates
    int32_t y;
    int32_t unused;
    int32_t moved; // written 0 with every position update
};
static_assert(sizeof(PointerRecord) == 20);
constexpr int32_t IO_POINTER_RECORDS = 128;
constexpr int32_t IO_POINTER_DOWN = static_cast<int32_t>(0x80000003u);
void IO_CopyPointerRecords();
PointerRecord* IO_FramePointerRecords();
// Zeroes both tables and the fingers waiting for the next frame, and clears the keyboard and device 0
// (start-up).
void IO_ResetState();

// The button tests of the mouse built-ins: the result becomes the number 1 or 0. Button -1 asks
// for any of buttons 1 to 5, 0 for none of them, 1 to 5 for that button; any other button and
// any device outside 0 to 9 give 0.
void Mouse_CheckButton(RValue* result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void Mouse_CheckButtonPressed(RValue* result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void Mouse_CheckButtonReleased(RValue* result, CInstance* self, CInstance* other, int32_t button, int32_t device);
