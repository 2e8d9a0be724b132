/*
 * Builds shader containers from the fixtures, passes them to the DXBC translator and checks the
 * GLSL or the refusal that comes back. Good containers are checked for telling fragments of the
 * GLSL instead of the whole text, so its layout may change freely. Damaged copies must fail and
 * give a reason.
 */
#include "Host/Gpu/DxbcTranslate.h"
#include "support/ShaderFixtures.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Container(const DxbcShaderDesc& desc)
{
    std::string error;
    std::vector<uint8_t> bytes = DxbcBuild(desc, error);
    // An error fails the test here but does not stop it; the bytes are returned in any case.
    EXPECT_EQ(error, "");
    return bytes;
}

TEST(DxbcTranslate, FixtureStagesBecomeGlsl)
{
    struct Case {
        const char* name;
        DxbcShaderDesc desc;
        host::GpuStage stage;
        std::vector<const char*> expected;
    } cases[] = {
        {"vertex", ShaderFixtureVertex(), host::GpuStage::Vertex, {"#version 450", "binding = 0", "location = 2"}},
        {"vertex, matrices as columns", ShaderFixtureVertex(true), host::GpuStage::Vertex, {"binding = 0", "dot("}},
        {"pixel",
         ShaderFixturePixel(),
         host::GpuStage::Pixel,
         {"binding = 8", "binding = 0) uniform sampler2D", "texture("}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Container(c.desc);
        std::string glsl, error;
        ASSERT_TRUE(host::TranslateDxbc(bytes.data(), bytes.size(), c.stage, glsl, error)) << error;
        for (const char* text : c.expected)
            EXPECT_NE(glsl.find(text), std::string::npos) << text << " in\n" << glsl;
    }
}

TEST(DxbcTranslate, DamagedContainersAreRefusedWithAReason)
{
    std::vector<uint8_t> good = Container(ShaderFixturePixel());
    std::vector<uint8_t> badChecksum = good;
    // A container starts with a four-byte tag followed by its checksum, so byte 4 is the
    // checksum's first.
    badChecksum[4] ^= 1;
    std::vector<uint8_t> badToken = good;
    badToken[badToken.size() - 4] ^= 0x7F; // the closing ret becomes an unknown opcode
    // Only the first 40 bytes are kept, so the container ends early.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 40);
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"checksum", badChecksum}, {"token", badToken}, {"cut", cut}, {"empty", {}}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::string glsl, error;
        EXPECT_FALSE(host::TranslateDxbc(bytes.data(), bytes.size(), host::GpuStage::Pixel, glsl, error));
        EXPECT_NE(error, "");
    }
}

} // namespace
