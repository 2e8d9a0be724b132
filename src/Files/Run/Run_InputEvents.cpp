/*
 * Turns the state of keys, mouse and joysticks into instance events. The keyboard, joystick and
 * mouse scans read the input state and call the small event functions, which run a subtype either
 * on the listed objects' instances or only on those under the mouse. The mouse position is taken
 * once at the start of Run_MouseEvents and shared by its tests and the getters. Joystick presence
 * and the answer to whether joystick events exist are kept until Run_ResetJoysticks.
 */
#include "Files/Run/Run_InputEvents.h"

#include "Files/Debug/Profiler.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Keyboard.h"
#include "Files/IO/IO_XInput.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventPass.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Host/Input/Joystick.h"
#include "Host/Window/GameWindow.h"
#include "Zorvane_CommandLine.h"

namespace {
constexpr int32_t kFirstScannedKey = 8;
constexpr int32_t kMouseButtons = 3; // left, right, middle
constexpr int32_t kNoButton = 3;
constexpr int32_t kGlobalPress = 12;
constexpr int32_t kGlobalRelease = 13;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kWheelUp = 60;
constexpr int32_t kWheelDown = 61;
// From its base a joystick uses offsets 0 to 3 for directions and 5 to 12 for buttons: 16 to 19
// and 21 to 28 for the first, 31 to 34 and 36 to 43 for the second.
constexpr int32_t kJoystickBases[2] = {16, 31};
// Shares a word with the presence bits 0 and 1, so it must stay clear of them.
constexpr uint32_t kJoystickProbeRequest = 0x10000;
// Readings from 20000 to 44000, both included, count as centred.
constexpr uint32_t kAxisLow = 20000;
constexpr uint32_t kAxisHigh = 44000;
constexpr int32_t kJoystickButtons = 8;
// The asynchronous system event, where pads report being discovered and lost.
constexpr int32_t kAsyncSystemEvent = 75;

struct MousePosition {
    int32_t x = 0;
    int32_t y = 0;
    int32_t previousX = 0;
    int32_t previousY = 0;
};
MousePosition s_mouse;

uint32_t s_joysticksPresent = kJoystickProbeRequest;
int32_t s_hasJoystickEvents = -1; // -1 until counted

bool UnderMouse(CInstance* instance)
{
    return Collision_Point(instance, static_cast<float>(s_mouse.x), static_cast<float>(s_mouse.y), true);
}

// Counts the objects listed for joystick subtypes once and keeps the answer, so a change of the
// objects' events shows only after Run_ResetJoysticks.
bool HasJoystickEvents()
{
    if (s_hasJoystickEvents < 0) {
        int32_t objects = 0;
        for (const int32_t base : kJoystickBases) {
            for (int32_t direction = 0; direction < 4; ++direction)
                objects += Run_ListedObjectCount(EVENT_MOUSE, base + direction);
            for (int32_t button = 1; button <= kJoystickButtons; ++button)
                objects += Run_ListedObjectCount(EVENT_MOUSE, base + 4 + button);
        }
        s_hasJoystickEvents = objects > 0 ? 1 : 0;
    }
    return s_hasJoystickEvents == 1;
}

void ProbeJoysticks()
{
    for (int32_t j = 0; j < 2; ++j) {
        if (host::Joystick_Probe(j))
            s_joysticksPresent |= 1u << j;
        else
            s_joysticksPresent &= ~(1u << j);
    }
}

// Button b runs local subtype b - 1 and global subtype b + 49, so the right button (2) gives 1 and
// 51.
void ButtonDownBlock()
{
    bool anyDown = false;
    for (int32_t b = 1; b <= kMouseButtons; ++b) {
        // A press counts even when the button is already up again, so a quick click still gets its
        // down event.
        if (IO_Button_Down(b, 0) == 0 && IO_Button_Pressed(b, 0) == 0)
            continue;
        anyDown = true;
        Run_MouseLocalEvent(b - 1);
        Run_MouseGlobalEvent(b + 49);
    }
    // Runs once when none of the three buttons was down, and only on instances under the mouse.
    if (!anyDown)
        Run_MouseLocalEvent(kNoButton);
}

// Local subtypes 4 to 6 and global 53 to 55. The shared global press runs once per pressed button,
// so two buttons in one frame run it twice.
void PressBlock()
{
    for (int32_t b = 1; b <= kMouseButtons; ++b) {
        if (IO_Button_Pressed(b, 0) == 0)
            continue;
        Run_MouseLocalEvent(b + 3);
        Run_MouseGlobalEvent(kGlobalPress);
        Run_MouseGlobalEvent(b + 52);
    }
}

// Numbered like the presses: local subtypes 7 to 9, global 56 to 58, and the shared release once
// per button.
void ReleaseBlock()
{
    for (int32_t b = 1; b <= kMouseButtons; ++b) {
        if (IO_Button_Released(b, 0) == 0)
            continue;
        Run_MouseLocalEvent(b + 6);
        Run_MouseGlobalEvent(kGlobalRelease);
        Run_MouseGlobalEvent(b + 55);
    }
}

// Runs the event on the instances of its objects whose mouse-over state has both bits.
void RunByOverState(int32_t subtype, uint16_t bits)
{
    const int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_MOUSE, subtype, stamp, [&](CInstance* instance) {
        if ((instance->m_mouseOverState & bits) == bits)
            PerformInstanceEvent(instance, instance, EVENT_MOUSE, subtype);
    });
}
} // namespace

