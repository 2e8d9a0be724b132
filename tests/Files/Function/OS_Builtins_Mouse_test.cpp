/*
 * Drives the mouse built-ins by sending events to the input layer and then asking about buttons
 * and positions by name. A test works in steps: send an event, call IO_Update to make it visible,
 * then ask. Pressed and released hold until the following update, while a held button stays until
 * its release. Positions are scaled from the window's client size to the current room, both of
 * them global state that TearDown resets.
 */
#include "Files/Function/OS_Builtins_Fixtures.h"
#include "support/BuiltinHarness.h"

#include "Files/IO/IO_Input.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Main.h"
#include "Host/Window/GameWindow.h"

namespace {
// The mouse built-ins with the input layer's state set as the window would set it: events go to
// the pending copy and reach the frame state at the next IO_Update.
class OSMouse : public OSBuiltins {
protected:
    void SetUp() override
    {
        OSBuiltins::SetUp();
        // The first update brings over whatever an earlier test left pending, so that the clearing
        // below can remove it. The second one then carries the position 0, 0 into the frame state.
        IO_Update();
        for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
            IO_ClearMouseDevice(device);
        IO_OnMouseMove(0, 0);
        IO_Update();
    }
    void TearDown() override
    {
        for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
            IO_ClearMouseDevice(device);
        IO_OnMouseMove(0, 0);
        IO_Update();
        // The tests point this at a CRoom on their own stack, which is gone by now, so the pointer
        // must not reach the next test.
        Run_CurrentRoom = nullptr;
        host::SetGameWindowClientSize(0, 0);
        OSBuiltins::TearDown();
    }

    // Calls a built-in that is expected to succeed and answers its number. Tests of refused
    // arguments call the harness directly, since an error would fail the expectation in here.
    static double Check(const char* name, std::vector<BuiltinArg> args)
    {
        BuiltinCall call = CallBuiltin(name, args);
        EXPECT_TRUE(call.errors.empty()) << name;
        EXPECT_EQ(call.Kind(), KIND_NUMBER) << name;
        return call.Number();
    }
};

// -1 and 0 ask about the buttons as a whole, any or none; the positive values name single buttons,
// with 5 the highest that is recorded.
constexpr int kAny = -1, kNone = 0, kLeft = 1, kRight = 2, kMiddle = 3, kSide2 = 5;
} // namespace

TEST_F(OSMouse, ButtonTestsReadTheFrameStateOfDeviceZero)
{
    // Nothing held: only "none" answers.
    for (const char* name : {"mouse_check_button", "mouse_check_button_pressed", "mouse_check_button_released"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Check(name, {kNone}), 1.0);
        EXPECT_EQ(Check(name, {kAny}), 0.0);
        EXPECT_EQ(Check(name, {kLeft}), 0.0);
    }

    // An event alone changes nothing until the frame's input update.
    IO_OnMouseButtonDown(kRight, 10, 20);
    EXPECT_EQ(Check("mouse_check_button", {kRight}), 0.0);
    IO_Update();
    EXPECT_EQ(Check("mouse_check_button", {kRight}), 1.0);
    EXPECT_EQ(Check("mouse_check_button", {kAny}), 1.0);
    EXPECT_EQ(Check("mouse_check_button", {kNone}), 0.0);
    EXPECT_EQ(Check("mouse_check_button", {kLeft}), 0.0);
    EXPECT_EQ(Check("mouse_check_button_pressed", {kRight}), 1.0);
    EXPECT_EQ(Check("mouse_check_button_pressed", {kAny}), 1.0);
    EXPECT_EQ(Check("mouse_check_button_released", {kRight}), 0.0);
    // "None" is judged for each state separately: right is held and pressed, but nothing was
    // released in this frame.
    EXPECT_EQ(Check("mouse_check_button_released", {kNone}), 1.0);

    // Pressed lasts one frame; held stays.
    IO_Update();
    EXPECT_EQ(Check("mouse_check_button", {kRight}), 1.0);
    EXPECT_EQ(Check("mouse_check_button_pressed", {kRight}), 0.0);
    // Right is still held, yet no button went down since the last update, so "none" holds for
    // pressed again.
    EXPECT_EQ(Check("mouse_check_button_pressed", {kNone}), 1.0);

    IO_OnMouseButtonUp(kRight, 10, 20);
    IO_Update();
    EXPECT_EQ(Check("mouse_check_button", {kRight}), 0.0);
    EXPECT_EQ(Check("mouse_check_button", {kNone}), 1.0);
    EXPECT_EQ(Check("mouse_check_button_released", {kRight}), 1.0);
    EXPECT_EQ(Check("mouse_check_button_released", {kAny}), 1.0);
    IO_Update();
    // Like pressed, released is gone after one more update.
    EXPECT_EQ(Check("mouse_check_button_released", {kRight}), 0.0);
}

