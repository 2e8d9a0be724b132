// The shown virtual keys as white rectangles over the finished frame: their GUI rectangles mapped
// onto the part of the window that shows the application surface.
#include "Files/Graphics/Graphics_VirtualKeys.h"

#include "Files/Graphics/Graphics_DebugOverlay.h"
#include "Files/Graphics/Graphics_Support_GUI.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Graphics_Support_Vertices.h"
#include "Files/Graphics_API/WinMetro/Graphics_DisplayM.h"
#include "Files/Graphics_API/WinMetro/VertexBuilderM.h"
#include "Files/IO/IO_VirtualKey.h"

namespace {
constexpr float KEY_DEPTH = 0.5f;
constexpr uint32_t KEY_COLOUR = 0xFFFFFFFFu;

bool Shown(const VirtualKey& key)
{
    return (key.flags & VIRTUAL_KEY_SHOWN) != 0;
}
} // namespace

void VirtualKey_Draw()
{
    const int32_t handedOut = VirtualKey_HandedOut();
    int32_t shown = 0;
    // Counted beforehand because the vertices are reserved in one piece. The drawing loop applies
    // the same test, so it fills exactly six vertices per counted key; the flags must not change
    // in between.
    for (int32_t k = 0; k < handedOut; ++k)
        shown += Shown(*VirtualKey_Get(k)) ? 1 : 0;
    if (shown == 0 || GR_D3D_GetDevice() == nullptr)
        return;
    const auto windowWidth = static_cast<float>(GR_Display_GetBackBufferWidth());
    const auto windowHeight = static_cast<float>(GR_Display_GetBackBufferHeight());
    // A negative GUI size means none is set, and the back buffer's size stands in. A size of 0 is
    // kept here and rejected below, before it could become a divisor.
    const float guiWidth = g_GUISettings.width >= 0 ? static_cast<float>(g_GUISettings.width) : windowWidth;
    const float guiHeight = g_GUISettings.height >= 0 ? static_cast<float>(g_GUISettings.height) : windowHeight;
    if (!(guiWidth > 0) || !(guiHeight > 0))
        return;
    float ox = 0, oy = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfacePosition(&ox, &oy, &right, &bottom);
    // The offset is taken off both sides, so equal bars are assumed. With a window of 1280, a GUI
    // width of 640 and ox 160, x = 320 maps to 0.5 * 960 + 160 = 640.
    const auto mapX = [&](int32_t x) { return static_cast<float>(x) / guiWidth * (windowWidth - 2 * ox) + ox; };
    const auto mapY = [&](int32_t y) { return static_cast<float>(y) / guiHeight * (windowHeight - 2 * oy) + oy; };

    GR_DebugOverlay_Begin();
    auto* out = reinterpret_cast<TexturedVertex*>(
        GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, sizeof(TexturedVertex), shown * 6));
    // A failed reservation skips the loop but not GR_DebugOverlay_End, which keeps the begin and
    // end calls paired.
    for (int32_t k = 0; out != nullptr && k < handedOut; ++k) {
        const VirtualKey& key = *VirtualKey_Get(k);
        if (!Shown(key))
            continue;
        const float l = mapX(key.left), t = mapY(key.top), r = mapX(key.right), b = mapY(key.bottom);
        const TexturedVertex tl{0, 0, KEY_COLOUR, l, t, KEY_DEPTH}, tr{0, 0, KEY_COLOUR, r, t, KEY_DEPTH},
            br{0, 0, KEY_COLOUR, r, b, KEY_DEPTH}, bl{0, 0, KEY_COLOUR, l, b, KEY_DEPTH};
        *out++ = tl, *out++ = tr, *out++ = br, *out++ = br, *out++ = bl, *out++ = tl;
    }
    GR_DebugOverlay_End();
}
