// The device drawing straight into a window's framebuffer (SDL's off-screen video driver gives the
// window an EGL surface of its own): the same frame as off-screen, read back the same way up.
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"
#include "GlTestVertex.h"
#include "Host/Window/SdlGameWindow.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A red triangle over the top-left half of a viewport inside a blue frame, and beside it one wound
// the other way, which the default culling leaves out.
class Scene {
public:
    // Creates everything the scene draws with up front. A handle of 0 from any of the four create
    // calls marks a failure, which Ready reports. The device is held by reference, so it has to
    // outlive the scene.
    explicit Scene(host::GpuDevice& device) : m_device(device)
    {
        // Name and index pairs for the program's inputs in order of location: the first for p at
        // 0, the second for c at 1. The layout below names its elements by the same pairs.
        const char* semantics[] = {"POSITION", "COLOR"};
        const uint32_t indices[] = {0, 0};
        m_vertexProgram = device.CreateVertexProgram({"#version 450\n"
                                                      "layout(location = 0) in vec3 p;\n"
                                                      "layout(location = 1) in vec4 c;\n"
                                                      "out gl_PerVertex { vec4 gl_Position; };\n"
                                                      "layout(location = 0) out vec4 colour;\n"
                                                      "void main() { gl_Position = vec4(p, 1.0); colour = c; }\n",
                                                      semantics, indices, 2});
        m_pixelProgram = device.CreatePixelProgram("#version 450\n"
                                                   "layout(location = 0) in vec4 colour;\n"
                                                   "layout(location = 0) out vec4 target;\n"
                                                   "void main() { target = colour; }\n");
        // The offsets follow GlTestVertex: three floats of 4 bytes put the colour at byte 12, and
        // the stride given when drawing is the whole 16.
        const host::GpuInputElement elements[] = {{"POSITION", 0, host::GpuElementFormat::Float3, 0},
                                                  {"COLOR", 0, host::GpuElementFormat::UNorm8x4, 12}};
        m_layout = device.CreateInputLayout(elements, 2, m_vertexProgram);
        constexpr uint32_t red = 0xFF0000FF;
        // Seen with y upwards, the first three corners run clockwise and the last three
        // anticlockwise. Both triangles are red, so a wrong culling choice shows as red in the
        // lower right half.
        const GlTestVertex vertices[] = {{-1, 1, 0, red}, {1, 1, 0, red},   {-1, -1, 0, red},
                                         {1, 1, 0, red},  {-1, -1, 0, red}, {1, -1, 0, red}};
        m_buffer = device.CreateBuffer(host::GpuBufferKind::Vertex, sizeof(vertices), false);
        device.UpdateBuffer(m_buffer, 0, vertices, sizeof(vertices));
    }
    bool Ready() const { return m_vertexProgram != 0 && m_pixelProgram != 0 && m_layout != 0 && m_buffer != 0; }
    // Leaves the back buffer as the target and the small viewport set; tests that call
    // DrawTriangles alone afterwards count on both.
    void Draw()
    {
        const float blue[4] = {0, 0, 1, 1};
        m_device.SetRenderTarget(0);
        m_device.SetViewport(0, 0, static_cast<int32_t>(m_device.BackBufferWidth()),
                             static_cast<int32_t>(m_device.BackBufferHeight()));
        m_device.ClearColour(blue);
        m_device.ClearDepthStencil(1.0f, 0);
        m_device.SetViewport(kLeft, kTop, kWidth, kHeight);
        DrawTriangles();
    }
    // The triangles alone, in the viewport and target set.
    void DrawTriangles()
    {
        m_device.SetPrograms(m_vertexProgram, m_pixelProgram);
        m_device.SetInputLayout(m_layout);
        m_device.SetVertexBuffer(m_buffer, sizeof(GlTestVertex), 0);
        m_device.Draw(host::GpuTopology::TriangleList, 6, 0);
    }
    // Columns 2 to 7 and rows 1 to 4 of the 12 x 8 frame. This is off centre, so a picture turned
    // upside down would put it on rows 3 to 6 and fail the comparisons.
    static constexpr int32_t kLeft = 2, kTop = 1, kWidth = 6, kHeight = 4;

private:
    host::GpuDevice& m_device;
    host::GpuHandle m_vertexProgram = 0, m_pixelProgram = 0, m_layout = 0, m_buffer = 0;
};

