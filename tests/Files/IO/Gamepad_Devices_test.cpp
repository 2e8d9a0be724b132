// The back ends against SDL virtual devices: controllers in the XInput slots, other joysticks in
// the DirectInput slots, raw or through their hardware mapping.
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/IO_DirectInput.h"
#include "Files/IO/IO_XInput.h"
#include "Host/Input/Pads.h"
#include "Zorvane_CommandLine.h"

#include "support/VirtualPad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Events = std::vector<std::string>;

constexpr int32_t kFirstDirectInput = 4;
// The low byte goes first in a guid, so these two give the leading 8f0e and 1200 that select the
// built-in row.
constexpr uint16_t kAcmeVendor = 0x0e8f, kAcmeProduct = 0x0012;

// Brings the joystick layer up for each test and down again after it. A test chooses when to plug
// in its virtual pads: those present before Start are picked up by it, later ones by the next
// XInput_Poll.
class GamepadDevices : public testing::Test {
protected:
    void SetUp() override
    {
        if (!host::Pads_Start())
            GTEST_SKIP() << "SDL's joystick layer is unavailable";
        XInput_Load();
        // The mapping list outlives a single test, so it is filled only once; loading again would
        // put the same rows in front a second time.
        if (GamepadMapping_Listed() == nullptr)
            Gamepad_LoadMappings();
    }
    void TearDown() override
    {
        XInput_Shutdown();
        host::Pads_Stop();
        // The flag is global, and a test that sets it would otherwise leave the next one without
        // its DirectInput slots.
        g_DirectInputDisabled = false;
        TakePadEvents();
    }
    // The DirectInput flag must be set before this call, because it decides whether the table gets
    // its eight further slots.
    static void Start()
    {
        if (!g_DirectInputDisabled)
            Gamepad_CreateSlots();
        DInput_Init();
    }
    // The slot is dereferenced unchecked, so the index must lie within a table that Start has
    // already set up.
    static CGamepad& Pad(int32_t index) { return *g_Gamepads[index]; }
};
} // namespace

TEST_F(GamepadDevices, TableHoldsFourXInputAndEightDirectInputSlots)
{
    Start();
    EXPECT_EQ(g_GamepadCount, 12);
    for (int32_t i = 0; i < g_GamepadCount; ++i)
        EXPECT_FALSE(Pad(i).IsConnected()) << i;
    EXPECT_TRUE(TakePadEvents().empty());
}

TEST_F(GamepadDevices, WithoutDirectInputTheTableHasFourSlots)
{
    g_DirectInputDisabled = true;
    // The joystick is present from the beginning, so the absence of events below shows that it
    // gets no slot, not that there was nothing to find.
    VirtualPad joystick = VirtualPad::Joystick(4, 2, 0, 0x1111, 0x2222);
    Start();
    EXPECT_EQ(g_GamepadCount, 4);
    XInput_Poll();
    EXPECT_TRUE(TakePadEvents().empty());
}

