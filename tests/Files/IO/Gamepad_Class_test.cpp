/*
 * Drives CGamepad by hand, with no device behind it: a test pushes button and axis values and
 * reads them back through codes that may carry flag bits. A push turns the state before it into
 * the previous one, and the pressed and released reads compare the two, so the order of pushes
 * matters. The later tests cover code translation by pad index, options, and the global pad table
 * with the events raised when a pad comes or goes. That table is shared, so the tests that fill it
 * empty it again.
 */
#include "Files/IO/Gamepad_Class.h"

#include "Files/Run/Run_Events.h"

#include "support/VirtualPad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One button and one axis, with the button/axis values pushed as the next poll.
struct Poll {
    float button;
    float axis;
};

// PushState is given no lengths, so the pad must have been made with exactly the one button and
// one axis held in these arrays.
void Push(CGamepad& pad, Poll poll)
{
    const float buttons[1] = {poll.button};
    const float axes[1] = {poll.axis};
    pad.PushState(buttons, axes);
}
} // namespace

TEST(GamepadClass, DeadZoneScalesAxisReads)
{
    struct Case {
        float deadZone;
        float axis;
        int32_t code;
        float expected;
    };
    // Outside the dead zone the remaining range is stretched back to 0..1 with its sign kept:
    // (0.625 - 0.25) / (1 - 0.25) = 0.5. A dead zone of 1 leaves no range to divide by, yet full
    // deflection must still read 1 or -1.
    const Case cases[] = {
        {0.25f, 0.2f, 0, 0.0f},
        {0.25f, 0.625f, 0, 0.5f},
        {0.25f, -1.0f, 0, -1.0f},
        {0.25f, 0.625f, GAMEPAD_CODE_NEGATE, -0.5f},
        {0.0f, 0.3f, GAMEPAD_CODE_NEGATE, -0.3f},
        {1.0f, 1.0f, 0, 1.0f},
        {1.0f, -1.0f, 0, -1.0f},
        {1.0f, 0.5f, 0, 0.0f},
        {0.25f, 0.625f, 1, 0.0f},  // past the axis count
        {0.25f, 0.625f, -1, 0.0f}, // negative code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dead zone " << c.deadZone << " axis " << c.axis << " code " << c.code);
        CGamepad pad(1, 1);
        pad.m_axisDeadZone = c.deadZone;
        Push(pad, {0.0f, c.axis});
        EXPECT_FLOAT_EQ(pad.AxisValue(c.code), c.expected);
    }
}

TEST(GamepadClass, ThresholdDecidesHeldPressedAndReleased)
{
    CGamepad pad(1, 1);
    Push(pad, {0.4f, 0.0f});
    EXPECT_FALSE(pad.ButtonDown(0));
    // 0.5 itself counts as held, and pressed needs the previous push, here 0.4, to be below the
    // threshold.
    Push(pad, {0.5f, 0.0f});
    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_TRUE(pad.ButtonPressed(0));
    // A button that was already held stays down without being pressed a second time.
    Push(pad, {0.9f, 0.0f});
    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_FALSE(pad.ButtonPressed(0));
    Push(pad, {0.1f, 0.0f});
    EXPECT_FALSE(pad.ButtonDown(0));
    EXPECT_TRUE(pad.ButtonReleased(0));
    // Codes on either side of the button range read as not held, or as 0, instead of reaching
    // outside the arrays.
    EXPECT_FALSE(pad.ButtonDown(1));
    EXPECT_FALSE(pad.ButtonDown(-1));
    EXPECT_FLOAT_EQ(pad.ButtonValue(5), 0.0f);
}

TEST(GamepadClass, AxisReadAsButtonTakesOneSide)
{
    CGamepad pad(1, 1);
    pad.m_axisDeadZone = 0.2f;
    const int32_t negative = GAMEPAD_CODE_AXIS_BUTTON | GAMEPAD_CODE_NEGATIVE_SIDE;
    Push(pad, {0.0f, -0.6f});
    EXPECT_TRUE(pad.ButtonDown(negative));
    EXPECT_TRUE(pad.ButtonPressed(negative));
    // This is the raw -0.6 with its sign flipped, not the rescaled (0.6 - 0.2) / (1 - 0.2) = 0.5
    // that an axis read would give.
    EXPECT_FLOAT_EQ(pad.ButtonValue(negative), 0.6f);
    EXPECT_TRUE(pad.ButtonDown(negative | GAMEPAD_CODE_IGNORED));
    EXPECT_FALSE(pad.ButtonDown(GAMEPAD_CODE_AXIS_BUTTON));
    // -0.1 lies within the dead zone of 0.2, so the negative side lets go; the push before held
    // it, which makes this a release.
    Push(pad, {0.0f, -0.1f});
    EXPECT_FALSE(pad.ButtonDown(negative));
    EXPECT_TRUE(pad.ButtonReleased(negative));
    // The positive side starts at the negated dead zone.
    EXPECT_FLOAT_EQ(pad.ButtonValue(GAMEPAD_CODE_AXIS_BUTTON), -0.1f);
    Push(pad, {0.0f, 0.7f});
    EXPECT_TRUE(pad.ButtonDown(GAMEPAD_CODE_AXIS_BUTTON));
    EXPECT_FALSE(pad.ButtonDown(GAMEPAD_CODE_AXIS_BUTTON | 3)); // past the axis count
    // A button read as an axis.
    Push(pad, {0.75f, 0.0f});
    EXPECT_FLOAT_EQ(pad.AxisValue(GAMEPAD_CODE_AXIS_BUTTON), 0.75f);
}