void Run_KeyEvent(int32_t key)
{
    Run_ObjectListPass(EVENT_KEYBOARD, key);
}

void Run_KeyPressEvent(int32_t key)
{
    Run_ObjectListPass(EVENT_KEYPRESS, key);
}

void Run_KeyReleaseEvent(int32_t key)
{
    Run_ObjectListPass(EVENT_KEYRELEASE, key);
}

void Run_KeyboardEvents()
{
    bool somePressed = IO_AnyKeyPressed();
    bool someDown = somePressed || IO_AnyKeyDown();
    bool someReleased = IO_AnyKeyReleased();
    // A frame without a key held, pressed or released has no key's events to run.
    const int32_t scanEnd = someDown || someReleased ? IO_KEY_COUNT : kFirstScannedKey;
    for (int32_t key = kFirstScannedKey; key < scanEnd; ++key) {
        // The state is asked again key by key, since events run earlier in the scan may have
        // changed it; the flags are raised here to match. A key pressed in this frame gets its
        // held event before its press event.
        if (IO_Key_Down(key) || IO_Key_Pressed(key)) {
            Run_KeyEvent(key);
            someDown = true;
        }
        if (IO_Key_Pressed(key)) {
            Run_KeyPressEvent(key);
            somePressed = true;
        }
        if (IO_Key_Released(key)) {
            Run_KeyReleaseEvent(key);
            someReleased = true;
        }
    }
    // Subtype 1 stands for some key and 0 for none. These three run in idle frames too, when the
    // scan above is skipped and all of them get 0.
    Run_KeyEvent(someDown ? 1 : 0);
    Run_KeyPressEvent(somePressed ? 1 : 0);
    Run_KeyReleaseEvent(someReleased ? 1 : 0);
}

void Run_JoystickEvent(int32_t subtype)
{
    Run_ObjectListPass(EVENT_MOUSE, subtype);
}

void Run_JoystickEvents()
{
    // An object that listens only to the asynchronous system event also needs the pads started,
    // even without joystick events.
    if (HasJoystickEvents() || Run_ListedObjectCount(EVENT_OTHER, kAsyncSystemEvent) > 0)
        Gamepad_Start();
    if (g_DirectInputDisabled || !HasJoystickEvents())
        return;
    if ((s_joysticksPresent & kJoystickProbeRequest) != 0) {
        // Cleared before probing, so the probe runs once per request and not in every frame.
        s_joysticksPresent &= ~kJoystickProbeRequest;
        ProbeJoysticks();
    }
    for (int32_t j = 0; j < 2; ++j) {
        host::JoystickPosition position;
        if ((s_joysticksPresent & (1u << j)) == 0 || !host::Joystick_Read(j, &position))
            continue;
        // The axes are tested separately, so a diagonal runs two direction events. Button 1 is bit
        // 0 of the mask; button 3 of the second joystick gives 31 + 4 + 3 = 38.
        const int32_t base = kJoystickBases[j];
        if (position.x < kAxisLow)
            Run_JoystickEvent(base);
        if (position.x > kAxisHigh)
            Run_JoystickEvent(base + 1);
        if (position.y < kAxisLow)
            Run_JoystickEvent(base + 2);
        if (position.y > kAxisHigh)
            Run_JoystickEvent(base + 3);
        for (int32_t button = 1; button <= kJoystickButtons; ++button)
            if ((position.buttons & (1u << (button - 1))) != 0)
                Run_JoystickEvent(base + 4 + button);
    }
}

