/*
 * Works out how GUI coordinates map to the window and sends the result to the device, and points
 * cameras at rectangles. The GUI matrices come from the settings, the back buffer size and the
 * application surface's position, and are computed anew on each call. A 2D camera copies its view
 * from a small cache when the rectangle and angle match, and otherwise builds it and stores a
 * copy; other cameras get a perspective view every time. Cache entries are stamped with
 * g_RenderFrameNumber, which decides the one to be replaced.
 */
#include "Files/Graphics/Graphics_Support_GUI.h"

#include "Files/Graphics/Graphics_Support_Camera.h"
#include "Files/Graphics/Graphics_Support_CameraManager.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"

#include <cmath>

GUISettings g_GUISettings;
int32_t g_RenderFrameNumber = 0;

namespace {
constexpr int32_t VIEW_CACHE_SLOTS = 16;
constexpr double CACHE_TOLERANCE = 1e-5;

struct CachedView {
    CCamera camera;
    int32_t lastUsed = -1; // -1: free
};
CachedView g_ViewCache[VIEW_CACHE_SLOTS];

bool Near(float a, float b)
{
    // The tolerance is absolute. Floats near 100 lie about 0.0000076 apart, so neighbours match;
    // near 1000 they lie about 0.00006 apart and only equal values do.
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= CACHE_TOLERANCE;
}

CachedView* FindCached(float x, float y, float w, float h, float a)
{
    for (CachedView& slot : g_ViewCache) {
        const CCamera& c = slot.camera;
        if (slot.lastUsed != -1 && Near(c.m_viewHeight, h) && Near(c.m_viewWidth, w) && Near(c.m_viewX, x) &&
            Near(c.m_viewY, y) && Near(c.m_angle, a))
            return &slot;
    }
    return nullptr;
}

// The first free slot, else the one used least recently (the first of equals).
CachedView& SlotToStore()
{
    CachedView* oldest = &g_ViewCache[0];
    for (CachedView& slot : g_ViewCache) {
        if (slot.lastUsed == -1)
            return slot;
        // With stamps 7, 3, 3 and 9 in the first four slots and none lower, the second slot is
        // chosen.
        if (slot.lastUsed < oldest->lastUsed)
            oldest = &slot;
    }
    return *oldest;
}

} // namespace

void GR_GUI_Reset()
{
    g_GUISettings = GUISettings{};
}

void GR_GUI_ComputeMatrices(Matrix* view, Matrix* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY)
{
    Matrix::SetIdentity(*view);
    Matrix::SetIdentity(*inverse);
    const float windowW = static_cast<float>(GR_Display_GetBackBufferWidth());
    const float windowH = static_cast<float>(GR_Display_GetBackBufferHeight());
    const GUISettings& gui = g_GUISettings;
    const bool hasSurface = GR_Surface_GetApplicationSurface() != GR_NO_APPLICATION_SURFACE;
    int32_t surfaceWidth = 0, surfaceHeight = 0;
    GR_Surface_GetApplicationSurfaceSize(&surfaceWidth, &surfaceHeight);
    // A set size wins, then the application surface's, then the window's. If the surface spans 160
    // to 1120 and the width is 480, the scale is 960 / 480 = 2 and the offset -480. A size of 0
    // counts as set, and the scale then falls back to 1 when not maximised.
    const float gw = gui.width >= 0 ? static_cast<float>(gui.width)
                     : hasSurface   ? static_cast<float>(surfaceWidth)
                                    : windowW;
    const float gh = gui.height >= 0 ? static_cast<float>(gui.height)
                     : hasSurface    ? static_cast<float>(surfaceHeight)
                                     : windowH;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GR_Window_GetAppSurfacePosition(&x1, &y1, &x2, &y2);
    if (!gui.maximise) {
        *scaleX = gw > 0 ? (x2 - x1) / gw : 1.0f;
        *scaleY = gh > 0 ? (y2 - y1) / gh : 1.0f;
        *offsetX = -(x2 - x1) * 0.5f;
        *offsetY = -(y2 - y1) * 0.5f;
    } else {
        *offsetX = -std::floor(windowW * 0.5f);
        // The marker value means no shift; another value is added to the centring offset. A window
        // 1281 wide with a shift of 10 gives -640 + 10 = -630.
        if (gui.maximiseOffsetX != GUI_OFFSET_NOT_GIVEN)
            *offsetX += gui.maximiseOffsetX;
        *offsetY = -std::floor(windowH * 0.5f);
        if (gui.maximiseOffsetY != GUI_OFFSET_NOT_GIVEN)
            *offsetY += gui.maximiseOffsetY;
        *scaleX = gui.maximiseScaleX;
        *scaleY = gui.maximiseScaleY;
    }
    view->m[0] = *scaleX;
    view->m[5] = *scaleY;
    view->m[12] = *offsetX;
    view->m[13] = *offsetY;
    // Places GUI depth 0 at 16000, inside the 1 to 32000 range of the projection in
    // GR_GUI_ApplyTransform.
    view->m[14] = 16000.0f;
    inverse->m[0] = 1.0f / *scaleX;
    inverse->m[5] = 1.0f / *scaleY;
    // Window positions count from the left edge but the view's offset from the centre, so half the
    // window is added. With a window 1280 wide, scale 2 and offset -480 this is -(640 - 480) / 2 =
    // -80, and window x 160 maps to 160 / 2 - 80 = 0.
    inverse->m[12] = -(windowW * 0.5f + *offsetX) / *scaleX;
    inverse->m[13] = -(windowH * 0.5f + *offsetY) / *scaleY;
    inverse->m[14] = -1.0f;
}

