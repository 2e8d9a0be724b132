#include "Files/Graphics/Graphics_AppSurface.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_NamesVersion.h"
#include "Files/Code/Variable_BuiltInTable.h"
#include "Files/Graphics/Win32/Graphics_WindowM.h"
#include "Files/Graphics_API/Graphics_Support_States.h"
#include "Files/Graphics_API/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Current.h"
#include "Files/Room/Room_LayerEffectHooks.h"
#include "Files/Room/Room_Layers.h"
#include "Host/Gpu/GpuDevice.h"

#include <cmath>
#include <initializer_list>

AppSurfaceState g_AppSurface;

namespace {
constexpr int32_t kPreDraw = 76;
constexpr int32_t kPostDraw = 77;

bool AnyObjectHas(int32_t type, int32_t subtype)
{
    const ObjectEventList* list = Object_GetEventList(type, subtype);
    if (list != nullptr)
        return list->count > 0;
    for (int32_t index = 0; index < g_ObjectCount; ++index)
        if (Object_HasEvent(Object_Data(index), type, subtype))
            return true;
    return false;
}

// Every pixel of the view ports' target is cleared to the room's colour each frame.
bool ClearsWholeTargetEachFrame(const CRoom& room)
{
    if (!room.m_clearDisplay || !room.m_showColour)
        return false;
    if (!room.m_viewsEnabled || room.m_clearWindow)
        return true;
    for (const RoomView& view : room.m_views)
        if (view.visible)
            return true;
    return false;
}

// Layer scripts and effects run around every draw pass, Post-Draw too, and effect layers filter
// the whole picture.
bool LayersTouchThePicture(const CRoom& room)
{
    if (!room.m_effectLayers.empty())
        return true;
    if (room.m_pLayers == nullptr)
        return false;
    for (const CLayer* layer = room.m_pLayers->m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext)
        if (layer->HasBeginScript() || layer->HasEndScript() || Layer_EffectHost(&layer->m_effect) != nullptr)
            return true;
    return false;
}

// Where a sw x sh picture lies in a width x height window: all of it, or letterboxed to keep its aspect.
void PictureRect(float sw, float sh, int32_t width, int32_t height, bool keepAspect, float* left, float* top,
                 float* right, float* bottom)
{
    const auto W = static_cast<float>(width), H = static_cast<float>(height);
    *left = 0, *top = 0, *right = W, *bottom = H;
    const float aspect = sw / sh;
    if (keepAspect && H > W / aspect) {
        const float pictureHeight = sh / sw * W;
        *top = (H - pictureHeight) * 0.5f;
        *bottom = *top + pictureHeight;
    } else if (keepAspect && W / aspect > H) {
        const float pictureWidth = aspect * H;
        *left = (W - pictureWidth) * 0.5f;
        *right = *left + pictureWidth;
    }
}

// A rectangle whose edges fall between pixels, of a size a copy takes (at most the largest texture's).
bool OnWholePixels(float x, float y, float w, float h)
{
    for (float edge : {x, y, w, h})
        if (std::floor(edge) != edge || std::fabs(edge) > 16384.0f)
            return false;
    return w >= 1 && h >= 1;
}

// How a copy samples the picture to sample it as a quad drawn through the first sampler stage would:
// filtered or to the nearest pixel. False when no copy can: anisotropic filtering, or a filtered
// picture wrapping round at its edges where a copy stops at them.
bool CopySampling(bool scaled, bool shrunk, bool* filtered)
{
    constexpr uint32_t kMagnify = 0, kMinify = 1, kAddressU = 2, kAddressV = 3, kMipFilter = 4;
    constexpr uint32_t kLinear = 1, kAnisotropic = 2, kWrap = 0;
    const RenderStateManager& states = g_RenderStateManager;
    // At its own size every pixel's centre falls on a texel's, whatever the filter.
    *filtered = false;
    if (!scaled)
        return true;
    if (states.GetSamplerState(0, kMipFilter) == kAnisotropic)
        return false;
    *filtered = states.GetSamplerState(0, shrunk ? kMinify : kMagnify) == kLinear;
    return !*filtered ||
           (states.GetSamplerState(0, kAddressU) != kWrap && states.GetSamplerState(0, kAddressV) != kWrap);
}

// What the game's names say of the frame, worked out again only when the names move: the game
// loads, a built-in variable is first looked up by its name while it runs, or the tables are rebuilt.
struct NamedFacts {
    // The game can reach the surface by its name, as the target its Draw events draw to, or as a
    // view's surface; a game that keeps its id from another route (a number written into its code)
    // is not seen.
    bool namesTheSurface = false;
    // The game can read back the window's pixels.
    bool readsTheScreen = false;
};

const NamedFacts& FactsFromNames()
{
    static NamedFacts facts;
    static uint32_t version = Code_NamesVersion() - 1;
    if (version != Code_NamesVersion()) {
        version = Code_NamesVersion();
        facts.namesTheSurface = Variable_BuiltIn_WasNamed("application_surface") ||
                                Variable_BuiltIn_WasNamed("view_surface_id") ||
                                Function_WasNamed("surface_get_target") || Function_WasNamed("view_get_surface_id");
        facts.readsTheScreen = false;
        for (const char* reader : {"screen_save", "screen_save_part", "draw_getpixel", "draw_getpixel_ext"})
            facts.readsTheScreen = facts.readsTheScreen || Function_WasNamed(reader);
    }
    return facts;
}
} // namespace

void GR_AppSurface_Reset()
{
    g_AppSurface = AppSurfaceState{};
}

