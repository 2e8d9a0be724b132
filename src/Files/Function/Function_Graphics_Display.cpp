// The display built-ins: the display's size and refresh rate, the mouse on the desktop, the
// display reset with its anti-aliasing and vertical-sync wishes, the frame timing method and the
// visible parts of a rectangle on each screen.

#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_DisplayTiming.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Support/Support_OS_Hooks.h"
#include "Files/Support/Support_OS_Input.h"
#include "Host/Os/Clock.h"
#include "Host/Window/GameWindowProperties.h"

#include <vector>

namespace {

void F_DisplayGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_Display_GetWidth());
}

void F_DisplayGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_Display_GetHeight());
}

void F_DisplayGetFrequency(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Read from the shared timing state, not asked of the display at the time of the call.
    RValue_SetNumber(result, g_DisplayTiming.refreshRate);
}

// The cursor on the desktop; without a window the desktop is the client area at the origin.
void DesktopMouse(int32_t* x, int32_t* y)
{
    if (!host::DesktopMousePosition(x, y)) {
        *x = GR_Window_GetMouseX();
        *y = GR_Window_GetMouseY();
    }
}

void F_DisplayMouseGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Left uninitialised because DesktopMouse fills both, either from the desktop or from the
    // window. Each getter takes its own reading, so an x and a y fetched one after the other can
    // belong to different cursor positions.
    int32_t x, y;
    DesktopMouse(&x, &y);
    RValue_SetNumber(result, x);
}

void F_DisplayMouseGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    int32_t x, y;
    DesktopMouse(&x, &y);
    RValue_SetNumber(result, y);
}

void F_DisplayMouseSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t x = KKGetInt32(args, 0);
    const int32_t y = KKGetInt32(args, 1);
    // Without focus the request is dropped silently, so a game in the background does not move the
    // user's cursor.
    if (OS_WindowHasFocus())
        host::WarpDesktopMouse(x, y);
}

// Registered for one argument, as games call it with one or two: the vertical-sync wish is read
// only when it was given.
void F_DisplayReset(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GR_Display_SetAntiAliasLevel(KKGetInt32(args, 0));
    // With one argument the earlier vertical-sync setting stays in force; args[1] must not be read
    // then.
    if (argc >= 2)
        g_DisplayTiming.vsync = KKGetBool(args, 1);
    // The countdown is shared state: this call only arms it, and whoever counts it down does the
    // further work.
    g_DisplayTiming.windowChangeCountdown = 1;
}

void F_DisplaySetTimingMethod(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // 0 selects sleeping and 1 the other method; for other numbers neither branch runs and the
    // current method stays.
    const int32_t method = KKGetInt32(args, 0);
    if (method == 0)
        g_DisplayTiming.sleepTimingMethod = true;
    else if (method == 1)
        g_DisplayTiming.sleepTimingMethod = false;
}

void F_DisplayGetTimingMethod(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // Mirrors the setter's numbering, so a value read here can be passed back to
    // display_set_timing_method unchanged.
    RValue_SetNumber(result, g_DisplayTiming.sleepTimingMethod ? 0.0 : 1.0);
}

void F_DisplaySetSleepMargin(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Timing_SetSleepMargin(KKGetInt32(args, 0));
}

void F_DisplayGetSleepMargin(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, Timing_GetSleepMargin());
}

// Kept for old games: nothing to set on this platform.
void F_DisplayNothing(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, 0.0);
}

// Returns the numbers as one flat script array, in the order the window code delivers them; the
// result is an empty array when there are none.
void F_WindowGetVisibleRects(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::vector<double> numbers =
        GR_Window_GetVisibleRects(KKGetReal(args, 0), KKGetReal(args, 1), KKGetReal(args, 2), KKGetReal(args, 3));
    RefDynamicArrayOfRValue* array = CreateArray();
    // Touching the last index first grows the array in one step: 8 numbers touch index 7. An empty
    // list has to skip this, since its last index would be -1.
    if (!numbers.empty())
        array->ItemForWrite(static_cast<int32_t>(numbers.size()) - 1);
    // The loop goes by the array's length, which the step above has made equal to the count of
    // numbers, so both are indexed in range.
    for (int32_t i = 0; i < array->GetLength(); ++i)
        RValue_SetNumber(array->GetItem(i), numbers[static_cast<size_t>(i)]);
    // The result is filled in by hand: the kind tells readers that the value's payload is the
    // array pointer, so pointer and kind must be set together.
    result->pArray = array;
    result->flags = 0;
    result->kind = KIND_ARRAY;
}

void F_DisplayGetOrientation(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, OS_GetOrientation());
}

} // namespace

void InitGraphicDisplayFunctions()
{
    Function_Add("display_get_width", F_DisplayGetWidth, 0);
    Function_Add("display_get_height", F_DisplayGetHeight, 0);
    Function_Add("display_get_frequency", F_DisplayGetFrequency, 0);
    Function_Add("display_get_orientation", F_DisplayGetOrientation, 0);
    Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0);
    Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0);
    Function_Add("display_mouse_set", F_DisplayMouseSet, 2);
    Function_Add("display_reset", F_DisplayReset, 1);
    Function_Add("display_set_timing_method", F_DisplaySetTimingMethod, 1);
    Function_Add("display_get_timing_method", F_DisplayGetTimingMethod, 0);
    Function_Add("display_set_sleep_margin", F_DisplaySetSleepMargin, 1);
    Function_Add("display_get_sleep_margin", F_DisplayGetSleepMargin, 0);
    // The two functions that do nothing stay registered so that scripts naming them still find
    // them, and they get 0.
    Function_Add("display_set_windows_alternate_sync", F_DisplayNothing, 1);
    Function_Add("display_set_ui_visibility", F_DisplayNothing, 1);
    Function_Add("window_get_visible_rects", F_WindowGetVisibleRects, 4);
    // The screen-save built-ins are registered as part of this group, so they need no call of
    // their own in InitGraphicFunctions.
    InitScreenSaveFunctions();
}
