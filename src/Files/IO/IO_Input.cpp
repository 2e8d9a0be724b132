/*
 * Collects mouse, wheel and touch input between frames and hands it to the game as one steady
 * state per frame. Window handlers write only the pending side: s_pending for the mouse, s_touches
 * for fingers 1 to 9 and the pending pointer table. IO_Update then clears the one-frame marks,
 * carries the pending side into s_mouse and the button arrays, and lets the virtual keys, gamepads
 * and recorder follow. The getters and button tests read the frame side, while the setters change
 * it directly. Pointer records cross over separately, through IO_CopyPointerRecords.
 */
#include "Files/IO/IO_Input.h"

#include "Files/Code/Code_Value.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/IO/IO_Record.h"
#include "Files/IO/IO_VirtualKey.h"
#include "Files/IO/IO_XInput.h"

#include <algorithm>
#include <cstring>

namespace {
// Button numbers 1 to 5 by device, 0 for none; unlike the byte tables below, these are not
// indexes.
int32_t s_mouseButton[IO_MOUSE_DEVICES] = {};
int32_t s_lastMouseButton[IO_MOUSE_DEVICES] = {};

bool ValidDevice(int32_t device)
{
    return device >= 0 && device < IO_MOUSE_DEVICES;
}

// Accepts 0 as "none", which ValidButton refuses.
bool ButtonOrNone(int32_t button)
{
    return button >= 0 && button <= IO_MOUSE_BUTTONS;
}
} // namespace

int32_t IO_GetMouseButton(int32_t device)
{
    return ValidDevice(device) ? s_mouseButton[device] : 0;
}

// Cannot set 0. A value set on device 0 lasts until IO_Update next takes over the pending button.
void IO_SetMouseButton(int32_t button, int32_t device)
{
    if (ValidDevice(device) && button >= 1 && button <= IO_MOUSE_BUTTONS)
        s_mouseButton[device] = button;
}

int32_t IO_GetLastMouseButton(int32_t device)
{
    return ValidDevice(device) ? s_lastMouseButton[device] : 0;
}

void IO_SetLastMouseButton(int32_t button, int32_t device)
{
    if (ValidDevice(device) && button >= 1 && button <= IO_MOUSE_BUTTONS)
        s_lastMouseButton[device] = button;
}

// Replaces a number outside 0 to 5 with 0 instead of ignoring it, so no older button stays behind.
void IO_PlayMouseButtons(int32_t device, int32_t lastButton, int32_t button)
{
    if (!ValidDevice(device))
        return;
    s_lastMouseButton[device] = ButtonOrNone(lastButton) ? lastButton : 0;
    s_mouseButton[device] = ButtonOrNone(button) ? button : 0;
}

