// Device programs made straight from a stage's compiled bytes, in memory or in a file, on the
// headless OpenGL device: the fixtures' containers make programs; broken bytes and names that reach
// no file of the game's give the device's failure report and no program.

#include "GraphicsFixture.h"
#include "support/BuiltinHarness.h"
#include "Files/Support/LoadSave.h"
#include "support/FileAreas.h"
#include "support/ShaderFixtures.h"

#include <fstream>

namespace {

using ShaderFromBytes = GlGraphics;

std::vector<uint8_t> Container(const DxbcShaderDesc& desc)
{
    std::string error;
    std::vector<uint8_t> bytes = DxbcBuild(desc, error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const char* const kVertexFailure = "Call: GR_D3D_Device->CreateVertexShader";
const char* const kPixelFailure = "Call: GR_D3D_Device->CreatePixelShader";

TEST_F(ShaderFromBytes, TheFixtureStagesMakePrograms)
{
    const std::vector<uint8_t> vertex = Container(ShaderFixtureVertex()), pixel = Container(ShaderFixturePixel());
    std::vector<uint8_t> kept;
    uint32_t vertexShader = 0, pixelShader = 0;
    const std::vector<std::string> lines = ConsoleOf([&] {
        EXPECT_TRUE(GR_D3D_CreateVertexShaderFromBytes(vertex.data(), vertex.size(), kept, vertexShader));
        EXPECT_TRUE(GR_D3D_CreatePixelShaderFromBytes(pixel.data(), pixel.size(), pixelShader));
    });
    EXPECT_TRUE(lines.empty()) << lines.front();
    EXPECT_NE(vertexShader, 0u);
    EXPECT_NE(pixelShader, 0u);
    EXPECT_EQ(kept, vertex) << "the vertex stage's bytes come back for input layouts";
    // The vertex program takes the built-in textured format's elements by their semantics.
    const uint32_t layout = Device().CreateInputLayout(GR_D3D_BuiltInElements(24).data(), 3, vertexShader);
    EXPECT_NE(layout, 0u);
    Device().ReleaseInputLayout(layout);
    Device().ReleaseProgram(vertexShader);
    Device().ReleaseProgram(pixelShader);
}

TEST_F(ShaderFromBytes, BrokenBytesGiveTheDeviceFailureAndNoProgram)
{
    const std::vector<uint8_t> vertex = Container(ShaderFixtureVertex());
    std::vector<uint8_t> cut(vertex.begin(), vertex.end() - 8);
    std::vector<uint8_t> wrongSize = vertex;
    wrongSize[24] ^= 0x40; // the container's stated size
    std::vector<uint8_t> badChecksum = vertex;
    badChecksum[4] ^= 1; // passes the container's bounds, which the translator's checksum refuses
    std::vector<uint8_t> noise(256);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = static_cast<uint8_t>(i * 37 + 11);
    std::copy_n("DXBC", 4, noise.begin());
    const struct {
        const char* name;
        const uint8_t* bytes;
        size_t size;
    } cases[] = {
        {"null", nullptr, 0},
        {"empty", vertex.data(), 0},
        {"cut short", cut.data(), cut.size()},
        {"wrong stated size", wrongSize.data(), wrongSize.size()},
        {"bad checksum", badChecksum.data(), badChecksum.size()},
        {"noise after the magic", noise.data(), noise.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> kept{1, 2, 3};
        uint32_t vertexShader = 7, pixelShader = 7;
        bool madeVertex = true, madePixel = true;
        const std::vector<std::string> lines = ConsoleOf([&] {
            madeVertex = GR_D3D_CreateVertexShaderFromBytes(c.bytes, c.size, kept, vertexShader);
            madePixel = GR_D3D_CreatePixelShaderFromBytes(c.bytes, c.size, pixelShader);
        });
        EXPECT_FALSE(madeVertex);
        EXPECT_FALSE(madePixel);
        EXPECT_EQ(vertexShader, 0u);
        EXPECT_EQ(pixelShader, 0u);
        EXPECT_TRUE(kept.empty());
        EXPECT_TRUE(Mentions(lines, kVertexFailure));
        EXPECT_TRUE(Mentions(lines, kPixelFailure));
    }
}

// A name is read from the save area when it holds the file, else from the game's folder; a name
// that leaves both is refused like a missing file.
TEST_F(ShaderFromBytes, FilesAreReadFromTheGameAndSaveAreasOnly)
{
    FileAreas areas;
    const std::vector<uint8_t> vertex = Container(ShaderFixtureVertex()), pixel = Container(ShaderFixturePixel());
    WriteFile(areas.game / "shaders" / "vs.dxbc", vertex);
    WriteFile(areas.save / "ps.dxbc", pixel);
    WriteFile(areas.root / "outside.dxbc", pixel);

    std::vector<uint8_t> kept;
    uint32_t vertexShader = 0, pixelShader = 0;
    EXPECT_TRUE(GR_D3D_CreateVertexShaderFromFile("shaders/vs.dxbc", kept, vertexShader));
    EXPECT_TRUE(GR_D3D_CreatePixelShaderFromFile("ps.dxbc", pixelShader));
    EXPECT_NE(vertexShader, 0u);
    EXPECT_NE(pixelShader, 0u);
    EXPECT_EQ(kept, vertex);
    Device().ReleaseProgram(vertexShader);
    Device().ReleaseProgram(pixelShader);

    const std::string outside = (areas.root / "outside.dxbc").string();
    for (const char* name : {"../outside.dxbc", outside.c_str(), "missing.dxbc", ""}) {
        SCOPED_TRACE(name);
        uint32_t shader = 7;
        bool made = true;
        std::vector<std::string> lines = ConsoleOf([&] { made = GR_D3D_CreatePixelShaderFromFile(name, shader); });
        EXPECT_FALSE(made);
        EXPECT_EQ(shader, 0u);
        EXPECT_TRUE(Mentions(lines, kPixelFailure));
        lines = ConsoleOf([&] { made = GR_D3D_CreateVertexShaderFromFile(name, kept, shader); });
        EXPECT_FALSE(made);
        EXPECT_TRUE(kept.empty());
        EXPECT_TRUE(Mentions(lines, kVertexFailure));
    }
}

// A file larger than a game's whole-file reads may be is refused before it is read, with both lines.
TEST_F(ShaderFromBytes, AFileOverTheReadLimitIsRefused)
{
    FileAreas areas;
    const std::vector<uint8_t> pixel = Container(ShaderFixturePixel());
    WriteFile(areas.save / "ps.dxbc", pixel);
    const int64_t limit = g_FileReadLimitBytes;
    g_FileReadLimitBytes = static_cast<int64_t>(pixel.size()) - 1;
    uint32_t shader = 7;
    bool made = true;
    const std::vector<std::string> lines =
        ConsoleOf([&] { made = GR_D3D_CreatePixelShaderFromFile("ps.dxbc", shader); });
    g_FileReadLimitBytes = limit;
    EXPECT_FALSE(made);
    EXPECT_EQ(shader, 0u);
    EXPECT_TRUE(Mentions(lines, "is larger than the"));
    EXPECT_TRUE(Mentions(lines, kPixelFailure));
    EXPECT_TRUE(GR_D3D_CreatePixelShaderFromFile("ps.dxbc", shader));
    Device().ReleaseProgram(shader);
}

} // namespace