// Renews the presence bits at once and leaves a pending probe request standing.
void Run_CheckJoysticks()
{
    if (HasJoystickEvents())
        ProbeJoysticks();
}

// Puts back both start values, so the next joystick pass counts the events again and, if there are
// some, probes again.
void Run_ResetJoysticks()
{
    s_joysticksPresent = kJoystickProbeRequest;
    s_hasJoystickEvents = -1;
}

// The mouse test is made as the pass reaches the instance, so an earlier instance's event can
// still change the outcome for a later one.
void Run_MouseLocalEvent(int32_t subtype)
{
    const int64_t stamp = g_EventPassCounter++;
    Run_ForListedInstances(EVENT_MOUSE, subtype, stamp, [&](CInstance* instance) {
        if (UnderMouse(instance))
            PerformInstanceEvent(instance, instance, EVENT_MOUSE, subtype);
    });
}

// Runs wherever the mouse is, unlike the local event.
void Run_MouseGlobalEvent(int32_t subtype)
{
    Run_ObjectListPass(EVENT_MOUSE, subtype);
}

void Run_MouseEnterLeave()
{
    const int64_t visit = g_EventPassCounter++;
    const auto update = [&](CInstance* instance) {
        instance->m_eventPassStamp = visit;
        const uint16_t current = UnderMouse(instance) ? 1 : 2;
        // Bit 0 means over, bit 1 not over, and bits 2 and 3 mark which of them changed. Going
        // from off (2) to over (1) gives (2 ^ 1) << 2 | 1 = 13, which has both enter bits (5);
        // going back gives 14, which has both leave bits (10). Staying over gives plain 1 and runs
        // nothing. A state of 0 counts as a change either way.
        instance->m_mouseOverState = static_cast<uint16_t>(((instance->m_mouseOverState & 3) ^ current) << 2 | current);
    };
    // An instance listed for both events is visited once: the first visit stamps it.
    Run_ForListedInstances(EVENT_MOUSE, kMouseEnter, visit - 1, update);
    Run_ForListedInstances(EVENT_MOUSE, kMouseLeave, visit - 1, update);
    // Both events run after all states are updated, so an enter event that moves an instance does
    // not alter who gets the leave event. Their fresh stamps are above the visit stamp, so the
    // instances stamped above are not passed over.
    RunByOverState(kMouseEnter, 0x4 | 0x1);
    RunByOverState(kMouseLeave, 0x8 | 0x2);
}

void Run_MouseEvents()
{
    ProfilerScope scope(PROFILE_SECTION, PROFILE_HANDLE_MOUSE);
    // Without a window the mouse position keeps its last values and no mouse event runs.
    if (host::GameWindowHandle() == nullptr)
        return;
    Gesture_Update();
    // Has to come before the new position is read, and both before the events, whose hit tests use
    // s_mouse.
    s_mouse.previousX = s_mouse.x;
    s_mouse.previousY = s_mouse.y;
    s_mouse.x = GR_Window_GetMouseRoomX(0);
    s_mouse.y = GR_Window_GetMouseRoomY(0);
    const bool gameSpeed = Runner_IsNewerGame();
    // Older games run the down events before the press events, newer ones after them; releases
    // follow in both.
    if (!gameSpeed)
        ButtonDownBlock();
    PressBlock();
    if (gameSpeed)
        ButtonDownBlock();
    ReleaseBlock();
    Run_MouseEnterLeave();
    if (IO_Wheel_Up(0) != 0)
        Run_MouseGlobalEvent(kWheelUp);
    if (IO_Wheel_Down(0) != 0)
        Run_MouseGlobalEvent(kWheelDown);
}

// Room position as of the last Run_MouseEvents, so it does not change while the events of a frame
// run.
int32_t Run_MouseX()
{
    return s_mouse.x;
}

int32_t Run_MouseY()
{
    return s_mouse.y;
}

// Position from the Run_MouseEvents before the last one; it equals the current one when the mouse
// rested in between.
int32_t Run_PreviousMouseX()
{
    return s_mouse.previousX;
}

int32_t Run_PreviousMouseY()
{
    return s_mouse.previousY;
}
