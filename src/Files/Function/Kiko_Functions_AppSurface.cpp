// The application surface and GUI layer built-ins: switching the application surface and its copy
// to the window, where it is drawn in the window, the GUI layer's size, and mouse positions in GUI
// coordinates.

#include "Files/Function/Kiko_Functions.h"

#include "Files/Code/Code_Array_Build.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Getters.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Input.h"

#include <cmath>

namespace {

void F_ApplicationSurfaceEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // A number above 0.5 counts as true: 1 enables, while 0.5 and 0 disable.
    GR_AppSurface_Enable(KKGetReal(args, 0) > 0.5);
}

void F_ApplicationSurfaceIsEnabled(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, g_AppSurface.enabled ? 1 : 0);
}

void F_ApplicationSurfaceDrawEnable(RValue*, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Sets only the drawing flag; whether the surface itself is enabled stays as it was.
    g_AppSurface.drawEnabled = KKGetReal(args, 0) > 0.5;
}

void F_ApplicationGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GR_Window_GetAppSurfacePosition(&x1, &y1, &x2, &y2);
    // Scripts read the result by index: x1, y1, x2, y2 at 0 to 3.
    CreateArrayOfReals(result, 4, static_cast<double>(x1), static_cast<double>(y1), static_cast<double>(x2),
                       static_cast<double>(y2));
}

void F_DisplayGetGuiWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_GUI_GetWidth());
}

void F_DisplayGetGuiHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue*)
{
    RValue_SetNumber(result, GR_GUI_GetHeight());
}

void F_DisplaySetGuiSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    GUISettings& gui = g_GUISettings;
    gui.width = KKGetInt32(args, 0);
    gui.height = KKGetInt32(args, 1);
    // A fixed size ends maximising. The offsets and scales are reset too, so that nothing of an
    // earlier display_set_gui_maximise stays in the shared settings.
    gui.maximise = false;
    gui.maximiseOffsetX = gui.maximiseOffsetY = GUI_OFFSET_NOT_GIVEN;
    gui.maximiseScaleX = gui.maximiseScaleY = 1.0f;
    RValue_SetNumber(result, 0);
}

void F_DisplaySetGuiMaximise(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    GUISettings& gui = g_GUISettings;
    // Everything is reset before the arguments are read, so an argument left out gets its default
    // and not the value of an earlier call. With the three arguments 2, 2, 10 both scales become 2
    // and the x offset 10, while the y offset stays GUI_OFFSET_NOT_GIVEN.
    gui.maximise = true;
    gui.maximiseOffsetX = gui.maximiseOffsetY = GUI_OFFSET_NOT_GIVEN;
    gui.maximiseScaleX = gui.maximiseScaleY = 1.0f;
    // Drops the size that display_set_gui_size may have stored.
    gui.width = gui.height = -1;
    // Exactly two arguments of -1 mean maximising with the defaults set above. Without this return
    // both scales would become -1. With three or more arguments a -1 is taken as an ordinary
    // scale.
    if (argc == 2 && KKGetFloat(args, 0) == -1.0f && KKGetFloat(args, 1) == -1.0f)
        return;
    if (argc >= 1)
        gui.maximiseScaleX = KKGetFloat(args, 0);
    if (argc >= 2)
        gui.maximiseScaleY = KKGetFloat(args, 1);
    if (argc >= 3)
        gui.maximiseOffsetX = KKGetFloat(args, 2);
    if (argc >= 4)
        gui.maximiseOffsetY = KKGetFloat(args, 3);
}

// The floor of the device's mouse position in GUI coordinates; undefined for a device outside 0-9.
template <bool Vertical> void F_DeviceMouseToGui(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t device = KKGetInt32(args, 0);
    // The check has to come before the casts below, which would turn a negative device into a huge
    // unsigned index.
    if (device < 0 || device >= IO_MOUSE_DEVICES)
        return;
    float guiX = 0, guiY = 0;
    // The conversion works on a whole point, so both axes are read even though one is returned.
    Display_WindowToGUI(static_cast<float>(Input_GetMouseX(static_cast<uint32_t>(device))),
                        static_cast<float>(Input_GetMouseY(static_cast<uint32_t>(device))), &guiX, &guiY);
    // Floor rounds downwards for negative positions too: -0.5 gives -1, where a cast to an integer
    // would give 0.
    RValue_SetNumber(result, std::floor(Vertical ? guiY : guiX));
}
} // namespace

void InitAppSurfaceFunctions()
{
    Function_Add("application_surface_enable", F_ApplicationSurfaceEnable, 1);
    Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0);
    Function_Add("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1);
    Function_Add("application_get_position", F_ApplicationGetPosition, 0);
    Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0);
    Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0);
    Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2);
    // Both spellings bind the same function.
    Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2);
    Function_Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2);
    // The two names differ only in the template argument that picks the axis, so they share the
    // device check and the conversion.
    Function_Add("device_mouse_x_to_gui", F_DeviceMouseToGui<false>, 1);
    Function_Add("device_mouse_y_to_gui", F_DeviceMouseToGui<true>, 1);
}
