#pragma once
// Chunk writers for shaders and effect descriptions: "SHDR" and "FEDS".

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ShaderEntry {
    std::string name;
    uint32_t type = 0; // 1: 4x4 matrices are uploaded transposed
    // The stages' reflection blobs; an empty blob is offset 0. A stage that failed in the shader
    // tool is given as its error text instead (the other stage's offset is then 0).
    std::vector<uint8_t> vertexBlob, pixelBlob;
    std::optional<std::string> vertexError, pixelError;
    std::vector<std::string> attributes;
};

// u32 count, count entry offsets (0 for an empty optional); each entry {name, type, six offsets 0,
// vertex, pixel, attribute count, attribute names}.
void WriteShaders(GameFileBuilder& builder, const std::vector<std::optional<ShaderEntry>>& shaders);

struct EffectEntry {
    std::string name;
    std::string description; // JSON text
};

// u32 (not read), u32 count, count entry offsets; each entry {name, description text}.
void WriteEffects(GameFileBuilder& builder, const std::vector<EffectEntry>& effects);
