/*
 * Drives the game speed and draw event builtins by name through CallBuiltin, then checks the
 * answers or the global they switch. The speed and the draw settings are process-wide state, so
 * the fixture resets them around each test.
 */
#include "Files/Function/Function_FrameSettings.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Misc.h"
#include "Files/Room/Room_GameSpeed.h"
#include "Files/Run/Run_Command_State.h"
#include "Files/Run/Run_Main_Services.h"
#include "support/BuiltinHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class FrameSettings : public testing::Test {
protected:
    void SetUp() override
    {
        // A static local is initialised once per process, so later tests do not register the
        // builtins again.
        static const bool registered = (InitGraphicFunctions(), InitMiscFunctions(), true);
        (void)registered;
        GameSpeedTimer::SetFPS(0.0);
    }
    void TearDown() override
    {
        GameSpeedTimer::SetFPS(0.0);
        g_RunValues.drawEventEnabled = true;
        g_DisplayTiming = DisplayTiming{};
    }
};
} // namespace

TEST_F(FrameSettings, GameSpeedIsSetInFramesPerSecondOrMicrosecondsPerFrame)
{
    struct Case {
        double speed;
        int type;
        double fps;     // game_get_speed(0) afterwards
        double perTick; // game_get_speed(1) afterwards
    };
    // Type 0 takes frames per second, type 1 microseconds per frame: 1000000 / 20000 gives 50. A
    // rate of 0 reads back as 0 in both units, with no division by it.
    const Case cases[] = {
        {30, 0, 30, 1000000.0 / 30},
        {20000, 1, 50, 20000},
        {0, 0, 0, 0},  // unset
        {60, 7, 0, 0}, // another type changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " type " + std::to_string(c.type));
        // Clears the rate so that no row can pass on what the row before it left.
        GameSpeedTimer::SetFPS(0.0);
        BuiltinCall set = CallBuiltin("game_set_speed", {c.speed, c.type});
        EXPECT_TRUE(set.errors.empty());
        EXPECT_DOUBLE_EQ(CallBuiltin("game_get_speed", {0}).Number(), c.fps);
        EXPECT_DOUBLE_EQ(CallBuiltin("game_get_speed", {1}).Number(), c.perTick);
    }
}

TEST_F(FrameSettings, NegativeGameSpeedIsAnErrorAndKeepsTheRate)
{
    // A nonzero start tells a kept rate from one reset to 0.
    GameSpeedTimer::SetFPS(40.0);
    BuiltinCall call = CallBuiltin("game_set_speed", {-1, 0});
    EXPECT_EQ(call.errors, std::vector<std::string>{"game_set_speed() - game time can't run backwards"});
    EXPECT_DOUBLE_EQ(CallBuiltin("game_get_speed", {0}).Number(), 40.0);
}

TEST_F(FrameSettings, DrawEventsAreSwitched)
{
    CallBuiltin("draw_enable_drawevent", {0});
    EXPECT_FALSE(g_RunValues.drawEventEnabled);
    CallBuiltin("draw_enable_drawevent", {1});
    EXPECT_TRUE(g_RunValues.drawEventEnabled);
}
