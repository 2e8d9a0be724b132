/*
 * Sets render and sampler states by number, draws a triangle on a recording device, and compares
 * the blend, depth, rasterizer, sampler and constant data recorded with that draw. States are
 * observed through draws, so a check comes after a flush and reads the newest recorded draw. Tests
 * that count rebuilt objects first draw once and clear the call record, so that only the second
 * draw's calls are left. The reset test is the exception: it reads the global device state
 * directly and draws nothing.
 */
#include "GraphicsFixture.h"

#include "Files/Graphics_API/WinMetro/Graphics_FunctionsM.h"
#include "Files/Graphics_API/WinMetro/StateManagerM.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"

#include <bit>
#include <cstring>

namespace {

using StateTranslation = RecordingGraphics;

// The flush sends the batch to the device at once, so callers can read draws.back() for the states
// they have just set.
void DrawOneTriangle()
{
    Submit16(PR_TRIANGLELIST, {{0, 0, 0, 0xFFFFFFFF}, {1, 0, 0, 0xFFFFFFFF}, {0, 1, 0, 0xFFFFFFFF}});
    GR_D3D_Flush();
}

TEST_F(StateTranslation, BlendFactorsAndModes)
{
    // Colour factors pass through unchanged, but the alpha pair may not use colour factors: 3
    // becomes 5, 4 becomes 6, 9 becomes 7 and 10 becomes 8. Factor 1 is zero, which is what 12, 13
    // and 0 turn into.
    const struct {
        uint32_t src, dst, srcAlpha, dstAlpha;
        uint32_t wantSrc, wantDst, wantSrcAlpha, wantDstAlpha;
    } cases[] = {
        {5, 6, 5, 6, 5, 6, 5, 6},    // normal
        {3, 4, 3, 4, 3, 4, 5, 6},    // colour factors become their alpha forms for alpha
        {9, 10, 9, 10, 9, 10, 7, 8}, //
        {12, 13, 12, 0, 1, 1, 1, 1}, // unknown factors act as zero
        {11, 14, 11, 15, 11, 14, 11, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        g_RenderStateManager.SetRenderState(6, c.src);
        g_RenderStateManager.SetRenderState(7, c.dst);
        g_RenderStateManager.SetRenderState(34, c.srcAlpha);
        g_RenderStateManager.SetRenderState(35, c.dstAlpha);
        DrawOneTriangle();
        const host::GpuBlendDesc& blend = Device().draws.back().blend;
        EXPECT_TRUE(blend.enable);
        EXPECT_EQ(blend.srcColour, c.wantSrc);
        EXPECT_EQ(blend.dstColour, c.wantDst);
        EXPECT_EQ(blend.srcAlpha, c.wantSrcAlpha);
        EXPECT_EQ(blend.dstAlpha, c.wantDstAlpha);
    }
    g_RenderStateManager.SetRenderState(12, 0);
    // Only the low four bits reach the write mask, one for each colour channel: 0x1F5 ends in
    // 0101, which is 5.
    g_RenderStateManager.SetRenderState(24, 0x1F5);
    DrawOneTriangle();
    EXPECT_FALSE(Device().draws.back().blend.enable);
    EXPECT_EQ(Device().draws.back().blend.writeMask, 5u);
}

TEST_F(StateTranslation, DepthStencilAndRasterizer)
{
    RenderStateManager& m = g_RenderStateManager;
    m.SetRenderState(1, 1);
    m.SetRenderState(9, 0); // unknown comparison: always
    m.SetRenderState(25, 1);
    m.SetRenderState(26, 3);
    m.SetRenderState(27, 9); // unknown operation: keep
    m.SetRenderState(28, 8);
    m.SetRenderState(29, 3);
    // The reference reaches the draw whole, while both masks are cut to a byte: 0xF0F gives 0x0F
    // and 0x1FF gives 0xFF.
    m.SetRenderState(30, 0x1234);
    m.SetRenderState(31, 0xF0F);
    m.SetRenderState(32, 0x1FF);
    m.SetRenderState(8, 1);
    m.SetRenderState(2, 2);
    DrawOneTriangle();
    const host::RecordedDraw& draw = Device().draws.back();
    EXPECT_TRUE(draw.depthStencil.depthEnable);
    EXPECT_TRUE(draw.depthStencil.depthWrite);
    EXPECT_EQ(draw.depthStencil.depthFunc, 8u);
    EXPECT_TRUE(draw.depthStencil.stencilEnable);
    // One set of stencil states fills both faces, so front and back must match. The unknown
    // operation 9 arrives as 1, keep.
    for (const host::GpuStencilFace* face : {&draw.depthStencil.front, &draw.depthStencil.back}) {
        EXPECT_EQ(face->failOp, 3u);
        EXPECT_EQ(face->depthFailOp, 1u);
        EXPECT_EQ(face->passOp, 8u);
        EXPECT_EQ(face->func, 3u);
    }
    EXPECT_EQ(draw.stencilRef, 0x1234u);
    EXPECT_EQ(draw.depthStencil.stencilReadMask, 0x0F);
    EXPECT_EQ(draw.depthStencil.stencilWriteMask, 0xFF);
    EXPECT_EQ(draw.rasterizer.cull, host::GPU_CULL_FRONT);
    EXPECT_EQ(draw.rasterizer.fill, host::GPU_FILL_WIREFRAME);

    // Cull mode 1 was checked above as front. The unknown mode 3 falls back to no culling, so
    // nothing disappears because of a bad value.
    const struct {
        uint32_t cull, want;
    } culls[] = {{0, host::GPU_CULL_NONE}, {2, host::GPU_CULL_BACK}, {3, host::GPU_CULL_NONE}};
    for (const auto& c : culls) {
        m.SetRenderState(8, c.cull);
        DrawOneTriangle();
        EXPECT_EQ(Device().draws.back().rasterizer.cull, c.want) << c.cull;
    }
}

TEST_F(StateTranslation, DepthTestOffTurnsDepthWritingOffInOlderGames)
{
    g_RenderStateManager.SetRenderState(1, 1);
    DrawOneTriangle();
    // Only the depth test is switched off here; the write state is never touched, yet the draw
    // must show both off. The earlier draw with the test on makes this a real change of state.
    g_RenderStateManager.SetRenderState(1, 0);
    DrawOneTriangle();
    EXPECT_FALSE(Device().draws.back().depthStencil.depthEnable);
    EXPECT_FALSE(Device().draws.back().depthStencil.depthWrite);
}

TEST_F(StateTranslation, StatesWithoutDeviceMeaningRebuildNothing)
{
    DrawOneTriangle();
    // The first draw may create state objects and fill buffers of its own; clearing the record
    // keeps those calls out of the counts below.
    Device().calls.clear();
    g_RenderStateManager.SetRenderState(11, 1);
    g_RenderStateManager.SetRenderState(33, 1);
    g_RenderStateManager.SetRenderState(3, 7);
    DrawOneTriangle();
    EXPECT_EQ(Calls("CreateBlendState") + Calls("CreateDepthStencilState") + Calls("CreateRasterizerState"), 0u);
    EXPECT_EQ(Calls("UpdateBuffer"), 0u);
}

TEST_F(StateTranslation, SamplersFollowTheBoundStage)
{
    const uint32_t pixel = 0xFFFFFFFF;
    TexturePage* texture = GR_D3D_CreateTexturePageFromPixels(reinterpret_cast<const uint8_t*>(&pixel), 1, 1, nullptr);
    ASSERT_NE(texture, nullptr);
    // The filter value is built from bits: min adds 0x10, mag 0x04 and mip 0x01, so all three
    // linear give 0x15 and mag alone gives 0x04. Mip mode 2 selects anisotropic filtering even
    // with mag at 0. The unknown address mode 5 falls back to clamp.
    const struct {
        uint32_t mag, min, mip, addressU, addressV;
        uint32_t wantFilter, wantU, wantV;
    } cases[] = {
        {0, 0, 0, 0, 1, 0x00, host::GPU_ADDRESS_WRAP, host::GPU_ADDRESS_CLAMP},
        {1, 1, 1, 1, 0, 0x15, host::GPU_ADDRESS_CLAMP, host::GPU_ADDRESS_WRAP},
        {1, 0, 0, 5, 5, 0x04, host::GPU_ADDRESS_CLAMP, host::GPU_ADDRESS_CLAMP},
        {0, 1, 2, 0, 0, host::GPU_FILTER_ANISOTROPIC, host::GPU_ADDRESS_WRAP, host::GPU_ADDRESS_WRAP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wantFilter);
        g_RenderStateManager.SetSamplerState(0, 0, c.mag);
        g_RenderStateManager.SetSamplerState(0, 1, c.min);
        g_RenderStateManager.SetSamplerState(0, 4, c.mip);
        g_RenderStateManager.SetSamplerState(0, 2, c.addressU);
        g_RenderStateManager.SetSamplerState(0, 3, c.addressV);
        // The state interface takes 32-bit words, so a float such as the mip bias is passed as its
        // bit pattern, not converted to an integer.
        g_RenderStateManager.SetSamplerState(0, 7, std::bit_cast<uint32_t>(0.5f));
        Vertex24 v[3] = {{0, 0, pixel, 0, 0, 0}, {1, 0, pixel, 1, 0, 0}, {0, 1, pixel, 0, 1, 0}};
        // The texture is passed with the vertex request, which is what binds it to stage 0 for
        // this draw. The vertices are copied straight into the returned batch memory, so the size
        // must be exactly 3 * 24 bytes.
        std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, texture, 24, 3), v, sizeof(v));
        GR_D3D_Flush();
        const host::RecordedDraw& draw = Device().draws.back();
        ASSERT_NE(texture->deviceTexture, nullptr);
        EXPECT_EQ(draw.textures[0], texture->deviceTexture->texture);
        EXPECT_EQ(draw.samplers[0].filter, c.wantFilter);
        EXPECT_EQ(draw.samplers[0].addressU, c.wantU);
        EXPECT_EQ(draw.samplers[0].addressV, c.wantV);
        EXPECT_EQ(draw.samplers[0].mipBias, 0.5f);
        EXPECT_EQ(draw.samplers[0].maxAnisotropy, 16u);
    }
    GR_D3D_FreeTexture(texture);
    // Freeing a page must also take it off its stage, or the binding would still point at the
    // freed page.
    EXPECT_EQ(GR_D3D_GetBoundTexture(0), nullptr);
}

