/*
 * Checks the mouse state a game reads from frame to frame. The handlers only leave events pending,
 * IO_Update turns them into the state of the new frame, and the getters read that state, so a test
 * sends events, updates and then looks. The state is shared by the whole program and outlives a
 * test, which is why the fixture clears it on both sides of each one. The script functions are
 * called through Checked, which also verifies the kind of their result.
 */
#include "Files/Code/Code_Value.h"
#include "Files/IO/IO_Input.h"

#include <gtest/gtest.h>

namespace {
// Starts every test from a frame with nothing held and the pointer at the origin.
class MouseState : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Clearing a device leaves its position alone, so the origin has to be sent as a move, and the
    // second update brings that move into the frame.
    static void Reset()
    {
        IO_Update();
        for (int32_t device = 0; device < IO_MOUSE_DEVICES; ++device)
            IO_ClearMouseDevice(device);
        IO_OnMouseMove(0, 0);
        IO_Update();
    }
};

double Checked(void (*test)(RValue*, CInstance*, CInstance*, int32_t, int32_t), int32_t button, int32_t device)
{
    // Starting from undefined makes a function that writes no result fail the kind check instead
    // of passing as 0.
    RValue result{};
    result.kind = KIND_UNDEFINED;
    test(&result, nullptr, nullptr, button, device);
    EXPECT_EQ(RValue_Kind(result), uint32_t(KIND_NUMBER));
    return result.val;
}
} // namespace

TEST_F(MouseState, EventsReachTheFrameOnlyAtTheNextUpdate)
{
    IO_OnMouseButtonDown(1, 5, 6);
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(Input_GetMouseX(0), 0);
    IO_Update();
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    EXPECT_EQ(IO_Button_Pressed(1, 0), 1);
    EXPECT_EQ(IO_Button_Released(1, 0), 0);
    EXPECT_EQ(IO_GetMouseButton(0), 1);
    EXPECT_EQ(IO_GetLastMouseButton(0), 1);
    EXPECT_EQ(Input_GetMouseX(0), 5);
    EXPECT_EQ(Input_GetMouseY(0), 6);

    // A second down while held raises no second press.
    IO_OnMouseButtonDown(1, 5, 6);
    IO_Update();
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    EXPECT_EQ(IO_Button_Pressed(1, 0), 0);

    // Button 2 goes down and up within one frame. The current button falls to 0 although button 1
    // is still held, while the last button remembers 2.
    IO_OnMouseButtonDown(2, 5, 6);
    IO_OnMouseButtonUp(2, 5, 6);
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 2);
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
}

TEST_F(MouseState, PressAndReleaseBetweenFramesIsSeenOnlyAsReleased)
{
    IO_OnMouseButtonDown(3, 0, 0);
    IO_OnMouseButtonUp(3, 0, 0);
    IO_Update();
    EXPECT_EQ(IO_Button_Down(3, 0), 0);
    EXPECT_EQ(IO_Button_Pressed(3, 0), 0);
    EXPECT_EQ(IO_Button_Released(3, 0), 1);
    IO_Update();
    EXPECT_EQ(IO_Button_Released(3, 0), 0);
}

TEST_F(MouseState, WheelFlagsLastOneFrame)
{
    IO_OnMouseWheelUp();
    IO_Update();
    EXPECT_EQ(IO_Wheel_Up(0), 1);
    EXPECT_EQ(IO_Wheel_Down(0), 0);
    IO_Update();
    EXPECT_EQ(IO_Wheel_Up(0), 0);
    IO_OnMouseWheelDown();
    IO_Update();
    EXPECT_EQ(IO_Wheel_Down(0), 1);
}

TEST_F(MouseState, OutOfRangeButtonsAndDevicesAreIgnoredAndReadAsZero)
{
    // 0 and 6 lie just outside the accepted buttons 1 to 5.
    for (int32_t button : {0, 6, -1})
        IO_OnMouseButtonDown(button, 1, 1);
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    for (int32_t button : {0, 6, -1, 100})
        EXPECT_EQ(IO_Button_Down(button, 0), 0) << button;
    IO_OnMouseButtonDown(4, 1, 1);
    IO_Update();
    for (int32_t device : {-1, 10, 99}) {
        EXPECT_EQ(IO_Button_Down(4, device), 0);
        EXPECT_EQ(IO_Wheel_Up(device), 0);
        EXPECT_EQ(IO_GetMouseButton(device), 0);
    }
    EXPECT_EQ(Input_GetMouseX(10), 0);
    EXPECT_EQ(Input_GetMouseY(0xFFFFFFFFu), 0);
}

TEST_F(MouseState, CheckButtonKnowsAnyAndNone)
{
    // As a button, -1 asks for any and 0 for none, so an idle mouse answers 0 and 1.
    EXPECT_EQ(Checked(Mouse_CheckButton, -1, 0), 0.0);
    EXPECT_EQ(Checked(Mouse_CheckButton, 0, 0), 1.0);
    IO_OnMouseButtonDown(5, 0, 0);
    IO_Update();
    EXPECT_EQ(Checked(Mouse_CheckButton, -1, 0), 1.0);
    EXPECT_EQ(Checked(Mouse_CheckButton, 0, 0), 0.0);
    EXPECT_EQ(Checked(Mouse_CheckButton, 5, 0), 1.0);
    EXPECT_EQ(Checked(Mouse_CheckButtonPressed, 5, 0), 1.0);
    // Button 5 was pressed in this frame, not released, so "none" holds for the releases.
    EXPECT_EQ(Checked(Mouse_CheckButtonReleased, 0, 0), 1.0);
    EXPECT_EQ(Checked(Mouse_CheckButton, 6, 0), 0.0);
    // A device out of range answers 0 even to "none", unlike an idle device.
    EXPECT_EQ(Checked(Mouse_CheckButton, -1, 10), 0.0);
    EXPECT_EQ(Checked(Mouse_CheckButton, 0, 10), 0.0);
}

TEST_F(MouseState, ClearingADeviceKeepsItsPosition)
{
    IO_OnMouseButtonDown(1, 40, 50);
    IO_OnMouseWheelDown();
    IO_Update();
    IO_ClearMouseDevice(0);
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    EXPECT_EQ(IO_Button_Pressed(1, 0), 0);
    EXPECT_EQ(IO_Wheel_Down(0), 0);
    EXPECT_EQ(IO_GetLastMouseButton(0), 0);
    // The pending copy is cleared too: the next frame does not bring the button back.
    IO_Update();
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    EXPECT_EQ(Input_GetMouseX(0), 40);
    EXPECT_EQ(Input_GetMouseY(0), 50);
}
