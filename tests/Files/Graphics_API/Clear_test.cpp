// The drawn clear of part of the targets on the recording device: one draw per colour target, each
// bound alone, with the built-in colour program whatever shader the game has set.

#include "Files/Graphics_API/WinMetro/RenderTargetsM.h"
#include "Files/Graphics_API/WinMetro/ShaderM.h"
#include "Files/Graphics_API/WinMetro/ShaderM_Uniforms.h"
#include "Files/Graphics_API/WinMetro/TexturesM.h"
#include "GraphicsFixture.h"
#include "ShaderFixture.h"

#include <algorithm>

namespace {

using DrawnClear = RecordingGraphics;

// The device calls that bind targets or draw, in order.
std::vector<std::string> TargetsAndDraws(const host::RecordingDevice& device)
{
    // Keeping only these three names makes the order checks independent of the state, buffer and
    // shader calls that the device records between them. The copy preserves call order, so the
    // result can be compared with an exact sequence.
    std::vector<std::string> out;
    std::copy_if(device.calls.begin(), device.calls.end(), std::back_inserter(out), [](const std::string& call) {
        return call == "SetRenderTarget" || call == "SetRenderTargets" || call == "Draw";
    });
    return out;
}

TEST_F(DrawnClear, EachOfSeveralTargetsIsBoundAloneAndDrawn)
{
    TexturePage* pages[3];
    for (TexturePage*& page : pages)
        page = GR_D3D_CreateTexturePage(16, 16, 0, TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_DEPTH,
                                        TEXTURE_FORMAT_RGBA8);
    // The push saves the current bindings and the pop at the end brings them back, so the pages
    // are no longer bound when they are freed.
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, pages[0]));
    ASSERT_TRUE(GR_D3D_SetRenderTarget(1, pages[1]));
    // Slot 2 is left empty on purpose: the clear has to pass over the gap and still reach slot 3,
    // which gives three draws and not four.
    ASSERT_TRUE(GR_D3D_SetRenderTarget(3, pages[2]));
    const std::array<host::GpuHandle, 4> bound = Device().renderTargets;
    // The viewport covers 8 by 8 of the 16 by 16 pages. A clear of only part of a target is drawn,
    // and that path is the one under test.
    GR_D3D_SetViewport(0, 0, 8, 8);
    Device().calls.clear();
    Device().draws.clear();

    GR_D3D_Clear(0xFF0000FF, 0.5f, 0, 7);
    // Each target gets one bind and one draw, and the single SetRenderTargets at the end puts the
    // whole set back in one call.
    const std::vector<std::string> expected = {"SetRenderTarget", "Draw", "SetRenderTarget", "Draw",
                                               "SetRenderTarget", "Draw", "SetRenderTargets"};
    EXPECT_EQ(TargetsAndDraws(Device()), expected);
    EXPECT_EQ(Device().renderTargets, bound) << "the targets are bound as they were";
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_TRUE(Device().draws[0].depthStencil.depthEnable) << "the first target's depth takes the clear";
    EXPECT_TRUE(Device().draws[0].depthStencil.depthWrite);
    EXPECT_FALSE(Device().draws[1].depthStencil.depthEnable) << "once, and no other target's depth buffer";
    EXPECT_FALSE(Device().draws[2].depthStencil.depthEnable);
    for (const host::RecordedDraw& draw : Device().draws) {
        EXPECT_EQ(draw.count, 4u);
        EXPECT_EQ(draw.topology, host::GpuTopology::TriangleStrip);
        // Only the low four bits are compared, so other bits in the mask cannot fail the check.
        EXPECT_EQ(draw.blend.writeMask & 15, 15u);
    }

    // Colour alone: no depth on any target.
    Device().draws.clear();
    // The same three targets are still bound, so there are three draws again, but without the
    // depth flag even the first draw leaves depth disabled.
    GR_D3D_Clear(0xFF0000FF, 0.5f, 0, 1);
    ASSERT_EQ(Device().draws.size(), 3u);
    EXPECT_FALSE(Device().draws[0].depthStencil.depthEnable);

    GR_D3D_PopRenderTargets();
    for (TexturePage* page : pages)
        GR_D3D_FreeTexture(page);
}

TEST_F(DrawnClear, OneTargetIsDrawnAsItIsBound)
{
    GR_D3D_SetViewport(0, 0, 8, 8);
    Device().calls.clear();
    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 7);
    // With a single target there is nothing to isolate or put back, so no bind call may appear
    // around the draw.
    EXPECT_EQ(TargetsAndDraws(Device()), std::vector<std::string>{"Draw"});
}

TEST_F(DrawnClear, TheGameShaderIsPutAsideAndSetAgain)
{
    GameShaderSet shader;
    ASSERT_TRUE(shader.set);
    // The program is remembered before the clear, since the later checks compare both its shader
    // handles and the pointer itself.
    const ShaderProgram* program = Shader_CurrentProgram();
    ASSERT_NE(program, nullptr);
    GR_D3D_SetViewport(0, 0, 8, 8);
    Device().draws.clear();

    GR_D3D_Clear(0xFF0000FF, 1.0f, 0, 7);
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_NE(Device().draws[0].vertexProgram, program->vertexShader) << "the built-in colour program draws";
    EXPECT_NE(Device().draws[0].pixelProgram, program->pixelShader);
    EXPECT_EQ(Shader_CurrentProgram(), program);

    // No shader is set between the clear and this triangle, so the program seen in the second draw
    // can only be the one that the clear put back.
    const Vertex24 triangle[3] = {
        {0, 0, 0xFFFFFFFF, 0, 0, 0}, {1, 0, 0xFFFFFFFF, 4, 0, 0}, {0, 1, 0xFFFFFFFF, 0, 4, 0}};
    // The stride of 24 and the count of 3 must match the array, because the copy writes all 72
    // bytes into the batch's memory.
    std::memcpy(GR_D3D_AllocVerts(PR_TRIANGLELIST, nullptr, 24, 3), triangle, sizeof triangle);
    GR_D3D_Flush();
    ASSERT_EQ(Device().draws.size(), 2u);
    EXPECT_EQ(Device().draws[1].pixelProgram, program->pixelShader) << "the game's shader draws after the clear";
}

} // namespace
