// The window built-ins: caption, colour, cursor, fullscreen, position, size and size limits, and
// the mouse in window and room terms. Several names are kept for old games and do nothing.

#include "Files/Function/Function_Graphics_Family.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"

namespace {

// Shared by the numeric getters here. Script numbers are doubles, which hold any 32-bit integer
// exactly.
void SetNumber(RValue* result, double value)
{
    RValue_SetNumber(result, value);
}

void F_WindowSetCaption(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetCaption(KKGetString(args, 0));
}

void F_WindowGetCaption(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    KKSetString(result, GR_Window_GetCaption());
}

void F_WindowSetColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // The script's number is read as signed and its bits are kept as unsigned, so -1 arrives as
    // 0xFFFFFFFF.
    GR_Window_SetColour(static_cast<uint32_t>(KKGetInt32(args, 0)));
}

void F_WindowGetColour(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, GR_Window_GetColour());
}

void F_WindowSetCursor(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetCursor(KKGetInt32(args, 0));
}

void F_WindowGetCursor(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, GR_Window_GetCursor());
}

void F_WindowSetFullscreen(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetFullscreen(KKGetBool(args, 0));
}

void F_WindowGetFullscreen(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    // The flag is answered as the number 1 or 0, not as a boolean value.
    SetNumber(result, GR_Window_GetFullscreen() ? 1.0 : 0.0);
}

// The setter is a template argument, so each limit gets a function of its own with the signature
// Function_Add expects. Only a function taking one int32_t and returning nothing fits.
template <void (*Set)(int32_t)> void F_WindowSetLimit(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    Set(KKGetInt32(args, 0));
}

void F_WindowSetPosition(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetPosition(KKGetInt32(args, 0), KKGetInt32(args, 1));
}

void F_WindowSetSize(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetSize(KKGetInt32(args, 0), KKGetInt32(args, 1));
}

// Passes the four numbers in one call, so position and size reach the window code together rather
// than through the two separate setters above.
void F_WindowSetRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetRectangle(KKGetInt32(args, 0), KKGetInt32(args, 1), KKGetInt32(args, 2), KKGetInt32(args, 3));
}

void F_WindowCenter(RValue*, CInstance*, CInstance*, int32_t, RValue*)
{
    GR_Window_Center();
}

// Counterpart of F_WindowSetLimit for getters without arguments. A getter that needs an argument
// must be wrapped first, as MouseRoomX does, or go through F_WindowViewMouse.
template <int32_t (*Get)()> void F_WindowGet(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, Get());
}

void F_WindowMouseSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    GR_Window_SetMousePosition(KKGetInt32(args, 0), KKGetInt32(args, 1));
}

// Fixes the argument at 0, which gives the function the empty parameter list F_WindowGet needs.
int32_t MouseRoomX()
{
    return GR_Window_GetMouseRoomX(0);
}

int32_t MouseRoomY()
{
    return GR_Window_GetMouseRoomY(0);
}

// For getters that take an argument: the script's first number is handed over as it is, with no
// range check here.
template <int32_t (*Get)(int32_t)> void F_WindowViewMouse(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetNumber(result, Get(KKGetInt32(args, 0)));
}

// Kept for old games.
void F_WindowNothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// Answers for border, icons, sizeable and stay-on-top. Their setters do nothing, so the answer
// stays 0 whatever a script has set before.
void F_WindowAnswerZero(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, 0.0);
}

// Used for window_get_visible, which answers 1 even after window_set_visible was called with 0,
// because that setter is F_WindowNothing.
void F_WindowAnswerOne(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    SetNumber(result, 1.0);
}

} // namespace

