/*
 * These tests drive the gamepad built-ins by name, from the table of pads down to a virtual
 * controller. Pad state is global: the XInput layer fills it, the host's pad layer sits beneath,
 * and the table of built-ins is registered afresh for each test. Bad values come back as errors,
 * as console messages or as fixed answers, depending on the built-in, and the tests pin down
 * which. Input and rumble pass through XInput_Poll, so a change on the virtual pad must be
 * followed by a poll before it is read.
 */
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_XInput.h"
#include "Files/Run/Run_Events.h"
#include "Host/Input/Pads.h"

#include "support/BuiltinHarness.h"
#include "support/VirtualPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {
// Gives each test newly registered gamepad built-ins and started pads, then takes both down again.
class GamepadFunctions : public testing::Test {
protected:
    void SetUp() override
    {
        // Empties the function table first, so rows left by earlier tests in the same process
        // cannot mix with the gamepad ones.
        Function_Free();
        InitGamepadFunctions();
        Gamepad_Start();
    }
    void TearDown() override
    {
        XInput_Shutdown();
        host::Pads_Stop();
        // The queue of calls is global too, so anything the pads queued is dropped here and cannot
        // reach a later test.
        Run_ClearQueuedCalls();
        Function_Free();
    }
};
} // namespace

TEST_F(GamepadFunctions, OutOfRangePadsReadTheirFixedAnswers)
{
    struct Case {
        const char* name;
        std::vector<BuiltinArg> args;
        double number; // NaN: compare the text
        const char* text;
    };
    // Only fills the number column of the text rows. The loop chooses by the text pointer, so this
    // NaN is never compared, and an empty string still counts as text.
    const double text = std::nan("");
    // There are 12 pads, 0 to 11, which makes 12 the first index out of range. The last two rows
    // use valid indices and show the answers for a pad without a controller. Setting a dead zone
    // of 1.5 on pad 12 reports no error, because the index is rejected before the value matters.
    const Case cases[] = {
        {"gamepad_is_connected", {12}, 0, nullptr},
        {"gamepad_is_connected", {-1}, 0, nullptr},
        {"gamepad_get_button_threshold", {40}, 0, nullptr},
        {"gamepad_get_axis_deadzone", {40}, 0, nullptr},
        {"gamepad_button_check", {12, 32769}, 0, nullptr},
        {"gamepad_axis_value", {12, 32785}, 0, nullptr},
        {"gamepad_button_count", {12}, 0, nullptr},
        {"gamepad_set_axis_deadzone", {12, 1.5}, 0, nullptr},
        {"gamepad_get_description", {12}, text, ""},
        {"gamepad_get_mapping", {12}, text, "device index out of range"},
        {"gamepad_get_guid", {12}, text, "device index out of range"},
        {"gamepad_get_guid", {0}, text, "none"},
        {"gamepad_get_mapping", {4}, text, "no mapping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinCall call = CallBuiltin(c.name, c.args);
        ASSERT_TRUE(call.called);
        EXPECT_TRUE(call.errors.empty());
        if (c.text != nullptr)
            EXPECT_EQ(call.Text(), c.text);
        else
            EXPECT_EQ(call.Number(), c.number);
    }
    EXPECT_EQ(CallBuiltin("gamepad_get_device_count").Number(), 12);
    EXPECT_EQ(CallBuiltin("gamepad_is_supported").Number(), host::Pads_Start() ? 1 : 0);
}

// Stays off the fixture, whose SetUp calls Gamepad_Start and would hide that the table is built on
// demand. It therefore does its own cleaning up at the end.
TEST(GamepadStart, ThePadsWaitForTheFirstGamepadBuiltIn)
{
    Function_Free();
    InitGamepadFunctions();
    EXPECT_EQ(g_GamepadCount, 0) << "no pad table before a game reads the pads";
    EXPECT_EQ(CallBuiltin("gamepad_get_device_count").Number(), 12) << "the first call builds the table";
    XInput_Shutdown();
    EXPECT_EQ(g_GamepadCount, 0);
    // The answer is 0 as no pad is connected, but the call has the side effect of building the
    // table again.
    EXPECT_EQ(CallBuiltin("gamepad_is_connected", {0}).Number(), 0);
    EXPECT_EQ(g_GamepadCount, 12) << "after a shutdown, the next call starts them again";
    XInput_Shutdown();
    host::Pads_Stop();
    Run_ClearQueuedCalls();
    Function_Free();
}

TEST_F(GamepadFunctions, DeadZoneAndThresholdAcceptOnlyZeroToOne)
{
    EXPECT_TRUE(CallBuiltin("gamepad_set_axis_deadzone", {0, 1.0}).errors.empty());
    EXPECT_EQ(CallBuiltin("gamepad_get_axis_deadzone", {0}).Number(), 1.0);
    BuiltinCall bad = CallBuiltin("gamepad_set_axis_deadzone", {0, 1.5});
    EXPECT_EQ(bad.errors, std::vector<std::string>{"Axis dead zone is outside the accepted range"});
    // The rejected 1.5 must leave the earlier 1.0 in place. That 1.0 was accepted also shows that
    // the upper bound is inclusive.
    EXPECT_EQ(CallBuiltin("gamepad_get_axis_deadzone", {0}).Number(), 1.0);
    BuiltinCall threshold = CallBuiltin("gamepad_set_button_threshold", {5, -0.1});
    EXPECT_EQ(threshold.errors, std::vector<std::string>{"Button threshold is outside the accepted range"});
    EXPECT_TRUE(CallBuiltin("gamepad_set_button_threshold", {5, 0.25}).errors.empty());
    // 0.25 has an exact binary form, so the exact comparison holds whether it is kept as a float
    // or a double.
    EXPECT_EQ(CallBuiltin("gamepad_get_button_threshold", {5}).Number(), 0.25);
}

TEST_F(GamepadFunctions, OptionsAreAbsentOnThisPlatform)
{
    // A missing option is no error: the setter answers false and the getter undefined, and the
    // reason goes to the console.
    BuiltinCall set = CallBuiltin("gamepad_set_option", {0, "led", 1});
    EXPECT_EQ(set.Kind(), KIND_BOOL);
    EXPECT_EQ(set.Number(), 0);
    EXPECT_TRUE(Mentions(set.console, "Failed to set option 'led' for gamepad 0."));
    BuiltinCall get = CallBuiltin("gamepad_get_option", {0, "led"});
    EXPECT_EQ(get.Kind(), KIND_UNDEFINED);
    EXPECT_TRUE(Mentions(get.console, "Could not get option 'led' for gamepad 0."));
}

TEST_F(GamepadFunctions, HardwareMappingsAreAddedTestedAndListedNewestFirst)
{
    // Kept because the table already holds the built-in rows. A new row must appear in front of
    // this text and leave the rest unchanged.
    const std::string before = CallBuiltin("gamepad_get_hardware_mappings").Text();
    // The built-in rows were pushed in table order, so the last row comes first.
    EXPECT_EQ(before.rfind("7e050920000000000000504944564944,Nintendo Switch Pro Controller,platform:Windows,", 0), 0u);
    EXPECT_NE(before.find("8f0e1200000000000000504944564944,Acme,platform:Windows,a:b0,b:b1,x:b2,"), std::string::npos);
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {"00112233445566778899aabbccddeeff,Mine,a:b4"});
    const std::string after = CallBuiltin("gamepad_get_hardware_mappings").Text();
    // The string given had no platform field and no trailing comma; both are added when the
    // mapping is written out.
    EXPECT_EQ(after, "00112233445566778899aabbccddeeff,Mine,platform:Windows,a:b4,\n" + before);
    BuiltinCall bad = CallBuiltin("gamepad_add_hardware_mapping_from_string", {"no commas"});
    EXPECT_TRUE(Mentions(bad.console, "Unable to parse mapping string - no commas"));

    // A test mapping belongs to one pad and needs no controller there. Removing it brings back the
    // answer of a pad that never had one.
    CallBuiltin("gamepad_test_mapping", {4, "guid,Tested,b:b2"});
    EXPECT_EQ(CallBuiltin("gamepad_get_mapping", {4}).Text(), "guid,Tested,platform:Windows,b:b2,");
    CallBuiltin("gamepad_remove_mapping", {4});
    EXPECT_EQ(CallBuiltin("gamepad_get_mapping", {4}).Text(), "no mapping");
}

