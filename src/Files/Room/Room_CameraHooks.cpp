/*
 * Passes camera requests from rooms to the functions in one shared table, testing each entry
 * first, so that an unfilled one gives -1 or does nothing.
 */
#include "Files/Room/Room_CameraHooks.h"

RoomCameraHooks g_RoomCameraHooks;

int32_t Room_CameraFromView(const RoomView& view)
{
    return g_RoomCameraHooks.createFromView != nullptr ? g_RoomCameraHooks.createFromView(view) : -1;
}

int32_t Room_CloneCamera(int32_t id)
{
    return g_RoomCameraHooks.clone != nullptr ? g_RoomCameraHooks.clone(id) : -1;
}

void Room_KeepCamera(int32_t id)
{
    if (g_RoomCameraHooks.keep != nullptr)
        g_RoomCameraHooks.keep(id);
}

void Room_CamerasSearchFrom(int32_t id)
{
    if (g_RoomCameraHooks.searchFrom != nullptr)
        g_RoomCameraHooks.searchFrom(id);
}