Matrix GR_GUI_WindowToGUIMatrix()
{
    Matrix view, inverse;
    float scaleX, scaleY, offsetX, offsetY;
    GR_GUI_ComputeMatrices(&view, &inverse, &scaleX, &scaleY, &offsetX, &offsetY);
    return inverse;
}

int32_t GR_GUI_GetWidth()
{
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    return g_GUISettings.width >= 0 ? g_GUISettings.width : width;
}

int32_t GR_GUI_GetHeight()
{
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    return g_GUISettings.height >= 0 ? g_GUISettings.height : height;
}

void GR_GUI_UpdateMatrices()
{
    Matrix view, inverse;
    float sx, sy, ox, oy;
    GR_GUI_ComputeMatrices(&view, &inverse, &sx, &sy, &ox, &oy);
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    const float w = static_cast<float>(GR_Display_GetBackBufferWidth());
    const float h = static_cast<float>(GR_Display_GetBackBufferHeight());
    const auto bound = [](float v) { return static_cast<float>(static_cast<int32_t>(v)); };
    // The window's edges taken back through the view transform: with width 1280, scale 2 and
    // offset -480 they are -80 and 560. Floor and ceil round outwards, so partly covered units
    // stay inside the bounds.
    GR_SetViewAreaBounds({bound(std::floor((-w * 0.5f - ox) / sx)), bound(std::floor((-h * 0.5f - oy) / sy)),
                          bound(std::ceil((w * 0.5f - ox) / sx)), bound(std::ceil((h * 0.5f - oy) / sy))});
}

void GR_GUI_ApplyTransform()
{
    const int32_t w = GR_Display_GetBackBufferWidth(), h = GR_Display_GetBackBufferHeight();
    GR_D3D_SetViewport(0, 0, w, h);
    Matrix projection;
    // The negative height turns the y axis over, so GUI y grows down the window.
    Matrix::SetOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GR_GUI_UpdateMatrices();
}

void GR_Camera_SetViewRect(float x, float y, float w, float h, float a, CCamera* camera)
{
    if (camera == nullptr)
        return;
    if (camera->m_is2D) {
        if (CachedView* hit = FindCached(x, y, w, h, a)) {
            // Renewing the stamp on a hit keeps a rectangle in regular use from being the next one
            // replaced.
            hit->lastUsed = g_RenderFrameNumber;
            camera->CopyView(hit->camera);
            camera->ApplyMatrices();
            return;
        }
        camera->m_viewX = x, camera->m_viewY = y, camera->m_viewWidth = w, camera->m_viewHeight = h;
        camera->m_angle = a;
        camera->BuildOrthoMatrices(x + w * 0.5f, y + h * 0.5f);
        camera->ApplyMatrices();
        CachedView& slot = SlotToStore();
        slot.lastUsed = g_RenderFrameNumber;
        // Copied after the build, so the slot holds the finished matrices with the rectangle that
        // FindCached compares.
        slot.camera.CopyView(*camera);
        return;
    }
    // The eye stands w away from the rectangle's centre on the negative z side. The factor turns
    // degrees into radians: angle 0 gives the up vector (0, 1, 0), and 90 gives about (-1, 0, 0).
    const float cx = x + w * 0.5f, cy = y + h * 0.5f, r = -a * 0.017453292f;
    const float eye[3] = {cx, cy, -w}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(r), std::cos(r), 0.0f};
    Matrix view, projection;
    Matrix::LookAt(view, eye, target, up);
    // A 640 by 480 rectangle gives -0.75; a zero width gives 0 instead of a division by zero.
    Matrix::SetPerspective(projection, 1.0f, w != 0.0f ? -h / w : 0.0f, 1.0f, 32000.0f);
    camera->SetViewMat(view);
    camera->SetProjMat(projection);
    camera->ApplyMatrices();
    GR_SetViewArea(x, y, w, h, a);
}

void GR_Camera_SetDefaultView(float x, float y, float w, float h, float a)
{
    // With no default camera this call changes nothing, and the next one leaves no camera active.
    GR_Camera_SetViewRect(x, y, w, h, a, g_CameraManager.GetCamera(g_DefaultCameraId));
    g_CameraManager.SetActiveCamera(g_DefaultCameraId);
}

void GR_Camera_SetViewRectCurrent(float x, float y, float w, float h, float a)
{
    GR_Camera_SetDefaultView(x, y, w, h, a);
}
