#include "Host/Gpu/GlContext.h"
#include "Host/Gpu/GlDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::unique_ptr<host::GpuDevice> MakeDevice(uint32_t width, uint32_t height, std::string& error)
{
    std::unique_ptr<host::GlContext> context = host::CreateHeadlessGlContext(error);
    if (context == nullptr)
        return nullptr;
    return host::CreateGlDevice(std::move(context), width, height, error);
}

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
    EXPECT_FALSE(device->ReadBackBuffer(4, 0, 8, 4, pixels)) << "a rectangle past the edge is refused";
    device->ResizeBackBuffer(16, 2);
    EXPECT_EQ(device->BackBufferWidth(), 16u);
    EXPECT_EQ(device->BackBufferHeight(), 2u);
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
    device->WriteTexture(texture, 2, 1, 2, 2, patch, 8);
    uint32_t out[4] = {};
    ASSERT_TRUE(device->ReadTexture(texture, 2, 1, 2, 2, out));
    EXPECT_EQ(std::memcmp(out, patch, sizeof(patch)), 0);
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
    EXPECT_EQ(device->MapBuffer(buffer, 60, 8, false), nullptr);
    void* mapped = device->MapBuffer(buffer, 0, 64, true);
    EXPECT_NE(mapped, nullptr);
    device->UnmapBuffer(buffer);
    device->ReleaseBuffer(buffer);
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
    testing::internal::CaptureStderr();
    EXPECT_EQ(device->CreatePixelProgram("#version 450\nthis is not a program\n"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GPU program failed to build"), std::string::npos);
    host::GpuHandle program = device->CreateVertexProgram({text, semantics, indices, 2});
    ASSERT_NE(program, 0u);
    const host::GpuInputElement both[] = {{"POSITION", 0, host::GpuElementFormat::Float3, 0},
                                          {"COLOR", 0, host::GpuElementFormat::UNorm8x4, 12}};
    EXPECT_NE(device->CreateInputLayout(both, 2, program), 0u);
    EXPECT_EQ(device->CreateInputLayout(both, 1, program), 0u) << "every program input needs an element";
}

} // namespace