// The last argument of each entry is the script argument count, and it has to match what the
// handler reads: four for window_set_rectangle, which reads indexes 0 to 3. Names with two
// spellings share one handler.
void InitGraphicWindowFunctions()
{
    Function_Add("window_set_caption", F_WindowSetCaption, 1);
    Function_Add("window_get_caption", F_WindowGetCaption, 0);
    Function_Add("window_set_color", F_WindowSetColour, 1);
    Function_Add("window_set_colour", F_WindowSetColour, 1);
    Function_Add("window_get_color", F_WindowGetColour, 0);
    Function_Add("window_get_colour", F_WindowGetColour, 0);
    Function_Add("window_set_cursor", F_WindowSetCursor, 1);
    Function_Add("window_get_cursor", F_WindowGetCursor, 0);
    Function_Add("window_set_fullscreen", F_WindowSetFullscreen, 1);
    Function_Add("window_get_fullscreen", F_WindowGetFullscreen, 0);
    // Each of the four limits is its own instance of the same template, so the names differ only
    // in the setter they are bound to.
    Function_Add("window_set_min_width", F_WindowSetLimit<GR_Window_SetMinWidth>, 1);
    Function_Add("window_set_max_width", F_WindowSetLimit<GR_Window_SetMaxWidth>, 1);
    Function_Add("window_set_min_height", F_WindowSetLimit<GR_Window_SetMinHeight>, 1);
    Function_Add("window_set_max_height", F_WindowSetLimit<GR_Window_SetMaxHeight>, 1);
    Function_Add("window_set_position", F_WindowSetPosition, 2);
    Function_Add("window_set_size", F_WindowSetSize, 2);
    Function_Add("window_set_rectangle", F_WindowSetRectangle, 4);
    Function_Add("window_center", F_WindowCenter, 0);
    Function_Add("window_default", F_WindowNothing, 0);
    // Position and size are the client values, as the bound getters show.
    Function_Add("window_get_x", F_WindowGet<GR_Window_GetClientX>, 0);
    Function_Add("window_get_y", F_WindowGet<GR_Window_GetClientY>, 0);
    Function_Add("window_get_width", F_WindowGet<GR_Window_GetClientWidth>, 0);
    Function_Add("window_get_height", F_WindowGet<GR_Window_GetClientHeight>, 0);
    Function_Add("window_get_visible", F_WindowAnswerOne, 0);
    // The setters that do nothing keep their argument counts, so scripts can still call them in
    // the usual form and the argument is ignored.
    Function_Add("window_set_visible", F_WindowNothing, 1);
    Function_Add("window_set_showborder", F_WindowNothing, 1);
    Function_Add("window_set_showicons", F_WindowNothing, 1);
    Function_Add("window_set_sizeable", F_WindowNothing, 1);
    Function_Add("window_set_stayontop", F_WindowNothing, 1);
    Function_Add("window_get_showborder", F_WindowAnswerZero, 0);
    Function_Add("window_get_showicons", F_WindowAnswerZero, 0);
    Function_Add("window_get_sizeable", F_WindowAnswerZero, 0);
    Function_Add("window_get_stayontop", F_WindowAnswerZero, 0);
    // Three families of mouse queries follow: the plain ones take no argument, the view ones take
    // one from the script, and the views ones use the fixed 0 of MouseRoomX and MouseRoomY.
    Function_Add("window_mouse_get_x", F_WindowGet<GR_Window_GetMouseX>, 0);
    Function_Add("window_mouse_get_y", F_WindowGet<GR_Window_GetMouseY>, 0);
    Function_Add("window_mouse_set", F_WindowMouseSet, 2);
    Function_Add("window_view_mouse_get_x", F_WindowViewMouse<GR_Window_GetViewMouseX>, 1);
    Function_Add("window_view_mouse_get_y", F_WindowViewMouse<GR_Window_GetViewMouseY>, 1);
    // Accepts three arguments and ignores them, as the views form does with its two. Of the mouse
    // setters here, only window_mouse_set moves the pointer.
    Function_Add("window_view_mouse_set", F_WindowNothing, 3);
    Function_Add("window_views_mouse_get_x", F_WindowGet<MouseRoomX>, 0);
    Function_Add("window_views_mouse_get_y", F_WindowGet<MouseRoomY>, 0);
    Function_Add("window_views_mouse_set", F_WindowNothing, 2);
}
