// The pause event, facts about the system and the display, and the platform hooks that other
// platforms fill.
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_CheckedMode.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/GameFile/GameFile_General.h"
#include "Files/Support/Support_OS.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Host/Os/Clock.h"

namespace {
// The flag is answered as the number 1 or 0, not as a boolean value.
void F_OsIsPaused(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_IsPaused() ? 1.0 : 0.0);
}

// The language text is only read and stays with the system layer, unlike the region text below,
// which is freed after use.
void F_OsGetLanguage(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, OS_GetLanguage());
}

// OS_GetRegion hands over allocated text, so the shared helper sets the result and frees it. A
// null region reads as the empty string.
void F_OsGetRegion(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    OS_SetTextAndFree(result, OS_GetRegion());
}

void F_GetDevice(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_GetDevice());
}

void F_GetCPUDetails(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_GetCPUDetails());
}

void F_DisplayGetDpiX(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, DisplayGetDpiX());
}

void F_DisplayGetDpiY(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, DisplayGetDpiY());
}

// A lock above 0 keeps the current orientation only; 0 or less gives back the orientations that
// the game's settings allow. The answer is 0.
void F_OsLockOrientation(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!OS_HasArguments(argc, 1))
        return;
    if (KKGetReal(args, 0) > 0.0) {
        // Orientations are numbered in the order of the flags: 0 landscape, 1 portrait, 2
        // landscape flipped, 3 portrait flipped. With 2 the call becomes (false, false, true,
        // false), so exactly one orientation stays allowed. A number outside 0 to 3 would set none
        // of the flags.
        const int current = OS_GetOrientation();
        OS_LockOrientation(current == 0, current == 1, current == 2, current == 3);
    } else {
        // Unlocking goes through the same call, with the flags from the game's settings instead of
        // a single one.
        const OS_AllowedOrientations& o = g_AllowedOrientations;
        OS_LockOrientation(o.landscape, o.portrait, o.landscapeFlipped, o.portraitFlipped);
    }
    RValue_SetNumber(result, 0.0);
}

void F_AnalyticsEvent(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (OS_HasArguments(argc, 1))
        Analytics_Event(KKGetString(args, 0));
}

// An event name, then (parameter name, number) pairs; one malformed pair refuses the whole event.
void F_AnalyticsEventExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!OS_HasArguments(argc, 1))
        return;
    // The name takes one argument and each pair two: 5 arguments give (5 - 1) / 2 = 2 pairs, and
    // the name alone gives 0.
    const int32_t pairs = (argc - 1) / 2;
    for (int32_t i = 0; i < pairs; ++i) {
        // Pair i sits at 1 + 2i and 2 + 2i, so pair 1 is arguments 3 and 4. Only KIND_NUMBER
        // passes as the number; a boolean or an integer kind is refused. The whole list is checked
        // before anything is sent, so a refused event leaves no trace.
        if (RValue_Kind(args[1 + 2 * i]) != KIND_STRING || RValue_Kind(args[2 + 2 * i]) != KIND_NUMBER) {
            KKError("malformed analytics parameter must be string, number pair");
            return;
        }
    }
    const char* name = KKGetString(args, 0);
    // An event without pairs takes the same route as "analytics_event".
    if (pairs > 0)
        Analytics_EventExt(name);
    else
        Analytics_Event(name);
}

void F_ShopLeaveRating(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (!OS_HasArguments(argc, 4))
        return;
    // The texts are dropped; reading them only lets the getter report an argument that has no text
    // form.
    for (int i = 0; i < 4; ++i)
        KKGetString(args, i);
    RValue_SetNumber(result, Shop_LeaveRating());
}

void F_OsGetConfig(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Without a configuration name in the game's settings the script sees "Default".
    KKSetString(result, g_GeneralSettings.configName != nullptr ? g_GeneralSettings.configName : "Default");
}

// Microseconds since the timing base.
void F_GetTimer(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Script numbers are doubles, which hold whole microseconds exactly up to 2^53, about 285
    // years, so the conversion loses nothing in practice.
    RValue_SetNumber(result, static_cast<double>(Timing_Time()));
}