TEST_F(OSMouse, ButtonsAndDevicesOutsideTheirRangesAnswerZero)
{
    IO_OnMouseButtonDown(kSide2, 0, 0);
    IO_Update();
    EXPECT_EQ(Check("mouse_check_button", {kSide2}), 1.0);
    // -2 lies just below "any" and 6 just above the last recorded button; the large values check
    // that nothing is looked up far outside the range.
    for (int button : {-2, 6, 7, 255, 1000}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(Check("mouse_check_button", {button}), 0.0);
        EXPECT_EQ(Check("device_mouse_check_button", {0, button}), 0.0);
    }
    // -1 and 10 are the nearest values outside devices 0 to 9. Even "none" answers 0 for them,
    // whereas an existing device with nothing held answers 1.
    for (int device : {-1, 10, 11, 1000}) {
        SCOPED_TRACE(device);
        for (int button : {kAny, kNone, kSide2}) {
            EXPECT_EQ(Check("device_mouse_check_button", {device, button}), 0.0);
            EXPECT_EQ(Check("Kiko_MouseCheckButtonPressed", {device, button}), 0.0);
            EXPECT_EQ(Check("device_mouse_check_button_released", {device, button}), 0.0);
        }
    }
    // Buttons 6 and up are never recorded.
    IO_OnMouseButtonDown(6, 0, 0);
    IO_Update();
    // Asks for pressed and not for held, because button 5 is still down from the start of the test
    // and would answer for "any".
    EXPECT_EQ(Check("mouse_check_button_pressed", {kAny}), 0.0);
}

TEST_F(OSMouse, DeviceTestsAndTheirTwinsAskTheGivenDevice)
{
    IO_OnMouseButtonDown(kMiddle, 0, 0);
    IO_Update();
    struct Case {
        const char* name;
        int device;
        int button;
        double expected;
    };
    // The rows mix both spellings over held, pressed and released. Device 9 answers 1 for "none"
    // because it exists and is idle.
    const Case cases[] = {
        {"device_mouse_check_button", 0, kMiddle, 1.0},
        {"Kiko_MouseCheckButton", 0, kMiddle, 1.0},
        {"device_mouse_check_button_pressed", 0, kMiddle, 1.0},
        {"Kiko_MouseCheckButtonPressed", 0, kAny, 1.0},
        {"device_mouse_check_button_released", 0, kMiddle, 0.0},
        {"Kiko_MouseCheckButtonReleased", 0, kNone, 1.0},
        // Only device 0 is fed on this platform: the others hold nothing.
        {"device_mouse_check_button", 1, kMiddle, 0.0},
        {"Kiko_MouseCheckButton", 9, kNone, 1.0},
        {"device_mouse_check_button_pressed", 3, kAny, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " device " + std::to_string(c.device));
        EXPECT_EQ(Check(c.name, {c.device, c.button}), c.expected);
    }
}