TEST_F(StateTranslation, FixedFunctionConstants)
{
    RenderStateManager& m = g_RenderStateManager;
    m.SetRenderState(13, 1);
    m.SetRenderState(15, 0x00FF8000); // blue 255, green 128, red 0
    // Start and end are equal on purpose: the fog scale is 1 / (end - start), and an empty range
    // must not divide by zero.
    m.SetRenderState(17, std::bit_cast<uint32_t>(10.0f));
    m.SetRenderState(18, std::bit_cast<uint32_t>(10.0f));
    m.SetRenderState(5, 1);
    m.SetRenderState(10, 51);
    m.SetRenderState(21, 1);
    DrawOneTriangle();
    const host::RecordedDraw& draw = Device().draws.back();
    ASSERT_EQ(draw.vertexConstants[1].size(), 16u);
    uint32_t words[4];
    std::memcpy(words, draw.vertexConstants[1].data(), 16);
    EXPECT_EQ(words[0], 1u) << "lighting";
    EXPECT_EQ(words[1], 1u) << "fog";
    EXPECT_EQ(std::bit_cast<float>(words[2]), 10.0f);
    EXPECT_EQ(std::bit_cast<float>(words[3]), 1.0f) << "an empty fog range scales by 1";
    ASSERT_EQ(draw.pixelConstants[0].size(), 32u);
    float pixel[6];
    // The block mixes types: words 0 and 4 are integer flags, read back through their bits, and
    // the others are floats. State 10 is a byte scaled to 0..1, so 51 / 255 = 0.2.
    std::memcpy(pixel, draw.pixelConstants[0].data(), 24);
    EXPECT_EQ(std::bit_cast<uint32_t>(pixel[0]), 1u);
    EXPECT_FLOAT_EQ(pixel[1], 0.0f);
    EXPECT_FLOAT_EQ(pixel[2], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(pixel[3], 1.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(pixel[4]), 1u);
    EXPECT_FLOAT_EQ(pixel[5], 0.2f);
    ASSERT_EQ(draw.vertexConstants[2].size(), 528u);
    float light[8];
    // Byte 16 + 3 * 32 = 112 is the fourth 32-byte light record after a 16-byte head. The test
    // sets up no light, so the record holds the disabled pattern. The comparison is bytewise, so
    // -0 in place of 0 would fail.
    std::memcpy(light, draw.vertexConstants[2].data() + 16 + 3 * 32, 32);
    const float disabled[8] = {0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(light, disabled, 32), 0) << "a disabled light points down with range 1 and no colour";
    // With the range now 10 to 14, the scale becomes 1 / (14 - 10) = 0.25.
    m.SetRenderState(18, std::bit_cast<uint32_t>(14.0f));
    DrawOneTriangle();
    std::memcpy(words, Device().draws.back().vertexConstants[1].data(), 16);
    EXPECT_EQ(std::bit_cast<float>(words[3]), 0.25f);
}

TEST_F(StateTranslation, OnlyDirtyGroupsAreRebuilt)
{
    DrawOneTriangle();
    Device().calls.clear();
    // Culling belongs to the rasterizer group alone, so the next draw may replace that one object
    // and must keep the other two.
    g_RenderStateManager.SetRenderState(8, 2);
    DrawOneTriangle();
    EXPECT_EQ(Calls("CreateRasterizerState"), 1u);
    EXPECT_EQ(Calls("CreateBlendState"), 0u);
    EXPECT_EQ(Calls("CreateDepthStencilState"), 0u);
    EXPECT_EQ(Calls("ReleaseState"), 1u) << "the old object goes";
}

TEST_F(StateTranslation, ResetDeviceStateDefaults)
{
    GR_D3D_ResetDeviceState();
    EXPECT_EQ(g_DeviceState.srcColour, 2u);
    EXPECT_EQ(g_DeviceState.dstAlpha, 1u);
    EXPECT_FALSE(g_DeviceState.blendEnable);
    EXPECT_TRUE(g_DeviceState.depthEnable);
    EXPECT_TRUE(g_DeviceState.lightingEnable);
    // The mask covers bits 1 to 13, all of which must be dirty after a reset so that later draws
    // do not keep using old objects. Bits outside the mask are left unchecked.
    EXPECT_EQ(g_StateObjectCache.dirty & 0x3FFE, 0x3FFEu);
}

} // namespace