// This platform has no tilt sensor and no keypad.
void F_AnswerZero(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0.0);
}

// Modes 0, 1 and 2 all ask whether the system reports an Internet connection; the default is 1.
void F_OsIsNetworkConnected(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The argument is optional: a call without one runs as mode 1.
    const int32_t mode = argc > 0 ? KKGetInt32(args, 0) : 1;
    // The result is made a valid false before the mode is checked, so the error path below also
    // leaves a boolean behind.
    result->kind = KIND_BOOL;
    result->val = 0.0;
    if (mode < 0 || mode > 2) {
        KKError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", mode);
        return;
    }
    result->val = OS_IsNetworkConnected() ? 1.0 : 0.0;
}

void F_OsPowerSaveEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    OS_PowerSaveEnable(KKGetBool(args, 0));
}

void F_OsSetOrientationLock(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The answer is set before the arguments are converted, so it is 0 whatever the getters do.
    RValue_SetNumber(result, 0.0);
    // The two arguments allow landscape and portrait, in that order; the flipped forms are always
    // switched off. Unlike "os_lock_orientation", neither the current orientation nor the game's
    // settings play a part.
    OS_LockOrientation(KKGetBool(args, 0), KKGetBool(args, 1), false, false);
}

void F_UrlGetDomain(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // A fixed answer: the registered argument is not read.
    KKSetString(result, "localhost");
}

// Release mode is on above 0.5.
void F_ZvlReleaseMode(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Release mode is the opposite of checked mode: 1 turns the checks off, while 0 and exactly
    // 0.5 turn them on. Negating the comparison, rather than writing <= 0.5, also makes a NaN turn
    // them on.
    SetCheckedMode(!(KKGetReal(args, 0) > 0.5));
}
} // namespace

void InitOSSystemFunctions()
{
    // Where a "Kiko_" name follows, it is a second name for the same function, so both have to
    // keep the same behaviour and argument count.
    Function_Add("os_get_config", F_OsGetConfig, 0);
    Function_Add("Kiko_GetConfig", F_OsGetConfig, 0);
    Function_Add("os_is_paused", F_OsIsPaused, 0);
    Function_Add("os_get_language", F_OsGetLanguage, 0);
    Function_Add("os_get_region", F_OsGetRegion, 0);
    Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0);
    Function_Add("os_powersave_enable", F_OsPowerSaveEnable, 1);
    Function_Add("Kiko_GetDevice", F_GetDevice, 0);
    Function_Add("Kiko_GetCPUDetails", F_GetCPUDetails, 0);
    Function_Add("get_timer", F_GetTimer, 0);
    Function_Add("Kiko_GetTimer", F_GetTimer, 0);
    // Six names share one function that answers 0, so scripts written for devices with these
    // sensors still run here.
    Function_Add("device_get_tilt_x", F_AnswerZero, 0);
    Function_Add("Kiko_GetTiltX", F_AnswerZero, 0);
    Function_Add("device_get_tilt_y", F_AnswerZero, 0);
    Function_Add("Kiko_GetTiltY", F_AnswerZero, 0);
    Function_Add("device_get_tilt_z", F_AnswerZero, 0);
    Function_Add("Kiko_GetTiltZ", F_AnswerZero, 0);
    Function_Add("device_is_keypad_open", F_AnswerZero, 0);
    Function_Add("Kiko_IsKeypadOpen", F_AnswerZero, 0);
    Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0);
    Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0);
    Function_Add("os_lock_orientation", F_OsLockOrientation, 1);
    Function_Add("os_set_orientation_lock", F_OsSetOrientationLock, 2);
    Function_Add("url_get_domain", F_UrlGetDomain, 1);
    Function_Add("analytics_event", F_AnalyticsEvent, 1);
    // The list has no fixed length, so -1 is registered in place of a count and the function works
    // out the pairs from argc.
    Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1);
    Function_Add("shop_leave_rating", F_ShopLeaveRating, 4);
    Function_Add("zvl_release_mode", F_ZvlReleaseMode, 1);
}
