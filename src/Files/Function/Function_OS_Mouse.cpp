// The mouse built-ins: button tests of the input layer's frame state and the mouse positions of
// each device, in room coordinates and in window coordinates.
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Function/Function_OS_Family.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"

namespace {
using ButtonTest = void (*)(RValue*, CInstance*, CInstance*, int32_t, int32_t);

// (button) on device 0.
template <ButtonTest test>
void F_MouseCheck(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    // With too few arguments the error is already raised and the result is left as it came in.
    // Device 0 is fixed here, so this form is the device form with its first argument set to 0.
    if (OS_HasArguments(argc, 1))
        test(result, self, other, KKGetInt32(args, 0), 0);
}

// (device, button).
template <ButtonTest test>
void F_DeviceMouseCheck(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
{
    if (!OS_HasArguments(argc, 2))
        return;
    // Scripts pass the device first, but the test takes the button first, so the two change
    // places: a call with (1, 2) runs the test with button 2 on device 1. Reading the device into
    // a local also fixes the order in which the arguments are converted.
    const int32_t device = KKGetInt32(args, 0);
    test(result, self, other, KKGetInt32(args, 1), device);
}

// One body serves the room and the window positions on both axes; the template argument picks the
// function that maps a device number to a coordinate. The device is passed on unchecked, so range
// handling belongs to that function.
template <int32_t (*position)(int32_t)>
void F_DeviceMousePosition(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (OS_HasArguments(argc, 1))
        RValue_SetNumber(result, position(KKGetInt32(args, 0)));
}

// Window coordinates; a device outside 0 to 9 (also a negative one) gives 0.
int32_t RawMouseX(int32_t device)
{
    // The cast turns a negative device into a very large index, -1 into 4294967295, so it falls
    // outside 0 to 9 at the upper end, just as 10 does.
    return Input_GetMouseX(static_cast<uint32_t>(device));
}

int32_t RawMouseY(int32_t device)
{
    return Input_GetMouseY(static_cast<uint32_t>(device));
}
} // namespace

void InitOSMouseFunctions()
{
    // These three read one argument, the button, and have no second name.
    Function_Add("mouse_check_button", F_MouseCheck<Mouse_CheckButton>, 1);
    Function_Add("mouse_check_button_pressed", F_MouseCheck<Mouse_CheckButtonPressed>, 1);
    Function_Add("mouse_check_button_released", F_MouseCheck<Mouse_CheckButtonReleased>, 1);
    // From here on each built-in is registered twice, under a "device_mouse_" name and a "Kiko_"
    // name. Both names share one template instance, so a change to the function shows under both.
    Function_Add("device_mouse_check_button", F_DeviceMouseCheck<Mouse_CheckButton>, 2);
    Function_Add("Kiko_MouseCheckButton", F_DeviceMouseCheck<Mouse_CheckButton>, 2);
    Function_Add("device_mouse_check_button_pressed", F_DeviceMouseCheck<Mouse_CheckButtonPressed>, 2);
    Function_Add("Kiko_MouseCheckButtonPressed", F_DeviceMouseCheck<Mouse_CheckButtonPressed>, 2);
    Function_Add("device_mouse_check_button_released", F_DeviceMouseCheck<Mouse_CheckButtonReleased>, 2);
    Function_Add("Kiko_MouseCheckButtonReleased", F_DeviceMouseCheck<Mouse_CheckButtonReleased>, 2);
    Function_Add("device_mouse_x", F_DeviceMousePosition<GR_Window_GetMouseRoomX>, 1);
    Function_Add("Kiko_MouseX", F_DeviceMousePosition<GR_Window_GetMouseRoomX>, 1);
    Function_Add("device_mouse_y", F_DeviceMousePosition<GR_Window_GetMouseRoomY>, 1);
    Function_Add("Kiko_MouseY", F_DeviceMousePosition<GR_Window_GetMouseRoomY>, 1);
    Function_Add("device_mouse_raw_x", F_DeviceMousePosition<RawMouseX>, 1);
    Function_Add("Kiko_MouseXRaw", F_DeviceMousePosition<RawMouseX>, 1);
    Function_Add("device_mouse_raw_y", F_DeviceMousePosition<RawMouseY>, 1);
    Function_Add("Kiko_MouseYRaw", F_DeviceMousePosition<RawMouseY>, 1);
}