// Mouse state: the frame copy for ten devices and the pending copy of device 0.
namespace {
struct MouseFrame {
    // The second index is the button number less one: button 1 is at 0, button 5 at 4.
    uint8_t held[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t pressed[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t released[IO_MOUSE_DEVICES][IO_MOUSE_BUTTONS];
    uint8_t wheelUp[IO_MOUSE_DEVICES];
    uint8_t wheelDown[IO_MOUSE_DEVICES];
    int32_t x[IO_MOUSE_DEVICES];
    int32_t y[IO_MOUSE_DEVICES];
};

// The mouse as the window messages left it. Pressed, released and wheel marks gather here until
// IO_Update takes and clears them; held bytes and the position persist.
struct MousePending {
    int32_t button;
    int32_t lastButton;
    uint8_t held[IO_MOUSE_BUTTONS];
    uint8_t pressed[IO_MOUSE_BUTTONS];
    uint8_t released[IO_MOUSE_BUTTONS];
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t x;
    int32_t y;
};

MouseFrame s_mouse = {};
MousePending s_pending = {};
// Fingers 1 to 9 between the window's messages and the next frame; a device no finger touched since
// the last frame keeps what other sources set.
struct TouchPending {
    // Set by each touch handler and cleared by IO_Update; while it is 0, the device's frame state
    // is left alone.
    uint8_t changed;
    uint8_t held;
    uint8_t pressed;
    uint8_t released;
    int32_t x;
    int32_t y;
};
// Entry 0 stays unused, because finger 0 goes through the mouse handlers.
TouchPending s_touches[IO_MOUSE_DEVICES] = {};
PointerRecord s_pendingPointers[IO_POINTER_RECORDS] = {};
PointerRecord s_framePointers[IO_POINTER_RECORDS] = {};
// One past the highest pending record written since the tables were cleared: the copy into the
// frame's table each frame stops there, past it both tables hold what clearing left.
int32_t s_pendingPointersWritten = 0;
// True until the first IO_Update that is not fed from a playback file.
bool s_firstUpdate = true;
uint32_t s_frameCounter = 0;

bool ValidButton(int32_t button)
{
    return button >= 1 && button <= IO_MOUSE_BUTTONS;
}

using ButtonBytes = uint8_t (*)[IO_MOUSE_BUTTONS];

// Button -1: any of the five; 0: none of them; 1 to 5: that one; else 0.
double CheckButton(ButtonBytes bytes, int32_t button, int32_t device)
{
    if (!ValidDevice(device))
        return 0.0;
    if (button == -1 || button == 0) {
        bool any = false;
        for (int32_t b = 0; b < IO_MOUSE_BUTTONS; ++b)
            any = any || bytes[device][b] != 0;
        // One comparison serves both questions. With a button set, any is true, so -1 gives 1 and
        // 0 gives 0; with none set, any is false and the results swap.
        return (button == -1) == any ? 1.0 : 0.0;
    }
    return ValidButton(button) && bytes[device][button - 1] != 0 ? 1.0 : 0.0;
}

// Every write to the pending table has to go through here, or the copy into the frame table would
// miss the record. The index is not checked and must be below IO_POINTER_RECORDS.
PointerRecord& PendingPointer(int32_t index)
{
    s_pendingPointersWritten = std::max(s_pendingPointersWritten, index + 1);
    return s_pendingPointers[index];
}

void WritePointer(int32_t state, int32_t x, int32_t y)
{
    PointerRecord& pointer = PendingPointer(0);
    pointer.state = state;
    pointer.x = x;
    pointer.y = y;
    pointer.moved = 0;
}
} // namespace

void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y)
{
    if (!ValidButton(button))
        return;
    // Only the left button drives pointer record 0.
    if (button == 1)
        WritePointer(IO_POINTER_DOWN, x, y);
    s_pending.button = button;
    s_pending.lastButton = button;
    // Has to be tested before held is set below: a second down message without an up between them
    // is no new press.
    if (s_pending.held[button - 1] == 0)
        s_pending.pressed[button - 1] = 1;
    s_pending.held[button - 1] = 1;
    s_pending.x = x;
    s_pending.y = y;
}

void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y)
{
    if (!ValidButton(button))
        return;
    if (button == 1)
        WritePointer(0, x, y);
    // lastButton is left alone, so it still names the button pressed last.
    s_pending.button = 0;
    s_pending.held[button - 1] = 0;
    // A press and release that both arrive between two updates therefore reach the frame as
    // released only.
    s_pending.pressed[button - 1] = 0;
    s_pending.released[button - 1] = 1;
    s_pending.x = x;
    s_pending.y = y;
}

void IO_OnMouseMove(int32_t x, int32_t y)
{
    s_pending.x = x;
    s_pending.y = y;
}

// Keeps a waiting release: a finger that goes up and down again between two frames reports both
// released and pressed. Down followed by up leaves held 0, pressed 0 and released 1, as for the
// mouse.
void IO_OnTouchDown(int32_t finger, int32_t x, int32_t y)
{
    if (finger == 0)
        IO_OnMouseButtonDown(1, x, y);
    else if (ValidDevice(finger))
        s_touches[finger] = {1, 1, 1, s_touches[finger].released, x, y};
}

void IO_OnTouchMove(int32_t finger, int32_t x, int32_t y)
{
    if (finger == 0) {
        IO_OnMouseMove(x, y);
    } else if (ValidDevice(finger)) {
        // The held and pressed bytes stay as they are, so a move does not end or repeat a touch.
        s_touches[finger].changed = 1;
        s_touches[finger].x = x;
        s_touches[finger].y = y;
    }
}

void IO_OnTouchUp(int32_t finger, int32_t x, int32_t y)
{
    if (finger == 0)
        IO_OnMouseButtonUp(1, x, y);
    else if (ValidDevice(finger))
        s_touches[finger] = {1, 0, 0, 1, x, y};
}

// A flag, not a count: several notches before the next update read as one.
void IO_OnMouseWheelUp()
{
    s_pending.wheelUp = 1;
}

void IO_OnMouseWheelDown()
{
    s_pending.wheelDown = 1;
}

