#pragma once
// Chunk writers for scripts and the lists of code indices: "SCPT" (scripts), "GLOB" (global
// initialisation code), "ZVEN" (game-end code) and "FEAT" (feature names).

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptEntry {
    std::string name;
    uint32_t codeIndex = 0;
    bool constructor = false;              // bit 31 of the code index word
    std::optional<std::string> sourceText; // for a file without code: the text's offset replaces the index
};

// u32 count, count offsets of {u32 name, u32 code index}; an empty optional is an empty slot (offset 0).
void WriteScripts(GameFileBuilder& builder, const std::vector<std::optional<ScriptEntry>>& scripts);

// u32 count and the code indices, for "GLOB" and "ZVEN".
void WriteCodeList(GameFileBuilder& builder, std::string_view tag, const std::vector<uint32_t>& codeIndices);

// u32 count and count string offsets (0 for an empty optional).
void WriteFeatures(GameFileBuilder& builder, const std::vector<std::optional<std::string>>& names);