TEST_F(GamepadDevices, ControllersTakeTheLowestFreeXInputUser)
{
    VirtualPad first = VirtualPad::Controller();
    Start();
    EXPECT_TRUE(Pad(0).IsConnected());
    EXPECT_STREQ(Pad(0).GetDescription(), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 0"}));

    VirtualPad second = VirtualPad::Controller("Second");
    XInput_Poll();
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 1"}));

    // The second controller keeps user 1 when user 0 goes; connected pads are not moved down to
    // close the gap.
    first.Unplug();
    XInput_Poll();
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad lost 0"}));
    EXPECT_FALSE(Pad(0).IsConnected());
    EXPECT_STREQ(Pad(0).GetDescription(), "");

    // Users 0 and 2 are both free now, and the lower one is taken.
    VirtualPad third = VirtualPad::Controller("Third");
    XInput_Poll();
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 0"}));
    EXPECT_TRUE(Pad(1).IsConnected());
}

TEST_F(GamepadDevices, ControllerStateReadsInTheXInputLayout)
{
    VirtualPad pad = VirtualPad::Controller();
    Start();
    pad.SetButton(VirtualPad::kA, true);
    pad.SetButton(VirtualPad::kDpadUp, true);
    pad.SetButton(VirtualPad::kBack, true);
    pad.SetAxis(VirtualPad::kLeftTrigger, 32767);
    pad.SetAxis(VirtualPad::kLeftY, -32768); // fully up
    pad.SetAxis(VirtualPad::kRightY, 32767); // fully down
    pad.SetAxis(VirtualPad::kLeftX, -16384);
    XInput_Poll();
    CGamepad& slot = Pad(0);
    EXPECT_EQ(slot.GetButtonCount(), 16);
    EXPECT_EQ(slot.GetAxisCount(), 4);
    EXPECT_TRUE(slot.ButtonPressed(12));
    EXPECT_TRUE(slot.ButtonDown(Gamepad_MapButton(0, 32769)));  // face button 1
    EXPECT_TRUE(slot.ButtonDown(Gamepad_MapButton(0, 32781)));  // pad up
    EXPECT_TRUE(slot.ButtonDown(Gamepad_MapButton(0, 32777)));  // select: Back
    EXPECT_FALSE(slot.ButtonDown(Gamepad_MapButton(0, 32770))); // face button 2
    // A full trigger becomes the byte 255 and is divided by 256, so it reads just under 1.
    EXPECT_FLOAT_EQ(slot.ButtonValue(10), 255.0f / 256.0f);
    // SDL counts up as negative and this layout as positive. Both Y results fit a flip of -1 - v,
    // which cannot overflow: -32768 becomes 32767, and 32767 becomes -32768, which reads exactly
    // -1 on axis 3.
    EXPECT_FLOAT_EQ(slot.AxisValue(1), 32767.0f / 32768.0f);
    // The translated code carries the negate bit, so through the constant up is negative again.
    EXPECT_FLOAT_EQ(slot.AxisValue(Gamepad_MapAxis(0, 32786)), -32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(slot.AxisValue(3), -1.0f);
    EXPECT_FLOAT_EQ(slot.AxisValue(0), -16384.0f / 32768.0f);

    // The dead zone is applied when a value is read, so it takes effect without another poll: 0.5
    // falls inside 0.6.
    slot.m_axisDeadZone = 0.6f;
    EXPECT_FLOAT_EQ(slot.AxisValue(0), 0.0f);

    pad.SetButton(VirtualPad::kA, false);
    XInput_Poll();
    EXPECT_TRUE(slot.ButtonReleased(12));
    EXPECT_FALSE(slot.ButtonDown(12));
}

TEST_F(GamepadDevices, VibrationIsSentOnEveryPoll)
{
    VirtualPad pad = VirtualPad::Controller();
    Start();
    // This only stores the strengths; the motors are driven by the poll that follows.
    Pad(0).SetVibration(0.5f, 1.0f);
    XInput_Poll();
    ASSERT_FALSE(pad.Rumbles().empty());
    // 0.5 * 65535 = 32767.5, and the fraction is cut off.
    EXPECT_EQ(pad.Rumbles().back().low, 32767);
    EXPECT_EQ(pad.Rumbles().back().high, 65535);
    // Zero has to be sent like any other strength, or the motors would keep the last one.
    Pad(0).SetVibration(0.0f, 0.0f);
    XInput_Poll();
    EXPECT_EQ(pad.Rumbles().back().low, 0);
    EXPECT_EQ(pad.Rumbles().back().high, 0);
}

TEST_F(GamepadDevices, OtherJoysticksReadRawInTheDirectInputSlots)
{
    VirtualPad joystick = VirtualPad::Joystick(6, 3, 1, 0x1234, 0x0001, "Plain Stick");
    Start();
    EXPECT_STREQ(Pad(kFirstDirectInput).GetDescription(), "Plain Stick");
    // Vendor 0x1234 and product 0x0001 appear low byte first, as 3412 and 0100.
    EXPECT_STREQ(Pad(kFirstDirectInput).GetGuid(), "34120100000000000000504944564944");
    joystick.SetButton(5, true);
    joystick.SetAxis(2, -32768);
    joystick.SetHat(0, 1 | 2);
    XInput_Poll();
    CGamepad& slot = Pad(kFirstDirectInput);
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 4"}));
    // Without a mapping the slot takes the device's own counts, and button, axis and hat numbers
    // are the raw ones.
    EXPECT_EQ(slot.GetButtonCount(), 6);
    EXPECT_EQ(slot.GetAxisCount(), 3);
    EXPECT_EQ(slot.GetHatCount(), 1);
    EXPECT_TRUE(slot.ButtonDown(5));
    EXPECT_FLOAT_EQ(slot.AxisValue(2), -1.0f);
    EXPECT_EQ(slot.GetHatValue(0), 3);
    EXPECT_TRUE(slot.ButtonDown(Gamepad_MapButton(kFirstDirectInput, 32774))); // right shoulder: raw 5
    EXPECT_FALSE(Pad(0).IsConnected());
}

TEST_F(GamepadDevices, UnpluggedJoystickFreesItsSlotForTheNextDevice)
{
    VirtualPad first = VirtualPad::Joystick(2, 2, 0, 0x1234, 0x0002, "First");
    VirtualPad second = VirtualPad::Joystick(2, 2, 0, 0x1234, 0x0003, "Second");
    Start();
    XInput_Poll();
    // The device enumerated last takes the first slot.
    EXPECT_STREQ(Pad(kFirstDirectInput).GetDescription(), "Second");
    EXPECT_STREQ(Pad(kFirstDirectInput + 1).GetDescription(), "First");
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 4", "gamepad discovered 5"}));
    // The button is held when the device goes, so the check after the unplugging shows that its
    // state was cleared.
    first.SetButton(0, true);
    XInput_Poll();
    first.Unplug();
    XInput_Poll();
    // "First" sat in slot 5, so that slot is lost, while "Second" stays in slot 4.
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad lost 5"}));
    EXPECT_FALSE(Pad(kFirstDirectInput + 1).ButtonDown(0));
    VirtualPad third = VirtualPad::Joystick(2, 2, 0, 0x1234, 0x0004, "Third");
    XInput_Poll();
    EXPECT_STREQ(Pad(kFirstDirectInput + 1).GetDescription(), "Third");
    EXPECT_EQ(TakePadEvents(), (Events{"gamepad discovered 5"}));
}

TEST_F(GamepadDevices, ListedMappingReordersAJoystick)
{
    // The built-in "Acme" row: a:b0, lefttrigger:b5, dpup:h0.1, rightx:a3, righty:a2, ...
    VirtualPad joystick = VirtualPad::Joystick(14, 5, 1, kAcmeVendor, kAcmeProduct, "Acme raw");
    Start();
    CGamepad& slot = Pad(kFirstDirectInput);
    // The row's name replaces the one the device reports.
    EXPECT_STREQ(slot.GetDescription(), "Acme");
    joystick.SetButton(0, true);
    joystick.SetButton(12, true);
    joystick.SetHat(0, 1);
    joystick.SetAxis(3, 32767);
    joystick.SetAxis(4, -32768);
    XInput_Poll();
    // The 17 mapped buttons come first, followed by the raw ones that no entry uses. Of 14 raw
    // buttons that leaves two, so raw 12 lands at 17. Axes work the same way: four mapped, then
    // raw axis 4.
    EXPECT_EQ(slot.GetButtonCount(), 17 + 2);
    EXPECT_EQ(slot.GetAxisCount(), 4 + 1);
    EXPECT_TRUE(slot.ButtonDown(Gamepad_MapButton(kFirstDirectInput, 32769))); // a
    EXPECT_TRUE(slot.ButtonDown(Gamepad_MapButton(kFirstDirectInput, 32781))); // dpup from the hat
    // Hat value 1 sets the up bit alone, so the neighbouring direction must stay off.
    EXPECT_FALSE(slot.ButtonDown(Gamepad_MapButton(kFirstDirectInput, 32782)));
    EXPECT_TRUE(slot.ButtonDown(17)); // raw button 12 after the 17 mapped ones
    EXPECT_FLOAT_EQ(slot.AxisValue(Gamepad_MapAxis(kFirstDirectInput, 32787)), 1.0f); // rightx: raw 3
    EXPECT_FLOAT_EQ(slot.AxisValue(4), -1.0f);                                        // raw axis 4, unmapped
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(slot.GetMappingString().rfind("8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,", 0), 0u);
}

TEST_F(GamepadDevices, TriggerOnAnAxisReadsFromRestToFull)
{
    VirtualPad joystick = VirtualPad::Joystick(2, 3, 0, 0x1234, 0x0005);
    Start();
    CGamepad& slot = Pad(kFirstDirectInput);
    // The device has no listed row, so the mapping is given to the connected slot directly and is
    // used from the next poll.
    slot.SetMapping("34120500000000000000504944564944,Trigger,lefttrigger:a2,leftx:a0");
    joystick.SetAxis(2, -32768);
    XInput_Poll();
    // The axis runs from -1 to 1 but a trigger from 0 to 1, so the whole travel is halved and
    // shifted: (-1 + 1) / 2 = 0 at rest and (1 + 1) / 2 = 1 when fully pulled.
    EXPECT_FLOAT_EQ(slot.ButtonValue(6), 0.0f);
    joystick.SetAxis(2, 32767);
    XInput_Poll();
    EXPECT_FLOAT_EQ(slot.ButtonValue(6), 1.0f);
    // Axis 2 also stays among the extra axes; axis 0 is used by leftx.
    EXPECT_EQ(slot.GetAxisCount(), 4 + 2);
    // Raw axes 1 and 2 follow the four mapped ones, which puts raw 2 at index 5.
    EXPECT_FLOAT_EQ(slot.AxisValue(5), 1.0f);
    // After the next poll the slot is back to the three raw axes of the device.
    slot.ClearMapping();
    XInput_Poll();
    EXPECT_EQ(slot.GetAxisCount(), 3);
}