void IO_Update()
{
    ++s_frameCounter;
    // Cleared for all ten devices, since these marks last one frame; the held bytes are not
    // touched here.
    std::memset(s_mouse.pressed, 0, sizeof s_mouse.pressed);
    std::memset(s_mouse.released, 0, sizeof s_mouse.released);
    std::memset(s_mouse.wheelUp, 0, sizeof s_mouse.wheelUp);
    std::memset(s_mouse.wheelDown, 0, sizeof s_mouse.wheelDown);
    IO_ClearKeyboardFrameMarks();
    // A "-playback" file stands in for every source of input.
    if (IO_PlayingFromFile()) {
        // Returns before the pending copy is carried over, so what the window messages wrote stays
        // pending and does not mix with the recorded frame.
        IO_ReadFileFrame();
        return;
    }
    // Lets buttons set in the frame state before the first update survive the copy below. It
    // replaces the pending buttons and marks but not the pending position. The pressed, released
    // and wheel bytes taken here were just zeroed above.
    if (s_firstUpdate) {
        s_firstUpdate = false;
        s_pending.button = s_mouseButton[0];
        s_pending.lastButton = s_lastMouseButton[0];
        std::memcpy(s_pending.held, s_mouse.held[0], sizeof s_pending.held);
        std::memcpy(s_pending.pressed, s_mouse.pressed[0], sizeof s_pending.pressed);
        std::memcpy(s_pending.released, s_mouse.released[0], sizeof s_pending.released);
        s_pending.wheelUp = s_mouse.wheelUp[0];
        s_pending.wheelDown = s_mouse.wheelDown[0];
    }
    s_mouse.x[0] = s_pending.x;
    s_mouse.y[0] = s_pending.y;
    // Refreshes the position only; the record's state stays as the left button's handlers set it.
    PointerRecord& pointer = PendingPointer(0);
    pointer.x = s_pending.x;
    pointer.y = s_pending.y;
    pointer.moved = 0;
    IO_UpdateKeyboard();
    s_mouseButton[0] = s_pending.button;
    s_lastMouseButton[0] = s_pending.lastButton;
    std::memcpy(s_mouse.held[0], s_pending.held, sizeof s_pending.held);
    s_mouse.wheelUp[0] = s_pending.wheelUp;
    s_mouse.wheelDown[0] = s_pending.wheelDown;
    // Adds to the bytes zeroed at the top, so a mark set since then is not lost.
    for (int32_t b = 0; b < IO_MOUSE_BUTTONS; ++b) {
        s_mouse.pressed[0][b] |= s_pending.pressed[b];
        s_mouse.released[0][b] |= s_pending.released[b];
    }
    // Without this a single click would count as pressed in every following frame. The held bytes
    // stay, as only an up message or a clear ends them.
    std::memset(s_pending.pressed, 0, sizeof s_pending.pressed);
    std::memset(s_pending.released, 0, sizeof s_pending.released);
    for (int32_t finger = 1; finger < IO_MOUSE_DEVICES; ++finger) {
        TouchPending& touch = s_touches[finger];
        // An untouched finger must not overwrite what other sources set on its device.
        if (touch.changed == 0)
            continue;
        touch.changed = 0;
        s_mouse.x[finger] = touch.x;
        s_mouse.y[finger] = touch.y;
        // A finger drives only button 1, at index 0.
        s_mouse.held[finger][0] = touch.held;
        s_mouse.pressed[finger][0] |= touch.pressed;
        s_mouse.released[finger][0] |= touch.released;
        touch.pressed = 0;
        touch.released = 0;
    }
    s_pending.wheelUp = 0;
    s_pending.wheelDown = 0;
    // Has to follow the copies above, which would overwrite held bytes that virtual keys set on
    // device 0.
    VirtualKey_Update();
    XInput_Poll();
    InputRecorder_Frame();
    // Comes last, so the file gets the frame with every source already applied.
    IO_WriteFileFrame();
}

void IO_Clear()
{
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
}

void IO_OnActivate()
{
    IO_ClearKeys();
    IO_ClearMouseDevice(0);
}

void IO_CopyPointerRecords()
{
    // With only record 0 written this copies 20 bytes instead of the table's 2560.
    std::memcpy(s_framePointers, s_pendingPointers, sizeof s_pendingPointers[0] * s_pendingPointersWritten);
}

// Hands out the table itself, not a copy; its content changes with the next IO_CopyPointerRecords.
PointerRecord* IO_FramePointerRecords()
{
    return s_framePointers;
}

void IO_ResetState()
{
    std::memset(s_framePointers, 0, sizeof s_framePointers);
    std::memset(s_pendingPointers, 0, sizeof s_pendingPointers);
    // Right only because both tables were just zeroed: records past the mark are never copied, so
    // they have to match already.
    s_pendingPointersWritten = 0;
    std::memset(s_touches, 0, sizeof s_touches);
    IO_Clear();
    IO_ResetKeyMap();
}

bool IO_PendingButtonDown(int32_t button)
{
    return ValidButton(button) && s_pending.held[button - 1] != 0;
}

void IO_PendingMousePosition(int32_t* x, int32_t* y)
{
    *x = s_pending.x;
    *y = s_pending.y;
}

int32_t IO_Button_Down(int32_t button, int32_t device)
{
    return ValidDevice(device) && ValidButton(button) ? s_mouse.held[device][button - 1] : 0;
}

int32_t IO_Button_Pressed(int32_t button, int32_t device)
{
    return ValidDevice(device) && ValidButton(button) ? s_mouse.pressed[device][button - 1] : 0;
}

