/*
 * Converts between the game speed a script gives or asks for, as a rate or as a frame length, and
 * the frames per second kept by the game speed timer.
 */
#include "Files/Function/Function_FrameSettings.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Room/Room_GameSpeed.h"

namespace {
constexpr int32_t kFramesPerSecond = 0;
constexpr int32_t kMicrosecondsPerFrame = 1;
} // namespace

void F_GameSetSpeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const double speed = KKGetReal(args, 0);
    const int32_t type = KKGetInt32(args, 1);
    if (speed < 0.0) {
        KKError("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is settled before the type is looked at, so a frame length of 0 never reaches the
    // division. With type 1, 20000 becomes 50 frames per second; an unknown type changes nothing.
    if (speed == 0.0)
        GameSpeedTimer::SetFPS(0.0);
    else if (type == kFramesPerSecond)
        GameSpeedTimer::SetFPS(speed);
    else if (type == kMicrosecondsPerFrame)
        GameSpeedTimer::SetFPS(1000000.0 / speed);
}

void F_GameGetSpeed(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The negated comparison also catches NaN, which then reads as 0.
    if (!(g_GameSpeedTimer.framesPerSecond > 0.0)) {
        RValue_SetNumber(result, 0.0);
        return;
    }
    const double fps = GameSpeedTimer::GetFPS();
    RValue_SetNumber(result, KKGetInt32(args, 0) == kMicrosecondsPerFrame ? 1000000.0 / fps : fps);
}