void GR_AppSurface_Enable(bool on)
{
    if (g_AppSurface.enabled) {
        int32_t width = 0, height = 0;
        GR_Surface_GetApplicationSurfaceSize(&width, &height);
        g_AppSurface.restoreWidth = width;
        g_AppSurface.restoreHeight = height;
    }
    g_AppSurface.enabled = on;
}

void GR_AppSurface_RequestResize(int32_t width, int32_t height)
{
    g_AppSurface.newWidth = width;
    g_AppSurface.newHeight = height;
    g_AppSurface.resizePending = true;
}

int32_t GR_AppSurface_Prepare(int32_t windowWidth, int32_t windowHeight)
{
    AppSurfaceState& state = g_AppSurface;
    int32_t id = GR_Surface_GetApplicationSurface();
    if (!state.enabled) {
        GR_Surface_SetApplicationSurfaceSize(windowWidth, windowHeight);
        if (GR_Surface_Exists(id)) {
            GR_Surface_Free(id, true);
            GR_Surface_SetApplicationSurface(GR_NO_APPLICATION_SURFACE);
        }
        state.inUse = false;
        return -1;
    }
    if (!state.inUse && state.restoreWidth > 0 && state.restoreHeight > 0)
        GR_Surface_SetApplicationSurfaceSize(state.restoreWidth, state.restoreHeight);
    int32_t width = 0, height = 0;
    GR_Surface_GetApplicationSurfaceSize(&width, &height);
    if (id < 0 || !GR_Surface_Exists(id)) {
        id = GR_Surface_Create(width, height, -1);
        GR_Surface_SetApplicationSurface(id);
        if (id >= 0)
            GR_Surface_SetApplicationSurfaceSize(width, height);
    }
    if (state.resizePending && id >= 0) {
        state.resizePending = false;
        GR_Surface_Resize(id, state.newWidth, state.newHeight);
    }
    state.inUse = true;
    return id;
}

bool GR_AppSurface_CanDrawStraight(int32_t id, int32_t windowWidth, int32_t windowHeight)
{
    const CRoom* room = Run_CurrentRoom;
    if (id < 0 || !g_AppSurface.drawEnabled || room == nullptr)
        return false;
    if (GR_Surface_GetWidth(id) != windowWidth || GR_Surface_GetHeight(id) != windowHeight)
        return false;
    return ClearsWholeTargetEachFrame(*room) && !LayersTouchThePicture(*room) && !AnyObjectHas(EVENT_DRAW, kPreDraw) &&
           !AnyObjectHas(EVENT_DRAW, kPostDraw) && !FactsFromNames().namesTheSurface;
}

bool GR_AppSurface_BackBufferKept()
{
    const CRoom* room = Run_CurrentRoom;
    return room == nullptr || !room->m_clearDisplay || FactsFromNames().readsTheScreen;
}

void GR_AppSurface_TellBackBufferKept(host::GpuDevice& device)
{
    device.SetFramesKept(GR_AppSurface_BackBufferKept());
}

bool GR_AppSurface_CoversWindow(int32_t id, int32_t windowWidth, int32_t windowHeight, bool keepAspect)
{
    const CRoom* room = Run_CurrentRoom;
    const auto sw = static_cast<float>(GR_Surface_GetWidth(id)), sh = static_cast<float>(GR_Surface_GetHeight(id));
    if (!g_AppSurface.drawEnabled || room == nullptr || !GR_Surface_Exists(id) || sw <= 0 || sh <= 0)
        return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    PictureRect(sw, sh, windowWidth, windowHeight, keepAspect, &left, &top, &right, &bottom);
    return left == 0 && top == 0 && right == static_cast<float>(windowWidth) &&
           bottom == static_cast<float>(windowHeight) && !AnyObjectHas(EVENT_DRAW, kPostDraw) &&
           !LayersTouchThePicture(*room);
}

void GR_DrawAppSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect,
                       bool resetStates)
{
    GR_D3D_Flush();
    const TexturePage* page = GR_Texture_GetTexture(GR_Surface_GetTexture(id));
    if (page == nullptr || page->deviceTexture == nullptr)
        return;
    const auto sw = static_cast<float>(GR_Surface_GetWidth(id)), sh = static_cast<float>(GR_Surface_GetHeight(id));
    if (sw <= 0 || sh <= 0)
        return;
    constexpr int32_t kResetKeys[] = {8, 1, 21, 13, 12, 5, 25};
    if (resetStates)
        for (int32_t key : kResetKeys)
            GR_D3D_SetRenderState(key, 0);
    float left = 0, top = 0, right = 0, bottom = 0;
    PictureRect(sw, sh, width, height, keepAspect, &left, &top, &right, &bottom);
    // Onto whole pixels of the window the picture is copied, scaled as the draw would sample it, which
    // costs far less than drawing it with a shader over every pixel and leaves the same pixels.
    const float px = static_cast<float>(x) + left, py = static_cast<float>(y) + top, pw = right - left,
                ph = bottom - top;
    bool filtered = false;
    const bool copied = OnWholePixels(px, py, pw, ph) &&
                        CopySampling(pw != sw || ph != sh, pw < sw || ph < sh, &filtered) &&
                        GR_D3D_CopyPageToBackBuffer(page, static_cast<int32_t>(px), static_cast<int32_t>(py),
                                                    static_cast<int32_t>(pw), static_cast<int32_t>(ph), filtered);
    if (!copied)
        GR_Surface_DrawStretched(id, px, py, pw, ph, 0xFFFFFF, 1.0f);
    GR_D3D_Flush();
    if (resetStates)
        g_RenderStateManager.ApplyAllStates();
}