int32_t IO_Button_Released(int32_t button, int32_t device)
{
    return ValidDevice(device) && ValidButton(button) ? s_mouse.released[device][button - 1] : 0;
}

// Mind the order of the flags: released comes before pressed. Only the frame state is written.
void IO_SetButtonState(int32_t button, int32_t device, bool held, bool released, bool pressed)
{
    if (!ValidDevice(device) || !ValidButton(button))
        return;
    s_mouse.held[device][button - 1] = held ? 1 : 0;
    s_mouse.released[device][button - 1] = released ? 1 : 0;
    s_mouse.pressed[device][button - 1] = pressed ? 1 : 0;
}

void IO_SetWheel(int32_t device, bool up, bool down)
{
    if (!ValidDevice(device))
        return;
    s_mouse.wheelUp[device] = up ? 1 : 0;
    s_mouse.wheelDown[device] = down ? 1 : 0;
}

void IO_SetMousePosition(int32_t device, int32_t x, int32_t y)
{
    if (!ValidDevice(device))
        return;
    s_mouse.x[device] = x;
    s_mouse.y[device] = y;
}

int32_t IO_Wheel_Up(int32_t device)
{
    return ValidDevice(device) ? s_mouse.wheelUp[device] : 0;
}

int32_t IO_Wheel_Down(int32_t device)
{
    return ValidDevice(device) ? s_mouse.wheelDown[device] : 0;
}

// The unsigned device makes one comparison enough: -1 arrives as 4294967295 and gives 0.
int32_t Input_GetMouseX(uint32_t device)
{
    return device < uint32_t{IO_MOUSE_DEVICES} ? s_mouse.x[device] : 0;
}

int32_t Input_GetMouseY(uint32_t device)
{
    return device < uint32_t{IO_MOUSE_DEVICES} ? s_mouse.y[device] : 0;
}

void IO_ClearMouseDevice(int32_t device)
{
    if (!ValidDevice(device))
        return;
    s_mouseButton[device] = 0;
    s_lastMouseButton[device] = 0;
    std::memset(s_mouse.held[device], 0, sizeof s_mouse.held[device]);
    std::memset(s_mouse.pressed[device], 0, sizeof s_mouse.pressed[device]);
    std::memset(s_mouse.released[device], 0, sizeof s_mouse.released[device]);
    s_mouse.wheelUp[device] = 0;
    s_mouse.wheelDown[device] = 0;
    // The pending copy has to be cleared too, or the next IO_Update would bring the held buttons
    // back. The position is saved around the reset so that the pointer does not jump to 0, 0.
    if (device == 0) {
        const int32_t x = s_pending.x, y = s_pending.y;
        s_pending = {};
        s_pending.x = x;
        s_pending.y = y;
    }
}

void IO_ClearMouseButton(int32_t button, int32_t device)
{
    if (!ValidDevice(device) || !ValidButton(button))
        return;
    s_mouse.held[device][button - 1] = 0;
    s_mouse.pressed[device][button - 1] = 0;
    s_mouse.released[device][button - 1] = 0;
    // Clears the pending marks as well, so the next update does not restore them. The device's
    // current and last button numbers stay.
    if (device == 0) {
        s_pending.held[button - 1] = 0;
        s_pending.pressed[button - 1] = 0;
        s_pending.released[button - 1] = 0;
    }
}

// On device 0 this lasts until the next IO_Update copies the pending held bytes; on other devices
// it stays until something clears or replaces it.
void IO_SetButtonDown(int32_t button, int32_t device)
{
    if (ValidDevice(device) && ValidButton(button))
        s_mouse.held[device][button - 1] = 1;
}

// Sets the mark without looking at held, and the next IO_Update clears it.
void IO_SetButtonPressed(int32_t button, int32_t device)
{
    if (ValidDevice(device) && ValidButton(button))
        s_mouse.pressed[device][button - 1] = 1;
}

void IO_SetButtonReleased(int32_t button, int32_t device)
{
    if (ValidDevice(device) && ValidButton(button))
        s_mouse.released[device][button - 1] = 1;
}

// The three tests differ only in the byte table they hand to CheckButton; the two instances are
// not used.
void Mouse_CheckButton(RValue* result, CInstance*, CInstance*, int32_t button, int32_t device)
{
    RValue_SetNumber(result, CheckButton(s_mouse.held, button, device));
}

void Mouse_CheckButtonPressed(RValue* result, CInstance*, CInstance*, int32_t button, int32_t device)
{
    RValue_SetNumber(result, CheckButton(s_mouse.pressed, button, device));
}

void Mouse_CheckButtonReleased(RValue* result, CInstance*, CInstance*, int32_t button, int32_t device)
{
    RValue_SetNumber(result, CheckButton(s_mouse.released, button, device));
}