TEST_F(GamepadFunctions, ButtonsAndAxesOfAControllerThroughTheConstants)
{
    if (!host::Pads_Start())
        GTEST_SKIP() << "SDL's joystick layer is unavailable";
    VirtualPad pad = VirtualPad::Controller("Functions");
    // The first poll takes in the new controller and the second its input. With B going down
    // between the two, it reads as pressed as well as held.
    XInput_Poll();
    pad.SetButton(VirtualPad::kB, true);
    pad.SetAxis(VirtualPad::kLeftY, 32767);
    XInput_Poll();
    EXPECT_EQ(CallBuiltin("gamepad_is_connected", {0}).Number(), 1);
    EXPECT_EQ(CallBuiltin("gamepad_get_description", {0}).Text(), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(CallBuiltin("gamepad_button_check", {0, 32770}).Number(), 1);
    EXPECT_EQ(CallBuiltin("gamepad_button_check_pressed", {0, 32770}).Number(), 1);
    EXPECT_EQ(CallBuiltin("gamepad_button_check", {0, 32769}).Number(), 0);
    EXPECT_EQ(CallBuiltin("gamepad_button_value", {0, 13}).Number(), 1);
    // The stick was pushed to 32767, the top of the signed 16-bit range, which scales to exactly
    // 1.0.
    EXPECT_EQ(CallBuiltin("gamepad_axis_value", {0, 32786}).Number(), 1.0);
    EXPECT_EQ(CallBuiltin("gamepad_button_count", {0}).Number(), 16);
    EXPECT_EQ(CallBuiltin("gamepad_axis_count", {0}).Number(), 4);
    EXPECT_EQ(CallBuiltin("gamepad_set_vibration", {0, 1.0, 0.0}).Number(), 0);
    // The vibration call itself sends nothing that is checked here; the poll comes first, and full
    // strength 1.0 arrives as 65535. The assertion guards back(), which is undefined on an empty
    // list.
    XInput_Poll();
    ASSERT_FALSE(pad.Rumbles().empty());
    EXPECT_EQ(pad.Rumbles().back().low, 65535);
}