TEST_F(OSMouse, ArgumentsAreCheckedBeforeAnyTest)
{
    BuiltinCall none = CallBuiltinWithCount("mouse_check_button", 0, {});
    // A wrong count leaves the result undefined, unlike the cloud built-ins, which answer the
    // number 0.
    EXPECT_EQ(none.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(none.errors, Texts{"Illegal argument count"});
    BuiltinCall one = CallBuiltinWithCount("device_mouse_check_button", 1, {0});
    EXPECT_EQ(one.errors, Texts{"Illegal argument count"});
    // Only the kind is supplied, which is enough for the check. The message counts arguments from
    // 1 and names the kind it found.
    BuiltinCall wrong = CallBuiltin("device_mouse_x", {BuiltinArg::Raw(KIND_ARRAY)});
    EXPECT_EQ(wrong.errors, Texts{"device_mouse_x argument 1 incorrect type (array) expecting a Number (KKGI32)"});
    // Numbers are read as int32: 1.9 is the left button.
    IO_OnMouseButtonDown(kLeft, 0, 0);
    IO_Update();
    // The fraction is cut off, not rounded: 1.9 becomes 1, where rounding would give 2, the right
    // button.
    EXPECT_EQ(Check("mouse_check_button", {1.9}), 1.0);
}

TEST_F(OSMouse, PositionsInWindowAndRoomCoordinates)
{
    IO_OnMouseMove(960, 540);
    IO_Update();
    // No room yet: the room position is the window position.
    EXPECT_EQ(Check("device_mouse_x", {0}), 960.0);
    EXPECT_EQ(Check("Kiko_MouseY", {0}), 540.0);
    EXPECT_EQ(Check("device_mouse_raw_x", {0}), 960.0);
    EXPECT_EQ(Check("Kiko_MouseYRaw", {0}), 540.0);

    // A 1280 x 720 room shown in a 1920 x 1080 client area.
    CRoom room;
    room.m_width = 1280;
    room.m_height = 720;
    Run_CurrentRoom = &room;
    host::SetGameWindowClientSize(1920, 1080);
    // 960 * 1280 / 1920 = 640 across and 540 * 720 / 1080 = 360 down. The raw position stays at
    // 960.
    EXPECT_EQ(Check("device_mouse_x", {0}), 640.0);
    EXPECT_EQ(Check("device_mouse_y", {0}), 360.0);
    EXPECT_EQ(Check("Kiko_MouseX", {0}), 640.0);
    EXPECT_EQ(Check("device_mouse_raw_x", {0}), 960.0);
    IO_OnMouseMove(1919, 1);
    IO_Update();
    // Shows that the scaled position is cut to a whole number: 1919 * 1280 / 1920 is about 1279.3
    // and gives 1279, while 1 * 720 / 1080 is about 0.67 and gives 0, not 1.
    EXPECT_EQ(Check("device_mouse_x", {0}), 1279.0);
    EXPECT_EQ(Check("device_mouse_y", {0}), 0.0);

    // A button event carries the position too.
    IO_OnMouseButtonDown(kLeft, 300, 150);
    IO_Update();
    // 300 * 1280 / 1920 = 200 and 150 * 720 / 1080 = 100, with no separate move event sent.
    EXPECT_EQ(Check("device_mouse_x", {0}), 200.0);
    EXPECT_EQ(Check("device_mouse_y", {0}), 100.0);

    // Devices outside 0 to 9 answer 0 in both coordinate systems, even though device 0 is away
    // from the origin at this point.
    for (int device : {-1, 10, 1000}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(Check("device_mouse_x", {device}), 0.0);
        EXPECT_EQ(Check("Kiko_MouseY", {device}), 0.0);
        EXPECT_EQ(Check("device_mouse_raw_x", {device}), 0.0);
        EXPECT_EQ(Check("Kiko_MouseYRaw", {device}), 0.0);
    }
    // Devices 1 to 9 are never fed here: they stay at the window's origin.
    EXPECT_EQ(Check("device_mouse_raw_x", {4}), 0.0);
    EXPECT_EQ(Check("device_mouse_x", {4}), 0.0);
}

TEST_F(OSMouse, HeadlessTheMouseIsAtTheOriginWithNothingHeld)
{
    // No window: no client size, so a room cannot scale the position either.
    CRoom room;
    Run_CurrentRoom = &room;
    // The rest of the test relies on there being no client size, so it stops here if one is set.
    ASSERT_EQ(host::GameWindowClientWidth(), 0);
    EXPECT_EQ(Check("device_mouse_x", {0}), 0.0);
    EXPECT_EQ(Check("device_mouse_y", {0}), 0.0);
    EXPECT_EQ(Check("mouse_check_button", {kAny}), 0.0);
    EXPECT_EQ(Check("mouse_check_button", {kNone}), 1.0);
    IO_OnMouseMove(33, 44);
    IO_Update();
    // With a width of 0 there is nothing to scale by, so 33 and 44 come back unchanged although a
    // room is set.
    EXPECT_EQ(Check("device_mouse_x", {0}), 33.0);
    EXPECT_EQ(Check("device_mouse_y", {0}), 44.0);
}
