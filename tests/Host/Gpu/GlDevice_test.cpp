/*
 * Checks the device on a headless context, with no window involved: back buffer, textures,
 * buffers, programs, samplers and scaled copies. Each test makes a device of its own through
 * MakeDevice, acts through the device's interface and reads the result back as bytes or, for
 * samplers, asks GL itself. Refusals are tested beside the working calls: creation answers with a
 * null pointer or a handle of 0, mapping with null, and reads and copies with false. The direct GL
 * queries need the device's context to be current, so they come after its creation.
 */
#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Passes on either failure as null with the reason in error; the device takes over the context.
std::unique_ptr<host::GpuDevice> MakeDevice(uint32_t width, uint32_t height, std::string& error)
{
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
    if (context == nullptr)
        return nullptr;
    return host::CreateGlDevice(std::move(context), width, height, error);
}

// A single zero side is enough for refusal, and the caller has to get a reason along with the
// null.
TEST(GlDevice, EmptyBackBufferIsRefused)
{
    std::string error;
    EXPECT_EQ(MakeDevice(0, 16, error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(GlDevice, ClearsAndReadsBackRowsTopDown)
{
    std::string error;
    auto device = MakeDevice(8, 4, error);
    ASSERT_NE(device, nullptr) << error;
    const float red[4] = {1, 0, 0, 1};
    device->ClearColour(red);
    uint8_t pixels[8 * 4 * 4];
    ASSERT_TRUE(device->ReadBackBuffer(0, 0, 8, 4, pixels));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[3], 255);
    // Columns 4 to 11 are asked for where the buffer ends at 7; the rectangle is refused whole,
    // not cut to fit.
    EXPECT_FALSE(device->ReadBackBuffer(4, 0, 8, 4, pixels)) << "a rectangle past the edge is refused";
    device->ResizeBackBuffer(16, 2);
    EXPECT_EQ(device->BackBufferWidth(), 16u);
    EXPECT_EQ(device->BackBufferHeight(), 2u);
    // Zero sizes are ignored without an error, so the 16 x 2 buffer from the call before has to
    // remain.
    device->ResizeBackBuffer(0, 0);
    EXPECT_EQ(device->BackBufferWidth(), 16u) << "a client size of 0 keeps the old buffer";
}

TEST(GlDevice, TexturesWriteAndReadRectangles)
{
    std::string error;
    auto device = MakeDevice(4, 4, error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_EQ(device->CreateTexture(0, 4, nullptr, false), 0u);
    uint32_t texels[16] = {};
    host::GpuHandle texture = device->CreateTexture(4, 4, texels, false);
    ASSERT_NE(texture, 0u);
    const uint32_t patch[4] = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    // Covers columns 2 and 3 of rows 1 and 2. The last argument is the distance between source
    // rows in bytes, 2 texels of 4 bytes each.
    device->WriteTexture(texture, 2, 1, 2, 2, patch, 8);
    uint32_t out[4] = {};
    ASSERT_TRUE(device->ReadTexture(texture, 2, 1, 2, 2, out));
    EXPECT_EQ(std::memcmp(out, patch, sizeof(patch)), 0);
    // Column 3 plus a width of 2 reaches 5, past the side of 4.
    EXPECT_FALSE(device->ReadTexture(texture, 3, 3, 2, 2, out));
    device->ReleaseTexture(texture);
    EXPECT_FALSE(device->ReadTexture(texture, 0, 0, 1, 1, out));
}

TEST(GlDevice, BuffersRefuseRangesPastTheirEnd)
{
    std::string error;
    auto device = MakeDevice(4, 4, error);
    ASSERT_NE(device, nullptr) << error;
    host::GpuHandle buffer = device->CreateBuffer(host::GpuBufferKind::Vertex, 64, true);
    // Bytes 60 to 67 would run past the end at 64, so no part of the range is mapped.
    EXPECT_EQ(device->MapBuffer(buffer, 60, 8, false), nullptr);
    void* mapped = device->MapBuffer(buffer, 0, 64, true);
    EXPECT_NE(mapped, nullptr);
    device->UnmapBuffer(buffer);
    device->ReleaseBuffer(buffer);
    // The range would fit; it is the released handle that makes this null.
    EXPECT_EQ(device->MapBuffer(buffer, 0, 4, true), nullptr);
}

TEST(GlDevice, ProgramsAndLayouts)
{
    std::string error;
    auto device = MakeDevice(4, 4, error);
    ASSERT_NE(device, nullptr) << error;
    const char* semantics[] = {"POSITION", "COLOR"};
    const uint32_t indices[] = {0, 0};
    const char* text = "#version 450\n"
                       "layout(location = 0) in vec3 p;\n"
                       "layout(location = 1) in vec4 c;\n"
                       "out gl_PerVertex { vec4 gl_Position; };\n"
                       "layout(location = 0) out vec4 colour;\n"
                       "void main() { gl_Position = vec4(p, 1.0); colour = c; }\n";
    // The build log goes to stderr, so it is caught here to be checked. GetCapturedStderr has to
    // follow, as it also ends the capture.
    testing::internal::CaptureStderr();
    EXPECT_EQ(device->CreatePixelProgram("#version 450\nthis is not a program\n"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GPU program failed to build"), std::string::npos);
    host::GpuHandle program = device->CreateVertexProgram({text, semantics, indices, 2});
    ASSERT_NE(program, 0u);
    const host::GpuInputElement both[] = {{"POSITION", 0, host::GpuElementFormat::Float3, 0},
                                          {"COLOR", 0, host::GpuElementFormat::UNorm8x4, 12}};
    EXPECT_NE(device->CreateInputLayout(both, 2, program), 0u);
    // A count of 1 leaves out COLOR, which the program reads at location 1.
    EXPECT_EQ(device->CreateInputLayout(both, 1, program), 0u) << "every program input needs an element";
}

// The sampler object bound to texture unit 0.
GLuint SamplerOfUnit0()
{
    GLint sampler = -1;
    // The sampler binding is queried for the active unit, so unit 0 is made active first, and it
    // stays so afterwards.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    return static_cast<GLuint>(sampler);
}

// Follows one GL sampler object through its states: shared by first and again, still alive when
// first is released, and deleted once again is released too. Handles are compared apart from GL
// names, because two states may share an object but never a handle.
TEST(GlDevice, SamplerStatesOfOneDescriptionShareOneSamplerObjectWhileAnyLives)
{
    std::string error;
    auto device = MakeDevice(4, 4, error);
    ASSERT_NE(device, nullptr) << error;
    host::GpuSamplerDesc point;
    point.filter = 0;
    host::GpuSamplerDesc linear;
    linear.filter = 0x15;
    const host::GpuHandle first = device->CreateSamplerState(point);
    device->SetSamplers(1, &first);
    const GLuint object = SamplerOfUnit0();
    ASSERT_NE(object, 0u);
    // As a stage's sampling is made again: the new state first, then the old one let go.
    const host::GpuHandle again = device->CreateSamplerState(point);
    EXPECT_NE(again, first) << "each state object has a handle of its own";
    // The second state already exists, so the description never runs out of states and the object
    // survives. Released before the second was made, it could have been deleted and built anew.
    device->ReleaseState(first);
    device->SetSamplers(1, &again);
    EXPECT_EQ(SamplerOfUnit0(), object) << "the same description keeps its sampler object";
    EXPECT_TRUE(glIsSampler(object));
    const host::GpuHandle other = device->CreateSamplerState(linear);
    device->SetSamplers(1, &other);
    EXPECT_NE(SamplerOfUnit0(), object) << "another description has its own";
    // The other sampler is bound by now, so the object is neither bound to unit 0 nor held by a
    // state.
    device->ReleaseState(again);
    EXPECT_FALSE(glIsSampler(object)) << "gone with the last state of its description";
    const host::GpuHandle none = 0;
    device->SetSamplers(1, &none);
    EXPECT_EQ(SamplerOfUnit0(), 0u);
    // Binding it again after unit 0 was emptied shows that unbinding a sampler doesn't delete it.
    device->SetSamplers(1, &other);
    EXPECT_TRUE(glIsSampler(SamplerOfUnit0()));
}

// Pixels of a back buffer read as 0xAABBGGRR words, row by row.
std::vector<uint32_t> ReadAll(host::GpuDevice& device)
{
    std::vector<uint32_t> pixels(size_t{device.BackBufferWidth()} * device.BackBufferHeight());
    EXPECT_TRUE(device.ReadBackBuffer(0, 0, static_cast<int32_t>(device.BackBufferWidth()),
                                      static_cast<int32_t>(device.BackBufferHeight()), pixels.data()));
    return pixels;
}

TEST(GlDevice, ARenderTargetIsCopiedScaledOntoARectangle)
{
    std::string error;
    auto device = MakeDevice(8, 6, error);
    ASSERT_NE(device, nullptr) << error;
    constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kBlue = 0xFFFF0000;
    const uint32_t texels[4] = {kBlack, kWhite, kRed, kBlue}; // 2 x 2: black white / red blue
    const host::GpuHandle picture = device->CreateTexture(2, 2, texels, true);
    ASSERT_NE(picture, 0u);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    device->ClearColour(grey);
    // Read back instead of written out, since 0.5 * 255 = 127.5 may be rounded either way.
    const uint32_t kGrey = ReadAll(*device)[0];

    ASSERT_TRUE(device->CopyRenderTarget(picture, 0, 2, 1, 4, 4, false));
    const std::vector<uint32_t> nearest = ReadAll(*device);
    for (int32_t y = 0; y < 6; y++)
        for (int32_t x = 0; x < 8; x++) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 5;
            // Each texel covers 2 x 2 pixels. Pixel (4, 3) gives (3 - 1) / 2 * 2 + (4 - 2) / 2 =
            // 3, the blue texel; integer division does the grouping.
            const uint32_t expected = inside ? texels[(y - 1) / 2 * 2 + (x - 2) / 2] : kGrey;
            EXPECT_EQ(nearest[size_t(y) * 8 + x], expected);
        }

    // Filtered, each pixel mixes the texels nearest its centre, and the edges go no further.
    ASSERT_TRUE(device->CopyRenderTarget(picture, 0, 0, 0, 4, 2, true));
    const std::vector<uint32_t> filtered = ReadAll(*device);
    EXPECT_EQ(filtered[0] & 0xFFFFFF, kBlack & 0xFFFFFF) << "the left edge is the first texel's";
    EXPECT_EQ(filtered[3] & 0xFFFFFF, kWhite & 0xFFFFFF) << "the right edge is the last texel's";
    // Pixel 1 has its centre at 1.5 * 2 / 4 = 0.75 in texels, a quarter of the way from black's
    // centre at 0.5 to white's at 1.5. That is about 64 of 255, and the bounds leave room for
    // rounding.
    const int red = static_cast<int>(filtered[1] & 0xFF);
    EXPECT_GT(red, 32) << "a quarter of the way to white";
    EXPECT_LT(red, 96);

    // Columns 6 to 9 pass the width of 8.
    EXPECT_FALSE(device->CopyRenderTarget(picture, 0, 6, 0, 4, 4, false)) << "a rectangle past the edge";
    EXPECT_FALSE(device->CopyRenderTarget(picture, 0, 0, 0, 0, 4, false)) << "an empty rectangle";
    const std::vector<uint32_t> untouched = ReadAll(*device);
    EXPECT_EQ(untouched, filtered) << "a refused copy copies nothing";
}

} // namespace
