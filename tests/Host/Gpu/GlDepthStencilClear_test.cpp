// The device puts a depth-stencil clear off until something tests depth or stencil: every draw that
// does must still find the depth the last clear asked for, whatever happened in between.
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "GlTestVertex.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Sixteen pixels are enough, since each quad covers the whole target.
constexpr uint32_t kSize = 4;
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000; // as read back, RGBA bytes

// Each test gets a device of its own with a small back buffer; Cover draws into the current target
// and Pixel reads the result. The members used by the case table are public because its lambdas
// reach them through a reference to this base class, which protected access would not allow from a
// derived test.
class GlDepthStencilClear : public testing::Test {
public:
    void SetUp() override
    {
        std::string error;
        std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
        ASSERT_NE(context, nullptr) << error;
        // The device takes over the context, so releasing the device in TearDown is all the
        // cleanup there is.
        device = host::CreateGlDevice(std::move(context), kSize, kSize, error);
        ASSERT_NE(device, nullptr) << error;
        const char* semantics[] = {"POSITION", "COLOR"};
        const uint32_t indices[] = {0, 0};
        m_vertexProgram = device->CreateVertexProgram({"#version 450\n"
                                                       "layout(location = 0) in vec3 p;\n"
                                                       "layout(location = 1) in vec4 c;\n"
                                                       "out gl_PerVertex { vec4 gl_Position; };\n"
                                                       "layout(location = 0) out vec4 colour;\n"
                                                       "void main() { gl_Position = vec4(p, 1.0); colour = c; }\n",
                                                       semantics, indices, 2});
        m_pixelProgram = device->CreatePixelProgram("#version 450\n"
                                                    "layout(location = 0) in vec4 colour;\n"
                                                    "layout(location = 0) out vec4 target;\n"
                                                    "void main() { target = colour; }\n");
        // The colour starts at byte 12, after the three four-byte floats of the position. The
        // layout has to agree with GlTestVertex, whose size is the stride in Cover.
        const host::GpuInputElement elements[] = {{"POSITION", 0, host::GpuElementFormat::Float3, 0},
                                                  {"COLOR", 0, host::GpuElementFormat::UNorm8x4, 12}};
        m_layout = device->CreateInputLayout(elements, 2, m_vertexProgram);
        m_buffer = device->CreateBuffer(host::GpuBufferKind::Vertex, 6 * sizeof(GlTestVertex), true);
        host::GpuDepthStencilDesc tested;
        m_depthTested = device->CreateDepthStencilState(tested);
        host::GpuDepthStencilDesc untested;
        // Both are switched off, so a quad drawn with this state neither reads nor changes the
        // depth that the tests look for.
        untested.depthEnable = untested.depthWrite = false;
        m_depthUntested = device->CreateDepthStencilState(untested);
        // Without culling the winding of the two triangles cannot hide a quad.
        m_noCulling = device->CreateRasterizerState({host::GPU_FILL_SOLID, host::GPU_CULL_NONE});
        ASSERT_NE(m_vertexProgram, 0u);
        ASSERT_NE(m_pixelProgram, 0u);
        ASSERT_NE(m_layout, 0u);
        ASSERT_NE(m_buffer, 0u);
        device->SetRasterizerState(m_noCulling);
        // Blue is neither of the colours drawn first, so a quad that was not drawn is not mistaken
        // for one that was.
        const float blue[4] = {0, 0, 1, 1};
        device->ClearColour(blue);
    }
    void TearDown() override { device.reset(); }

