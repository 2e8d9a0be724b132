#pragma once
// Game files of shader entries for the shader tests, loaded through the chunk dispatcher, and the
// fixture entries made from the DXBC toolkit's stages.

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Shader.h"
#include "Files/Graphics/Graphics_ShaderAsset.h"
#include "Files/Runner/Runner_Chunks.h"
#include "support/GameFileBuilder.h"
#include "support/BuiltinHarness.h"
#include "support/GameFileBuilder_Shader.h"
#include "support/ShaderFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

inline ShaderEntry FixtureShaderEntry(const char* name, bool transposed = false)
{
    ShaderEntry entry;
    entry.name = name;
    entry.type = transposed ? 1 : 0;
    entry.vertexBlob = ShaderFixtureBlob(ShaderFixtureVertex(transposed));
    entry.pixelBlob = ShaderFixtureBlob(ShaderFixturePixel());
    entry.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    return entry;
}

// Holds a loaded game file of shader entries; the assets point into it.
class ShaderFile {
public:
    explicit ShaderFile(const std::vector<std::optional<ShaderEntry>>& entries)
    {
        GameFileBuilder b;
        WriteShaders(b, entries);
        m_bytes = b.Finish().bytes;
        loaded = ProcessGameChunks(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }
    ~ShaderFile() { Shader_Free(); }
    ShaderFile(const ShaderFile&) = delete;
    ShaderFile& operator=(const ShaderFile&) = delete;
    bool loaded = false;

private:
    std::vector<uint8_t> m_bytes;
};

// The shader built-ins, registered once for the test program.
inline void EnsureShaderFunctions()
{
    int32_t id = -1;
    if (!Function_Find("shader_set", &id))
        InitShaderFunctions();
}

// The fixture shader loaded from a game file of its own and set as a game's shader_set sets it;
// reset, and the file released, at the end of the scope.
class GameShaderSet {
public:
    GameShaderSet()
    {
        EnsureShaderFunctions();
        m_file.emplace(std::vector<std::optional<ShaderEntry>>{FixtureShaderEntry("sh_game")});
        set = m_file->loaded && CallBuiltin("shader_set", {0}).errors.empty();
    }
    ~GameShaderSet() { CallBuiltin("shader_reset"); }
    GameShaderSet(const GameShaderSet&) = delete;
    GameShaderSet& operator=(const GameShaderSet&) = delete;
    bool set = false;

private:
    std::optional<ShaderFile> m_file;
};
