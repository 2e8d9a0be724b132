/*
 * Points input's window hooks at graphics' GUI and room conversions, and checks that both entries
 * still hold those functions.
 */
#include "Files/Graphics/Graphics_InputHooks.h"

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_WindowHooks.h"

void Graphics_InstallInputHooks()
{
    g_InputWindowHooks = {Display_WindowToGUI, GR_Window_ToRoomCoords};
}

bool Graphics_InputHooksInstalled()
{
    return g_InputWindowHooks.windowToGUI == Display_WindowToGUI &&
           g_InputWindowHooks.windowToRoom == GR_Window_ToRoomCoords;
}