// Returns the rectangle as tightly packed rows of 4-byte pixels, top row first. A refused read
// fails the test but doesn't stop it, and the vector still has its full size, so callers can index
// it.
std::vector<uint8_t> Read(host::GpuDevice& device, int32_t x, int32_t y, int32_t w, int32_t h)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    EXPECT_TRUE(device.ReadBackBuffer(x, y, w, h, pixels.data()));
    return pixels;
}

// Tells where the device is drawing: 0 is the window's own framebuffer, any other name an
// off-screen one. The start value of -1 keeps a query that writes nothing from passing for the
// window.
GLint DrawFramebuffer()
{
    GLint framebuffer = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    return framebuffer;
}

class GlDeviceWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the window is opened, since SDL reads the variable when its video
        // starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        bool noDisplay = false;
        std::string error;
        ASSERT_TRUE(host::OpenGameWindow(
            12, 8, {}, [](const char*) {}, noDisplay, error))
            << error;
        std::unique_ptr<host::GlContext> context = host::CreateGameWindowGlContext(error);
        ASSERT_NE(context, nullptr) << error;
        context->DrawableSize(&m_width, &m_height);
        // The tests index pixels with a fixed width of 12, so a drawable of another size has to
        // stop them here.
        ASSERT_EQ(m_width, 12u);
        ASSERT_EQ(m_height, 8u);
        device = host::CreateGlDevice(std::move(context), m_width, m_height, error);
        ASSERT_NE(device, nullptr) << error;
    }
    void TearDown() override
    {
        // The device owns the context that draws into the window, so it goes first. This also runs
        // when SetUp stopped early, where the pointer is still null and the reset does nothing.
        device.reset();
        host::CloseGameWindow();
    }
    std::vector<uint8_t> ReadAll() { return Read(*device, 0, 0, 12, 8); }

    std::unique_ptr<host::GpuDevice> device;

private:
    uint32_t m_width = 0, m_height = 0;
};

TEST_F(GlDeviceWindow, FramesNotKeptAreDrawnIntoTheWindowTheSameWayUp)
{
    Scene scene(*device);
    ASSERT_TRUE(scene.Ready());
    scene.Draw();
    EXPECT_NE(DrawFramebuffer(), 0) << "frames are kept, off-screen, until said otherwise";
    const std::vector<uint8_t> offscreen = ReadAll();
    // The word has red in its lowest byte on a little-endian machine, so opaque red reads
    // 0xFF0000FF and opaque blue 0xFFFF0000.
    auto pixel = [&](const std::vector<uint8_t>& picture, int x, int y) {
        uint32_t value = 0;
        std::memcpy(&value, &picture[(static_cast<size_t>(y) * 12 + x) * 4], 4);
        return value;
    };
    EXPECT_EQ(pixel(offscreen, Scene::kLeft, Scene::kTop), 0xFF0000FFu) << "the viewport's top-left corner is red";
    // The viewport's last pixel, (7, 4), lies in the half covered only by the second triangle, so
    // it keeps the blue of the clear.
    EXPECT_EQ(pixel(offscreen, Scene::kLeft + Scene::kWidth - 1, Scene::kTop + Scene::kHeight - 1), 0xFFFF0000u)
        << "the triangle wound the other way is culled";
    EXPECT_EQ(pixel(offscreen, 0, 0), 0xFFFF0000u);

    device->SetFramesKept(false);
    ASSERT_TRUE(device->Present(0));
    EXPECT_EQ(DrawFramebuffer(), 0) << "the next frame goes straight into the window";
    scene.Draw();
    EXPECT_EQ(DrawFramebuffer(), 0);
    EXPECT_EQ(ReadAll(), offscreen);
    // Lies inside the viewport, across the slanted edge: its three rows hold 3, 1 and 0 red
    // pixels, so rows in the wrong order would differ. Row 0 is compared with the full frame from
    // pixel 2 * 12 + 3 = 27, byte 108.
    const std::vector<uint8_t> part = Read(*device, 3, 2, 4, 3);
    for (int y = 0; y < 3; y++)
        EXPECT_EQ(
            std::memcmp(&part[static_cast<size_t>(y) * 16], &offscreen[(static_cast<size_t>(y + 2) * 12 + 3) * 4], 16),
            0)
            << "row " << y << " of a rectangle read from the window";

    // Asked again to keep frames, the device keeps this one off-screen before the swap takes it.
    device->SetFramesKept(true);
    ASSERT_TRUE(device->Present(0));
    EXPECT_NE(DrawFramebuffer(), 0);
    EXPECT_EQ(ReadAll(), offscreen);
}

