// stand-in: the least of room drawing that drawing from events needs (see the header).

#include "Files/Graphics/Graphics_RoomView.h"

#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Room/Room_Class.h"
#include "Files/Runner/Runner_Version.h"
#include "Files/Variable/Variable_State.h"

namespace {
// The per-frame move of the view cameras, with each view current while its camera updates.
void UpdateViewCameras(const CRoom* room)
{
    for (size_t i = 0; i < room->m_views.size(); ++i) {
        const RoomView& view = room->m_views[i];
        if (!view.visible || view.cameraId == -1)
            continue;
        g_GameGlobals.viewCurrent = static_cast<int32_t>(i);
        if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId))
            camera->Update();
        g_GameGlobals.viewCurrent = 0;
    }
}

void ApplyViewCameras(const CRoom* room)
{
    for (size_t i = 0; i < room->m_views.size(); ++i) {
        const RoomView& view = room->m_views[i];
        if (!view.visible)
            continue;
        g_GameGlobals.viewCurrent = static_cast<int32_t>(i);
        g_CameraManager.SetActiveCamera(view.cameraId);
        if (CCamera* camera = g_CameraManager.GetActiveCamera()) {
            camera->RunBeginScript();
            camera->ApplyMatrices();
        }
        g_CameraManager.SetActiveCamera(view.cameraId);
        if (CCamera* camera = g_CameraManager.GetActiveCamera())
            camera->RunEndScript();
        g_CameraManager.SetActiveCamera(-1);
    }
    g_GameGlobals.viewCurrent = 0;
}
} // namespace

void GR_SetRoomView(const CRoom* room)
{
    if (room == nullptr || GR_D3D_GetDevice() == nullptr)
        return;
    const auto width = static_cast<float>(room->m_width), height = static_cast<float>(room->m_height);
    if (!Runner_IsNewerGame()) {
        GR_SetOrthoView(0, 0, width, height, 0);
        return;
    }
    if (!room->m_viewsEnabled) {
        GR_Camera_SetDefaultView(0, 0, width, height, 0);
        return;
    }
    UpdateViewCameras(room);
    ApplyViewCameras(room);
}
