// The gesture settings: setters take seconds, inches or degrees (times are kept in whole
// microseconds) and answer nothing; getters answer reals. No setter checks its range.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/IO_Gesture.h"

namespace {
// Script seconds times this give the stored unit.
constexpr double kMicroseconds = 1000000.0;

// The field is a template argument, so one body serves each of the time settings.
template <int64_t GestureSettings::*time> void F_SetTime(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The cast drops what is below a microsecond: 0.25 is stored as 250000, and 0.0000015 as 1.
    g_GestureSettings.*time = static_cast<int64_t>(KKGetReal(args, 0) * kMicroseconds);
}

template <int64_t GestureSettings::*time> void F_GetTime(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The division is done in double, so the fraction survives: 250000 reads back as 0.25.
    RValue_SetNumber(result, static_cast<double>(g_GestureSettings.*time) / kMicroseconds);
}

template <float GestureSettings::*value> void F_SetFloat(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Stored as float, so a script's 0.1 reads back as the nearest float, slightly off the double
    // 0.1.
    g_GestureSettings.*value = KKGetFloat(args, 0);
}

template <float GestureSettings::*value> void F_GetFloat(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_GestureSettings.*value);
}

void F_SetTapCount(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // This setting is a flag, not a number: whatever is written, the getter answers 1 or 0, so a 3
    // does not read back as 3.
    g_GestureSettings.tapCount = KKGetBool(args, 0);
}

void F_GetTapCount(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_GestureSettings.tapCount ? 1.0 : 0.0);
}
} // namespace

// Each setter has a getter with "get_" in its name, and the two must bind the same member. The
// template parameter types keep the kinds apart: giving a time field to F_SetFloat does not
// compile.
void Gesture_RegisterFunctions()
{
    using G = GestureSettings;
    Function_Add("gesture_drag_time", F_SetTime<&G::dragTime>, 1);
    Function_Add("gesture_drag_distance", F_SetFloat<&G::dragDistance>, 1);
    Function_Add("gesture_flick_speed", F_SetFloat<&G::flickSpeed>, 1);
    Function_Add("gesture_double_tap_time", F_SetTime<&G::doubleTapTime>, 1);
    Function_Add("gesture_double_tap_distance", F_SetFloat<&G::doubleTapDistance>, 1);
    Function_Add("gesture_pinch_distance", F_SetFloat<&G::pinchDistance>, 1);
    Function_Add("gesture_pinch_angle_towards", F_SetFloat<&G::pinchAngleTowards>, 1);
    Function_Add("gesture_pinch_angle_away", F_SetFloat<&G::pinchAngleAway>, 1);
    Function_Add("gesture_rotate_time", F_SetTime<&G::rotateTime>, 1);
    Function_Add("gesture_rotate_angle", F_SetFloat<&G::rotateAngle>, 1);
    Function_Add("gesture_tap_count", F_SetTapCount, 1);
    Function_Add("gesture_get_drag_time", F_GetTime<&G::dragTime>, 0);
    Function_Add("gesture_get_drag_distance", F_GetFloat<&G::dragDistance>, 0);
    Function_Add("gesture_get_flick_speed", F_GetFloat<&G::flickSpeed>, 0);
    Function_Add("gesture_get_double_tap_time", F_GetTime<&G::doubleTapTime>, 0);
    Function_Add("gesture_get_double_tap_distance", F_GetFloat<&G::doubleTapDistance>, 0);
    Function_Add("gesture_get_pinch_distance", F_GetFloat<&G::pinchDistance>, 0);
    Function_Add("gesture_get_pinch_angle_towards", F_GetFloat<&G::pinchAngleTowards>, 0);
    Function_Add("gesture_get_pinch_angle_away", F_GetFloat<&G::pinchAngleAway>, 0);
    Function_Add("gesture_get_rotate_time", F_GetTime<&G::rotateTime>, 0);
    Function_Add("gesture_get_rotate_angle", F_GetFloat<&G::rotateAngle>, 0);
    Function_Add("gesture_get_tap_count", F_GetTapCount, 0);
}
