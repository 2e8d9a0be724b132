// The lit built-in program against the lighting formula worked out by hand: directional lights by
// the angle to the normal, point lights only within their range, the ambient colour added and the
// sum held at 1; alpha stays the vertex alpha.

#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/Graphics_MatrixM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include <cstdlib>

namespace {

struct Vertex36 {
    float x, y, z, nx, ny, nz;
    uint32_t colour;
    float u, v;
};

class LitProgram : public GlScreen<0xFF000000> {
protected:
    void SetUp() override
    {
        GlScreen::SetUp();
        if (HasFatalFailure())
            return;
        const uint32_t white = 0xFFFFFFFF;
        m_white = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(&white), 1, 1, nullptr);
    }
    void TearDown() override
    {
        GR_D3D_FreeTexture(m_white);
        g_DeviceState.ambient[0] = g_DeviceState.ambient[1] = g_DeviceState.ambient[2] = 0;
        for (DeviceLight& light : g_DeviceState.lights)
            light = DeviceLight{};
        GlScreen::TearDown();
    }
    // A quad over the whole target facing the viewer (normal towards -z).
    void DrawLitQuad(uint32_t colour)
    {
        Vertex36 v[6] = {{0, 0, 0, 0, 0, -1, colour, 0, 0},   {64, 0, 0, 0, 0, -1, colour, 0, 0},
                         {0, 64, 0, 0, 0, -1, colour, 0, 0},  {64, 0, 0, 0, 0, -1, colour, 0, 0},
                         {64, 64, 0, 0, 0, -1, colour, 0, 0}, {0, 64, 0, 0, 0, -1, colour, 0, 0}};
        std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, m_white, 36, 6), v, sizeof(v));
        GR_D3D_Flush();
    }
    static void ExpectNear(uint32_t actual, const int expected[4])
    {
        for (int c = 0; c < 4; c++)
            EXPECT_LE(std::abs(static_cast<int>(actual >> (8 * c) & 0xFF) - expected[c]), 2)
                << "channel " << c << " of " << std::hex << actual;
    }
    TexturePage* m_white = nullptr;
};

TEST_F(LitProgram, DirectionalLightAndAmbient)
{
    g_RenderStateManager.SetRenderState(12, 0);
    g_RenderStateManager.SetLighting(true);
    DeviceStateBlock& s = g_DeviceState;
    s.ambient[0] = 0.1f, s.ambient[1] = 0.2f, s.ambient[2] = 0.3f, s.ambient[3] = 1.0f;
    s.lights[2] = DeviceLight{true, false, 0, 0, 1, 1, {0.5f, 0.25f, 1.0f, 1.0f}};
    s.lights[5] = DeviceLight{true, false, 0, 0, -1, 1, {1.0f, 1.0f, 1.0f, 1.0f}}; // faces away: no light
    g_StateObjectCache.dirty |= STATE_DIRTY_LIGHTS;
    DrawLitQuad(0x80FF80FF); // red 255, green 128, blue 255, alpha 128
    // rgb = min(light x vertex + ambient, 1): (0.5 + 0.1, 0.25 x 0.502 + 0.2, 1 + 0.3)
    const int expected[4] = {153, 83, 255, 128};
    ExpectNear(Pixel(32, 32), expected);
}

TEST_F(LitProgram, PointLightsReachOnlyWithinTheirRange)
{
    g_RenderStateManager.SetRenderState(12, 0);
    g_RenderStateManager.SetLighting(true);
    DeviceStateBlock& s = g_DeviceState;
    // 100 units in front of the quad's left edge: its corners there lie 105 away, those of the right
    // edge 123 away, so a range of 110 reaches only the left ones (lighting is worked out per vertex).
    s.lights[0] = DeviceLight{true, true, 0, 32, -100, 110, {1.0f, 1.0f, 1.0f, 1.0f}};
    g_StateObjectCache.dirty |= STATE_DIRTY_LIGHTS;
    DrawLitQuad(0xFFFFFFFF);
    uint32_t lit = Pixel(0, 32), unlit = Pixel(63, 32);
    // No fall-off with distance: the lit corners get the full angle term, -n . d / |d| = 100 / 105.
    EXPECT_NEAR(static_cast<int>(lit & 0xFF), 243, 2);
    EXPECT_LT(unlit & 0xFF, 8u) << "the right corners are out of range";
}

TEST_F(LitProgram, LightingOffPassesTheVertexColour)
{
    g_RenderStateManager.SetRenderState(12, 0);
    g_DeviceState.ambient[0] = 1.0f;
    g_StateObjectCache.dirty |= STATE_DIRTY_LIGHTS;
    DrawLitQuad(0xFF336699);
    const int expected[4] = {0x99, 0x66, 0x33, 0xFF};
    ExpectNear(Pixel(32, 32), expected);
}

} // namespace