TEST_F(GlDeviceWindow, AViewportKeptAcrossTargetsOfEitherRowOrderCoversTheSamePixels)
{
    Scene scene(*device);
    ASSERT_TRUE(scene.Ready());
    scene.Draw();
    const std::vector<uint8_t> offscreen = ReadAll();
    device->SetFramesKept(false);
    ASSERT_TRUE(device->Present(0));
    const host::GpuHandle texture = device->CreateTexture(12, 8, nullptr, true);
    ASSERT_NE(texture, 0u);
    const float blue[4] = {0, 0, 1, 1};
    // The texture gets the same blue background as the scene's frame, so that the triangles alone
    // can complete an identical picture later.
    device->SetRenderTarget(texture);
    device->SetViewport(0, 0, 12, 8);
    device->ClearColour(blue);
    device->ClearDepthStencil(1.0f, 0);
    // Goes back to the window by itself, as Draw sets target 0, and leaves the small viewport
    // behind for the switch that follows.
    scene.Draw();
    ASSERT_EQ(DrawFramebuffer(), 0) << "drawn into the window, whose rows run bottom-up";
    // The viewport stays the scene's across the change of target; in the texture, whose rows run
    // top-down, it lies elsewhere in the driver's terms.
    device->SetRenderTarget(texture);
    scene.DrawTriangles();
    std::vector<uint8_t> picture(offscreen.size());
    ASSERT_TRUE(device->ReadTexture(texture, 0, 0, 12, 8, picture.data()));
    EXPECT_EQ(picture, offscreen);
    device->SetRenderTarget(0);
    // Nothing is cleared first, so the picture stays equal only if the triangles cover exactly the
    // red pixels already there; a viewport left in the texture's row order would add red
    // elsewhere.
    scene.DrawTriangles();
    EXPECT_EQ(ReadAll(), offscreen) << "and back in the window, where it was";
}

TEST_F(GlDeviceWindow, AFrameKeptIsThereToReadAndDrawOverAfterEachPresent)
{
    Scene scene(*device);
    ASSERT_TRUE(scene.Ready());
    device->SetFramesKept(false);
    ASSERT_TRUE(device->Present(0));
    ASSERT_EQ(DrawFramebuffer(), 0);
    // Asked for while drawing already goes to the window, so the coming frame starts there and
    // must still outlast the swap, after which a window's back buffer need not hold its old
    // contents.
    device->SetFramesKept(true);
    scene.Draw();
    const std::vector<uint8_t> frame = ReadAll();
    // Nothing is drawn between the presents, so each has to hand on the picture that the one
    // before it kept.
    for (int present = 0; present < 3; present++) {
        SCOPED_TRACE(present);
        ASSERT_TRUE(device->Present(0));
        EXPECT_EQ(ReadAll(), frame) << "kept in the window or off-screen, as the swap allows";
    }
    scene.DrawTriangles();
    EXPECT_EQ(ReadAll(), frame) << "drawn over where it was";
}

