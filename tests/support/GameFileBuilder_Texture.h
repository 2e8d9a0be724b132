#pragma once
// Chunk writers for texture pages: "TXTR" (pages and their image blobs) and "TPAG" (the texture-page
// entries that sprites, backgrounds, fonts and tile sets draw from). "TPAG" must come before "TXTR"
// in a file, since the texture loader rewrites the entries' page numbers.

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TexturePageRecord {
    uint32_t flags = 0;    // bit 0: the page may be scaled by the global texture scale
    uint32_t mipLimit = 0; // not 0: the page wants mip levels, at most this many extra
    std::vector<uint8_t> blob;
    bool withoutBlob = false;             // blob offset 0
    std::optional<uint32_t> declaredSize; // a size word other than the blob's (for broken files)
};

void WriteTexturePages(GameFileBuilder& builder, const std::vector<TexturePageRecord>& pages);
// One "RAW " page of 32-bit texels, with the default flags.
void WriteRawTexturePage(GameFileBuilder& builder, uint32_t width, uint32_t height, const std::vector<uint32_t>& texels);

// "RAW " page blobs: a 16-byte header (magic, width, height, format word) and the texels row after
// row: 32-bit 0xAABBGGRR texels (format word 0), or 16-bit 5-6-5 texels with blue in the low bits
// (format word 1).
std::vector<uint8_t> RawPageBlob(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels);
std::vector<uint8_t> RawPageBlob565(uint32_t width, uint32_t height, const std::vector<uint16_t>& texels);

// Eleven signed 16-bit values, read in place from the loaded file.
struct TexturePageEntryRecord {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t offsetX = 0, offsetY = 0;
    int16_t cropWidth = 0, cropHeight = 0;
    int16_t fullWidth = 0, fullHeight = 0;
    int16_t page = 0; // index into "TXTR"; becomes the page's texture id at load
};
static_assert(sizeof(TexturePageEntryRecord) == 22);

// The entries of "TPAG". Each entry gets its label when it is added, so chunks written before "TPAG"
// can already point at it.
struct TexturePageEntries {
    std::vector<TexturePageEntryRecord> entries;
    std::vector<GameFileBuilder::Label> labels;

    GameFileBuilder::Label Add(GameFileBuilder& builder, const TexturePageEntryRecord& entry)
    {
        entries.push_back(entry);
        labels.push_back(builder.NewLabel());
        return labels.back();
    }
};

void WriteTexturePageEntries(GameFileBuilder& builder, const TexturePageEntries& entries);

// "TGIN": texture groups, each a name and five u32 index lists (pages, sprites, skeleton sprites,
// fonts, tile sets). A list left out is written as offset 0.
struct TextureGroupRecord {
    std::optional<std::string> name;
    std::optional<std::vector<uint32_t>> textures, sprites, skeletonSprites, fonts, tilesets;
};
void WriteTextureGroups(GameFileBuilder& builder, const std::vector<TextureGroupRecord>& groups, uint32_t version = 1);

// "EMBI": names for texture-page entries (labels from TexturePageEntries::Add).
struct EmbeddedImageRecord {
    std::optional<std::string> name;
    std::optional<GameFileBuilder::Label> entry;
};
void WriteEmbeddedImages(GameFileBuilder& builder, const std::vector<EmbeddedImageRecord>& images,
                         uint32_t version = 1);