    // Covers the whole target with colour at depth z, with the depth test (less, writing) or without.
    void Cover(float z, uint32_t colour, bool depthTest)
    {
        const GlTestVertex corners[6] = {{-1, -1, z, colour}, {1, -1, z, colour}, {-1, 1, z, colour},
                                         {1, -1, z, colour},  {1, 1, z, colour},  {-1, 1, z, colour}};
        void* mapped = device->MapBuffer(m_buffer, 0, sizeof(corners), true);
        ASSERT_NE(mapped, nullptr);
        std::memcpy(mapped, corners, sizeof(corners));
        device->UnmapBuffer(m_buffer);
        device->SetViewport(0, 0, kSize, kSize);
        // The whole draw state is set on every call, so a test may change targets or depth states
        // between two quads without restoring anything.
        device->SetDepthStencilState(depthTest ? m_depthTested : m_depthUntested, 0);
        device->SetPrograms(m_vertexProgram, m_pixelProgram);
        device->SetInputLayout(m_layout);
        device->SetVertexBuffer(m_buffer, sizeof(GlTestVertex), 0);
        device->Draw(host::GpuTopology::TriangleList, 6, 0);
    }

    uint32_t Pixel()
    {
        uint32_t pixels[kSize * kSize] = {};
        EXPECT_TRUE(device->ReadBackBuffer(0, 0, kSize, kSize, pixels));
        // Index 4 + 1 = 5 is the second pixel of the second row. One pixel can stand for all, as
        // the quads are uniform and cover everything.
        return pixels[kSize + 1];
    }

    std::unique_ptr<host::GpuDevice> device;

private:
    host::GpuHandle m_vertexProgram = 0, m_pixelProgram = 0, m_layout = 0, m_buffer = 0;
    host::GpuHandle m_depthTested = 0, m_depthUntested = 0, m_noCulling = 0;
};