TEST(GamepadClass, ResizeKeepsOldValuesAndZeroesNewOnes)
{
    CGamepad pad(1, 1);
    Push(pad, {1.0f, 0.5f});
    pad.ResizeWithHats(3, 2, 1);
    EXPECT_FLOAT_EQ(pad.ButtonValue(0), 1.0f);
    EXPECT_FLOAT_EQ(pad.ButtonValue(2), 0.0f);
    EXPECT_FLOAT_EQ(pad.AxisValue(0), 0.5f);
    // These lengths must match the counts given to the resize above: three buttons, two axes and
    // one hat.
    const float buttons[3] = {0, 0, 1};
    const float axes[2] = {0, -1};
    const int32_t hats[1] = {6};
    pad.PushStateWithHats(buttons, axes, hats);
    EXPECT_EQ(pad.GetHatValue(0), 6);
    EXPECT_EQ(pad.GetHatValue(1), 0);
    EXPECT_EQ(pad.GetHatCount(), 0); // not connected
}

TEST(GamepadClass, ConstantsTranslatePerBackEnd)
{
    struct Case {
        int32_t pad;
        int32_t code;
        int32_t button;
        int32_t axis;
    };
    // Pads 0 to 3 use one table and later pads another, so 32769 is 12 on pad 0 but 0 on pad 4. A
    // constant without a translation becomes 0 on the first kind and passes through on the second.
    // The 0x8000 bit in 0x8001 and 0x8003 asks for a negated axis read.
    const Case cases[] = {
        {0, 32769, 12, 12},
        {0, 32777, 5, 5},
        {0, 32778, 4, 4},
        {0, 32784, 3, 3},
        {0, 32786, 0x8001, 0x8001},
        {0, 32788, 0x8003, 0x8003},
        {0, 32768, 0, 0},
        {3, 40000, 0, 0},
        {4, 32769, 0, 0},
        {4, 32777, 8, 8},
        {4, 32786, 1, 1},
        {4, 32768, 32768, 32768},
        {11, 40000, 40000, 40000},
        {0, 7, 7, 7},
        {5, 0x1002, 0x1002, 0x1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pad << " code " << c.code);
        EXPECT_EQ(Gamepad_MapButton(c.pad, c.code), c.button);
        EXPECT_EQ(Gamepad_MapAxis(c.pad, c.code), c.axis);
    }
}

TEST(GamepadClass, VibrationIsClampedAndOptionsAreAbsent)
{
    CGamepad pad(16, 4);
    pad.SetVibration(1.5f, -0.5f);
    EXPECT_FLOAT_EQ(pad.m_vibrationLeft, 1.0f);
    EXPECT_FLOAT_EQ(pad.m_vibrationRight, 0.0f);
    RValue value{};
    RValue_SetNumber(&value, 1.0);
    EXPECT_FALSE(pad.SetOption("led", &value));
    EXPECT_EQ(pad.FindOption("led"), nullptr);

    CGamepad withOptions(1, 1, 1);
    // The third constructor argument is the room for options, so the first one fits and the next
    // gets null. Names match in any letter case.
    ASSERT_NE(withOptions.AddOption("Led"), nullptr);
    EXPECT_EQ(withOptions.AddOption("other"), nullptr);
    EXPECT_TRUE(withOptions.SetOption("LED", &value));
    EXPECT_EQ(withOptions.FindOption("led")->value.val, 1.0);
    withOptions.Reset();
    EXPECT_EQ(withOptions.FindOption("led"), nullptr);
}

TEST(GamepadClass, TableResizesAndFindsIndices)
{
    Gamepad_SetCount(3);
    ASSERT_EQ(g_GamepadCount, 3);
    EXPECT_EQ(Gamepad_Get(2), nullptr);
    CGamepad pad(1, 1);
    g_Gamepads[2] = &pad;
    EXPECT_EQ(Gamepad_Get(2), &pad);
    EXPECT_EQ(Gamepad_IndexOf(&pad), 2);
    EXPECT_EQ(Gamepad_Get(3), nullptr);
    EXPECT_EQ(Gamepad_Get(-1), nullptr);
    // The pad is a local, so the table must drop its pointer before the test returns.
    g_Gamepads[2] = nullptr;
    Gamepad_SetCount(0);
    EXPECT_EQ(Gamepad_IndexOf(&pad), -1);
    Run_ClearQueuedCalls();
}

TEST(GamepadClass, ConnectionChangesRaiseSystemEventsOnce)
{
    using Events = std::vector<std::string>;
    // Taking the events also empties the queue, so this discards whatever earlier tests left
    // there.
    TakePadEvents();
    Gamepad_SetCount(2);
    CGamepad pad(1, 1);
    g_Gamepads[1] = &pad;
    pad.SetConnected(1);
    // The event belongs to the change of state, so repeating the same state must raise nothing.
    pad.SetConnected(1);
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 1"}));
    Push(pad, {1.0f, 0.5f});
    Gamepad_RaiseDiscoveredForAll(); // a restarted game hears of the pads again
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 1"}));
    pad.SetConnected(0);
    pad.SetConnected(0);
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad lost 1"}));
    // Losing the connection also clears the values pushed above, so no button stays held on a
    // missing pad.
    EXPECT_FLOAT_EQ(pad.ButtonValue(0), 0.0f);
    EXPECT_FLOAT_EQ(pad.AxisValue(0), 0.0f);
    Gamepad_RaiseDiscoveredForAll();
    EXPECT_TRUE(TakePadEvents().empty());
    g_Gamepads[1] = nullptr;
    Gamepad_SetCount(0);
}
