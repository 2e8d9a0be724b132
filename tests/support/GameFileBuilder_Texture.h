#pragma once
// Chunk writers for texture pages: "TXTR" (pages and their image blobs) and "TPAG" (the texture-page
// entries that sprites, backgrounds, fonts and tile sets draw from). "TPAG" must come before "TXTR"
// in a file, since the texture loader rewrites the entries' page numbers.

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <vector>

struct TexturePage {
    uint32_t flags = 0;     // bit 0 is handed to the texture maker
    uint32_t attribute = 0; // stored in the page when not 0
    std::vector<uint8_t> blob;
    bool withoutBlob = false;             // blob offset 0
    std::optional<uint32_t> declaredSize; // a size word other than the blob's (for broken files)
};

void WriteTexturePages(GameFileBuilder& builder, const std::vector<TexturePage>& pages);

// Eleven signed 16-bit values, read in place from the loaded file.
struct TexturePageEntry {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t offsetX = 0, offsetY = 0;
    int16_t cropWidth = 0, cropHeight = 0;
    int16_t fullWidth = 0, fullHeight = 0;
    int16_t page = 0; // index into "TXTR"; becomes the page's texture id at load
};
static_assert(sizeof(TexturePageEntry) == 22);

// The entries of "TPAG". Each entry gets its label when it is added, so chunks written before "TPAG"
// can already point at it.
struct TexturePageEntries {
    std::vector<TexturePageEntry> entries;
    std::vector<GameFileBuilder::Label> labels;

    GameFileBuilder::Label Add(GameFileBuilder& builder, const TexturePageEntry& entry)
    {
        entries.push_back(entry);
        labels.push_back(builder.NewLabel());
        return labels.back();
    }
};

void WriteTexturePageEntries(GameFileBuilder& builder, const TexturePageEntries& entries);