TEST_F(GlDepthStencilClear, EveryDrawThatTestsDepthFindsTheLastClear)
{
    struct Case {
        const char* what;
        std::function<void(GlDepthStencilClear&)> before; // runs after depth was left at 0.5
        float clearDepth;
        uint32_t expected; // after a red quad at depth 0.4, tested
    };
    // Red at 0.4 is nearer than 0.5, 1.0 and so on, but not nearer than 0.25. In the cases that
    // clear to 0.25 the depth buffer still holds 0.5 from the green quad, so a lost clear would
    // let red through, and green proves that the clear was carried out.
    const Case cases[] = {
        {"cleared far, the quad in front shows", [](GlDepthStencilClear&) {}, 1.0f, kRed},
        {"cleared near, the quad behind is hidden", [](GlDepthStencilClear&) {}, 0.25f, kGreen},
        {"a draw without the test comes between", [](GlDepthStencilClear& t) { t.Cover(0.9f, kGreen, false); }, 0.25f,
         kGreen},
        {"the target changes and comes back",
         [](GlDepthStencilClear& t) {
             const host::GpuHandle surface = t.device->CreateRenderTarget(kSize, kSize, true);
             t.device->SetRenderTarget(surface);
             t.device->SetRenderTarget(0);
             t.device->ReleaseTexture(surface);
         },
         0.25f, kGreen},
        {"another target is cleared meanwhile",
         [](GlDepthStencilClear& t) {
             const host::GpuHandle surface = t.device->CreateRenderTarget(kSize, kSize, true);
             t.device->SetRenderTarget(surface);
             // This clear belongs to the other surface. If it replaced the one waiting for the
             // back buffer, red at 0.4 would pass against 1.0.
             t.device->ClearDepthStencil(1.0f, 0);
             t.device->SetRenderTarget(0);
             t.device->ReleaseTexture(surface);
         },
         0.25f, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case keeps depth values and waiting clears of the last one out.
        // The old device goes first.
        TearDown();
        SetUp();
        device->ClearDepthStencil(1.0f, 0);
        Cover(0.5f, kGreen, true); // depth is 0.5 all over now
        ASSERT_EQ(Pixel(), kGreen);
        device->ClearDepthStencil(c.clearDepth, 0);
        c.before(*this);
        Cover(0.4f, kRed, true);
        EXPECT_EQ(Pixel(), c.expected);
    }
}

// Counts the depth-stencil clears the driver is asked for, through the dispatch pointer of libepoxy
// that the device's calls go through too, while it lives.
class DepthClearCounter {
public:
    DepthClearCounter()
    {
        // The first call resolves the pointer to the driver's function, which is then wrapped.
        glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
        // The driver's function is saved before the pointer is replaced. The resolving call above
        // runs before the wrapper is in place and is not counted.
        s_driver = epoxy_glClearBufferfi;
        s_count = 0;
        epoxy_glClearBufferfi = Count;
    }
    // Without this, clears in later tests would still go through Count.
    ~DepthClearCounter() { epoxy_glClearBufferfi = s_driver; }
    int Clears() const { return s_count; }

private:
    // A plain function pointer carries no object, so the count and the saved pointer are static.
    // Only one counter may live at a time: a second would save Count as the driver's function and
    // make it call itself. The call is passed on, so drawing works as usual.
    static void GLAPIENTRY Count(GLenum buffer, GLint drawBuffer, GLfloat depth, GLint stencil)
    {
        if (buffer == GL_DEPTH_STENCIL)
            s_count++;
        s_driver(buffer, drawBuffer, depth, stencil);
    }
    static inline PFNGLCLEARBUFFERFIPROC s_driver = nullptr;
    static inline int s_count = 0;
};

TEST_F(GlDepthStencilClear, AClearNothingTestsAgainstIsNeverMade)
{
    // Made after SetUp, when there is a context in which the function can be resolved.
    DepthClearCounter counter;
    const host::GpuHandle surface = device->CreateRenderTarget(kSize, kSize, true);
    // A frame as a 2D game draws one: the back buffer and a surface cleared, depth and all, and
    // drawn to in turn without a depth test.
    for (int frame = 0; frame < 2; frame++) {
        device->SetRenderTarget(0);
        device->ClearDepthStencil(1.0f, 0);
        device->SetRenderTarget(surface);
        device->ClearDepthStencil(1.0f, 0);
        Cover(0.5f, kGreen, false);
        device->SetRenderTarget(0);
        Cover(0.5f, kGreen, false);
        device->Present(0);
    }
    EXPECT_EQ(counter.Clears(), 0) << "switching targets pays no clear";
    device->ClearDepthStencil(0.25f, 0);
    // This draw tests depth and so brings about the first real clear. Red at 0.4 lies behind 0.25
    // and is rejected, which leaves the green of the last frame and a depth of 0.25.
    Cover(0.4f, kRed, true);
    EXPECT_EQ(counter.Clears(), 1) << "the back buffer's, for the draw that tests against it";
    EXPECT_EQ(Pixel(), kGreen);
    device->SetRenderTarget(surface);
    // The surface's own clear has been waiting since the second frame and is made only now.
    Cover(0.4f, kRed, true);
    EXPECT_EQ(counter.Clears(), 2) << "and the surface's for its own";
    device->SetRenderTarget(0);
    // Blue at 0.2 passes against the 0.25 still in the back buffer, so no further clear is needed.
    Cover(0.2f, kBlue, true);
    EXPECT_EQ(counter.Clears(), 2) << "each clear is made once";
    EXPECT_EQ(Pixel(), kBlue);
    device->ReleaseTexture(surface);
}

TEST_F(GlDepthStencilClear, AClearLaterThanAnotherWins)
{
    device->ClearDepthStencil(0.25f, 0);
    device->ClearDepthStencil(1.0f, 0);
    // If the earlier clear to 0.25 had won, red at 0.4 would be rejected and the blue of SetUp
    // would remain.
    Cover(0.4f, kRed, true);
    EXPECT_EQ(Pixel(), kRed);
    device->ClearDepthStencil(1.0f, 0);
    device->ClearDepthStencil(0.25f, 0);
    // Blue at 0.3 would pass against the 0.4 left by the red quad and against the clear to 1.0.
    // Only the last clear, to 0.25, hides it.
    Cover(0.3f, kBlue, true);
    EXPECT_EQ(Pixel(), kRed) << "behind the last clear's depth";
}

} // namespace
