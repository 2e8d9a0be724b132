// The cameras' side of what rooms need of them: a camera per view of a loaded room, a temporary
// copy per view of a running copy, and the cameras of a room made by script kept.

#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Room/Room_CameraHooks.h"

namespace {
int32_t CreateFromView(const RoomView& view)
{
    return g_CameraManager.CreateCameraFromView(&view)->m_id;
}

int32_t Clone(int32_t id)
{
    const CCamera* clone = g_CameraManager.CloneCamera(id);
    return clone != nullptr ? clone->m_id : -1;
}

void Keep(int32_t id)
{
    if (CCamera* camera = g_CameraManager.GetCamera(id))
        camera->m_temporary = false;
}

void SearchFrom(int32_t id)
{
    g_CameraManager.SetSearchStart(id);
}

RoomCameraHooks RoomHooks()
{
    return {CreateFromView, Clone, Keep, SearchFrom};
}
} // namespace

void Camera_InstallRoomHooks()
{
    g_RoomCameraHooks = RoomHooks();
}

bool Camera_RoomHooksInstalled()
{
    return g_RoomCameraHooks == RoomHooks();
}
