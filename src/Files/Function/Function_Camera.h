#pragma once
// The camera and view built-ins ("camera_create", "camera_set_view_pos", "view_get_camera", ...).

// Registers the camera_* and view_* built-ins.
void InitCameraFunctions();