TEST_F(GlDeviceWindow, ATargetCopiedOntoARectangleOfTheWindowLandsTheSameWayUp)
{
    Scene scene(*device);
    ASSERT_TRUE(scene.Ready());
    scene.Draw();
    device->SetFramesKept(false);
    ASSERT_TRUE(device->Present(0));
    scene.Draw();
    ASSERT_EQ(DrawFramebuffer(), 0);
    const std::vector<uint8_t> before = ReadAll();
    // These are colours and have nothing to do with the scene's kTop, which is a row.
    constexpr uint32_t kTop = 0xFF0000FF, kBottom = 0xFF00FF00; // red over green, as read back
    const uint32_t texels[2] = {kTop, kBottom};
    const host::GpuHandle picture = device->CreateTexture(1, 2, texels, true);
    ASSERT_NE(picture, 0u);
    // The 1 x 2 picture is stretched over columns 1 to 3 and rows 2 to 5, each texel covering 3 x
    // 2 pixels: red on rows 2 and 3, green on rows 4 and 5.
    ASSERT_TRUE(device->CopyRenderTarget(picture, 0, 1, 2, 3, 4, false));
    const std::vector<uint8_t> after = ReadAll();
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 12; x++) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const size_t at = (static_cast<size_t>(y) * 12 + x) * 4;
            uint32_t value = 0, old = 0;
            std::memcpy(&value, &after[at], 4);
            std::memcpy(&old, &before[at], 4);
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 6;
            // Pixel (3, 5) is inside and below row 4, so green; (4, 5) is just outside and has to
            // keep what the scene drew.
            EXPECT_EQ(value, inside ? (y < 4 ? kTop : kBottom) : old);
        }
}

TEST_F(GlDeviceWindow, AProgramReadingThePixelPositionTakesTheFrameOffScreenForGood)
{
    Scene scene(*device);
    ASSERT_TRUE(scene.Ready());
    scene.Draw();
    const std::vector<uint8_t> offscreen = ReadAll();
    device->SetFramesKept(false);
    ASSERT_TRUE(device->Present(0));
    ASSERT_EQ(DrawFramebuffer(), 0);
    scene.Draw();
    // Creating the program is enough; it is never set. gl_FragCoord counts rows from the bottom in
    // a window, so its y would differ from the off-screen frame's. The scene is already drawn by
    // now, and its pixels have to move along.
    ASSERT_NE(device->CreatePixelProgram("#version 450\n"
                                         "layout(location = 0) out vec4 target;\n"
                                         "void main() { target = vec4(gl_FragCoord.xy / 16.0, 0.0, 1.0); }\n"),
              0u);
    EXPECT_NE(DrawFramebuffer(), 0) << "the half-drawn frame goes on off-screen";
    EXPECT_EQ(ReadAll(), offscreen);
    ASSERT_TRUE(device->Present(0));
    EXPECT_NE(DrawFramebuffer(), 0) << "and so do the frames after it";
}

TEST_F(GlDeviceWindow, AResizedBackBufferIsDrawnOffScreenUntilTheWindowMatches)
{
    Scene scene(*device);
    ASSERT_TRUE(scene.Ready());
    device->SetFramesKept(false);
    ASSERT_TRUE(device->Present(0));
    ASSERT_EQ(DrawFramebuffer(), 0);
    // Leaving the window is expected at once, without a present in between, because the 16 x 10
    // frame no longer fits its 12 x 8 pixels.
    device->ResizeBackBuffer(16, 10);
    EXPECT_NE(DrawFramebuffer(), 0);
    ASSERT_TRUE(device->Present(0));
    EXPECT_NE(DrawFramebuffer(), 0) << "a window of another size shows the frame stretched";
    // With the sizes equal again, the return to the window is looked for only after the next
    // present, at a frame boundary.
    device->ResizeBackBuffer(12, 8);
    ASSERT_TRUE(device->Present(0));
    EXPECT_EQ(DrawFramebuffer(), 0);
}

} // namespace
