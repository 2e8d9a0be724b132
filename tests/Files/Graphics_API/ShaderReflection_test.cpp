// The reflection blob and the DXBC container readers: the fixture tables read back, and damaged
// blobs and containers refused with their reason, never read outside their bytes.

#include "Files/Graphics_API/WinMetro/ShaderM_Reflection.h"
#include "support/ShaderFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads a fixture shader blob and a DXBC container back and checks their tables, then overwrites
// one 32-bit word per case and expects the damaged copy to be refused. Each case starts from a
// fresh copy of the good bytes, so damage never adds up. Blob cases also match the reason text,
// while container cases only ask that there is some error. PutU32 writes in host byte order
// without a range check, so its offset must leave four bytes inside the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(ShaderReflection, FixtureBlobTablesReadBack)
{
    const std::vector<uint8_t> blob = ShaderFixtureBlob(ShaderFixturePixel());
    ShaderReflection r;
    std::string error;
    ASSERT_TRUE(ShaderReflection_Parse(blob.data(), blob.size(), r, error)) << error;
    ASSERT_EQ(r.constantBuffers.size(), 1u);
    EXPECT_EQ(r.constantBuffers[0].name, "PSConstants");
    EXPECT_EQ(r.constantBuffers[0].size, 96u);
    ASSERT_EQ(r.uniforms.size(), 4u);
    // Offsets follow constant buffer packing: the scalars share the register at 16, and the matrix
    // starts at 32 rather than 24 because it needs a new 16-byte register. It ends at 32 + 64 =
    // 96, the buffer size checked above.
    const struct {
        const char* name;
        uint32_t offset, size, kind, columns, rows;
    } expected[] = {{"u_vTint", 0, 16, 1, 4, 1},
                    {"u_fScale", 16, 4, 0, 1, 1},
                    {"u_iAdd", 20, 4, 0, 1, 1},
                    {"u_mColour", 32, 64, 5, 4, 4}};
    for (size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(r.uniforms[i].name, expected[i].name);
        EXPECT_EQ(r.uniforms[i].buffer, 0);
        EXPECT_EQ(r.uniforms[i].offset, expected[i].offset);
        EXPECT_EQ(r.uniforms[i].size, expected[i].size);
        EXPECT_EQ(r.uniforms[i].kind, expected[i].kind);
        EXPECT_EQ(r.uniforms[i].columns, expected[i].columns);
        EXPECT_EQ(r.uniforms[i].rows, expected[i].rows);
    }
    ASSERT_EQ(r.samplers.size(), 1u);
    EXPECT_EQ(r.samplers[0].name, "zv_BaseTexture");
    ASSERT_EQ(r.inputs.size(), 3u);
    EXPECT_EQ(r.inputs[1].semantic, "COLOR");
    ASSERT_GT(r.bytecode.size(), 4u);
    EXPECT_EQ(std::memcmp(r.bytecode.data(), "DXBC", 4), 0);

    // The bytecode inside the blob is itself a DXBC container, so the second reader must find the
    // same three inputs in it.
    std::vector<DxbcInputElement> inputs;
    ASSERT_TRUE(Dxbc_ReadInputs(r.bytecode.data(), r.bytecode.size(), inputs, error)) << error;
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[2].semantic, "TEXCOORD");
    EXPECT_EQ(inputs[2].reg, 2u);
}

TEST(ShaderReflection, DamagedBlobsAreRefused)
{
    const std::vector<uint8_t> good = ShaderFixtureBlob(ShaderFixturePixel());
    uint32_t uniformTable = 0, bytecodeOffset = 0;
    // The word at byte 32 is the uniform table's offset. The first word of the table is the first
    // uniform's name offset, which two cases below overwrite; 0 there means no name.
    std::memcpy(&uniformTable, good.data() + 32, 4);
    std::memcpy(&bytecodeOffset, good.data() + 48, 4);
    // Values near 2^32 catch bounds checks done in 32 bits: 0xFFFFFFF0 + 16 wraps to 0 and would
    // look in range. The last case is one above the limit of 32.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* reason;
    } cases[] = {
        {"uniform table outside", 32, 0xFFFFFFF0u, "uniform table"},
        {"uniform count with no table", 32, 0, "uniform table"},
        {"huge uniform count", 8, 0x7FFFFFFF, "uniform table"},
        {"uniform without a name", uniformTable, 0, "has no name"},
        {"uniform name outside", uniformTable, 0xFFFFFF00u, "outside the blob"},
        {"bytecode outside", 48, 0xFFFFFFF0u, "bytecode"},
        {"bytecode length past the end", 24, 0x7FFFFFFF, "bytecode"},
        {"too many inputs", 20, 33, "32 input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blob = good;
        PutU32(blob, c.at, c.value);
        ShaderReflection r;
        std::string error;
        EXPECT_FALSE(ShaderReflection_Parse(blob.data(), blob.size(), r, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    ShaderReflection r;
    std::string error;
    // The header still has a word at byte 48, so 40 otherwise good bytes must be refused on their
    // size alone.
    EXPECT_FALSE(ShaderReflection_Parse(good.data(), 40, r, error)) << "shorter than the header";
    // A negative count means no table at all.
    std::vector<uint8_t> negative = good;
    PutU32(negative, 12, 0xFFFFFFFFu);
    ASSERT_TRUE(ShaderReflection_Parse(negative.data(), negative.size(), r, error)) << error;
    EXPECT_TRUE(r.samplers.empty());
}

TEST(ShaderReflection, DamagedContainersAreRefused)
{
    std::string error;
    const std::vector<uint8_t> good = DxbcBuild(ShaderFixtureVertex(), error);
    ASSERT_FALSE(good.empty()) << error;
    uint32_t shexOffset = 0;
    // Chunk offsets start at byte 32, four bytes each, so the fourth is at 32 + 3 * 4 = 44.
    std::memcpy(&shexOffset, good.data() + 32 + 12, 4); // the fourth chunk
    ASSERT_EQ(std::memcmp(good.data() + shexOffset, "SHEX", 4), 0);
    // A chunk count of 0x40000000 times 4 bytes wraps to 0 in 32 bits, so a careless table size
    // check would pass it. An instruction's length sits in bits 24 to 30 of its first word, so
    // 0x7F claims 127 words.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"wrong magic", 0, 0x43425844u ^ 1},
        {"stated size", 24, 12},
        {"chunk count", 28, 0x40000000u},
        {"chunk outside", 32, 0xFFFFFF00u},
        {"chunk length", shexOffset + 4, 0x7FFFFFFF},
        {"program length", shexOffset + 12, 0x10000},
        {"instruction length", shexOffset + 16, 0x7F000059u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, c.at, c.value);
        std::vector<DxbcInputElement> inputs;
        EXPECT_FALSE(Dxbc_ReadInputs(bytes.data(), bytes.size(), inputs, error));
        EXPECT_NE(error, "");
    }
}

} // namespace
