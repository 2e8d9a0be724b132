// The surface stack: setting slot 0 pushes an entry that keeps the viewport, view and targets of
// the level below; a change of the slot-0 target also pushes the back end's render-target stack.
// A game that draws through cameras keeps the active camera's rectangle and matrices instead, and
// the surface is drawn through the view-rectangle camera.

#include "Files/Graphics_API/Graphics_Surface.h"

#include "Files/Code/Code_Error.h"
#include "Files/GameFile/GameFile_Version.h"
#include "Files/Graphics/Graphics_RoomDraw.h"
#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics_API/Graphics_Support_View.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"

#include <algorithm>
#include <array>

namespace {
struct SurfaceStackEntry {
    int32_t viewport[4];
    ViewArea view;
    bool cameraMatricesSaved; // a camera was active: its view and projection matrices follow
    Matrix cameraView;
    Matrix cameraProjection;
    bool orthographicView;
    std::array<int32_t, 4> targets;
    bool pushedBackEnd; // the slot-0 target changed, so the back end's stack was pushed too
};

SurfaceStackEntry s_stack[GR_SURFACE_STACK_DEPTH];
int32_t s_depth = 0;
std::array<int32_t, 4> s_targets = {-1, -1, -1, -1};

// The view that drawing goes through: the active camera's when cameras are in use and one is active.
void SaveView(SurfaceStackEntry& entry)
{
    const CCamera* camera = Runner_IsNewerGame() ? g_CameraManager.GetActiveCamera() : nullptr;
    entry.cameraMatricesSaved = camera != nullptr;
    if (camera == nullptr) {
        entry.view = GR_GetViewArea();
        return;
    }
    entry.view = {camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight, camera->m_angle};
    entry.cameraView = camera->m_view;
    entry.cameraProjection = camera->m_projection;
}

void RestoreView(const SurfaceStackEntry& entry)
{
    if (!Runner_IsNewerGame()) {
        GR_SetView2D(entry.view.x, entry.view.y, entry.view.w, entry.view.h, entry.view.angle);
        return;
    }
    CCamera* camera = g_CameraManager.GetActiveCamera();
    GR_Camera_SetViewRect(entry.view.x, entry.view.y, entry.view.w, entry.view.h, entry.view.angle, camera);
    if (camera != nullptr && entry.cameraMatricesSaved) {
        camera->SetViewMat(entry.cameraView);
        camera->SetProjMat(entry.cameraProjection);
        camera->ApplyMatrices();
    }
}

TexturePage* SurfacePage(int32_t id)
{
    return id < 0 ? nullptr : GR_Texture_GetTexture(GR_Surface_GetTexture(id));
}
} // namespace

bool GR_Surface_SetTarget(int32_t slot, int32_t id)
{
    if (slot < 0 || slot > 3)
        return false;
    const bool change = id != s_targets[static_cast<size_t>(slot)];
    if (change) {
        if (GR_D3D_GetDevice() == nullptr)
            return false;
        GR_D3D_Flush();
    }
    const SurfaceRecord* surface = GR_Surface_Get(id);
    if (surface == nullptr) {
        KKError("Trying to set a surface target that does not exist.");
        return false;
    }
    TexturePage* page = SurfacePage(id);
    if (page == nullptr)
        return false;
    if (s_depth >= GR_SURFACE_STACK_DEPTH) {
        KKError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) {
        if (!change)
            return true;
        if (!GR_D3D_SetRenderTarget(slot, page))
            return false;
        s_targets[static_cast<size_t>(slot)] = id;
        return true;
    }
    SurfaceStackEntry& entry = s_stack[s_depth];
    GR_GetViewport(entry.viewport);
    SaveView(entry);
    entry.orthographicView = g_OrthographicView;
    entry.targets = s_targets;
    entry.pushedBackEnd = false;
    s_depth++;
    if (!change)
        return true;
    if (!GR_D3D_PushRenderTargets()) {
        // The entry just pushed goes again, so that the matching reset finds the stacks as they were.
        s_depth--;
        KKError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    entry.pushedBackEnd = true;
    if (!GR_D3D_SetRenderTarget(0, page)) {
        GR_D3D_PopRenderTargets();
        s_depth--;
        return false;
    }
    GR_SetViewport(0, 0, surface->width, surface->height);
    const float width = static_cast<float>(surface->width), height = static_cast<float>(surface->height);
    if (Runner_IsNewerGame())
        GR_Camera_SetViewRectCurrent(0, 0, width, height, 0);
    else
        GR_SetView2D(0, 0, width, height, 0);
    s_targets[0] = id;
    GR_InvalidateWorldViewBounds();
    return true;
}

bool GR_Surface_ResetTarget()
{
    if (s_depth == 0) {
        KKError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& entry = s_stack[s_depth - 1];
    const bool change = entry.targets != s_targets;
    if (change) {
        if (GR_D3D_GetDevice() == nullptr)
            return false;
        GR_D3D_Flush();
        if (entry.pushedBackEnd) {
            GR_D3D_PopRenderTargets();
        } else {
            // Only slots 1 to 3 were set on this level: they are put back in place.
            for (int32_t slot = 1; slot < 4; slot++)
                if (entry.targets[static_cast<size_t>(slot)] != s_targets[static_cast<size_t>(slot)])
                    GR_D3D_SetRenderTarget(slot, SurfacePage(entry.targets[static_cast<size_t>(slot)]));
        }
    }
    s_depth--;
    s_targets = entry.targets;
    if (change) {
        GR_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
        RestoreView(entry);
    }
    g_OrthographicView = entry.orthographicView;
    GR_InvalidateWorldViewBounds();
    // Back on the window while the GUI layer draws: its transform again, not the saved view.
    if (s_depth == 0 && g_DrawingGUI)
        GR_GUI_ApplyTransform();
    return true;
}

int32_t GR_Surface_GetTarget()
{
    return s_targets[0];
}

int32_t GR_Surface_GetTargetExt(int32_t slot)
{
    return slot >= 0 && slot < 4 ? s_targets[static_cast<size_t>(slot)] : -1;
}

int32_t GR_Surface_StackDepth()
{
    return s_depth;
}

bool GR_Surface_IsInUse(int32_t id)
{
    if (id < 0)
        return false;
    if (std::find(s_targets.begin(), s_targets.end(), id) != s_targets.end())
        return true;
    for (int32_t level = 0; level < s_depth; level++)
        if (std::find(s_stack[level].targets.begin(), s_stack[level].targets.end(), id) != s_stack[level].targets.end())
            return true;
    return false;
}

void GR_Surface_ResetStacks()
{
    s_depth = 0;
    s_targets = {-1, -1, -1, -1};
    GR_D3D_ResetRenderTargets();
}
