/*
 * Gives scripts their access to cameras and views by adding a row for each built-in to the
 * function table: script name, handler and argument count. The handlers are declared in the camera
 * functions header, and InitCameraFunctions only registers them, without touching a camera or a
 * view. The camera_* rows come first, then the view_* rows. A count must match what its handler
 * reads, so changing a handler's arguments means changing its row here too.
 */
#include "Files/Function/Function_Camera.h"

#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Support_CameraFunctions.h"

void InitCameraFunctions()
{
    // A count of 0 marks a built-in that takes nothing from the script, as here and in the two
    // getters for the active and default camera.
    Function_Add("camera_create", F_CameraCreate, 0);
    Function_Add("camera_create_view", F_CameraCreateView, 4);
    Function_Add("camera_destroy", F_CameraDestroy, 1);
    Function_Add("camera_apply", F_CameraApply, 1);
    Function_Add("camera_get_active", F_CameraGetActive, 0);
    Function_Add("camera_get_default", F_CameraGetDefault, 0);
    Function_Add("camera_set_default", F_CameraSetDefault, 1);
    Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2);
    Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2);
    Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2);
    Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2);
    Function_Add("camera_set_end_script", F_CameraSetEndScript, 2);
    // Position, size, speed and border are each set as a pair in one call, the camera plus two
    // values, but read back through two getters of one argument, since a call returns a single
    // value.
    Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3);
    Function_Add("camera_set_view_size", F_CameraSetViewSize, 3);
    Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3);
    Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3);
    Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2);
    Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2);
    Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1);
    Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1);
    Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1);
    Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1);
    Function_Add("camera_get_end_script", F_CameraGetEndScript, 1);
    Function_Add("camera_get_view_x", F_CameraGetViewX, 1);
    Function_Add("camera_get_view_y", F_CameraGetViewY, 1);
    Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1);
    Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1);
    Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1);
    Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1);
    Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1);
    Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1);
    Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1);
    Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1);
    // Each view getter has a setter of the same name further down: the getter takes the view
    // alone, the setter the view and the new value. A new view property needs both rows.
    Function_Add("view_get_camera", F_ViewGetCamera, 1);
    Function_Add("view_get_visible", F_ViewGetVisible, 1);
    Function_Add("view_get_xport", F_ViewGetXport, 1);
    Function_Add("view_get_yport", F_ViewGetYport, 1);
    Function_Add("view_get_wport", F_ViewGetWport, 1);
    Function_Add("view_get_hport", F_ViewGetHport, 1);
    Function_Add("view_get_surface_id", F_ViewGetSurfaceId, 1);
    Function_Add("view_set_camera", F_ViewSetCamera, 2);
    Function_Add("view_set_visible", F_ViewSetVisible, 2);
    Function_Add("view_set_xport", F_ViewSetXport, 2);
    Function_Add("view_set_yport", F_ViewSetYport, 2);
    Function_Add("view_set_wport", F_ViewSetWport, 2);
    Function_Add("view_set_hport", F_ViewSetHport, 2);
    Function_Add("view_set_surface_id", F_ViewSetSurfaceId, 2);
}
