#pragma once
// Chunk writer for backgrounds and tile sets: "BGND", and the image of a tile set laid out from its
// tiles the way a tile-set tool does (columns of tiles, each framed by a border that repeats its
// edge pixels).

#include "support/GameFileBuilder.h"
#include "support/GameFileBuilder_Sprite.h"
#include "support/GameFileBuilder_Texture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BackgroundEntry {
    std::optional<std::string> name; // none: name offset 0
    bool transparent = false, smooth = false, preload = true;
    std::optional<GameFileBuilder::Label> entry; // none: texture-page entry offset 0
    // 2 and more: the tile-set fields follow (read in games of major version 2 or more).
    uint32_t version = 2;
    uint32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0;
    uint32_t framesPerTile = 0;
    int64_t frameTime = 0;
    // tile count x frames per tile image-tile numbers; the tile count is their number / frames.
    std::vector<uint32_t> tileIds;
    // For broken files: a tile count other than the table written.
    std::optional<uint32_t> declaredTileCount;
};

// u32 count, one entry offset per background (0 for an empty optional), then the entries.
void WriteBackgrounds(GameFileBuilder& builder, const std::vector<std::optional<BackgroundEntry>>& backgrounds);

// The tiles (all tileWidth x tileHeight) in rows of `columns`, each inside a border of borderX and
// borderY pixels that repeats the tile's edge.
SpriteFrameImage TileSetImage(const std::vector<SpriteFrameImage>& tiles, uint32_t columns, uint32_t borderX,
                              uint32_t borderY);

// Puts a background's image on a new RAW page of its own with one texture-page entry, and points
// the background at the entry. With trim, as a texture packer does, the fully transparent rows and
// columns around the picture are left off the page and the entry records where the rest lies.
struct BackgroundSheet {
    std::vector<TexturePageRecord>& pages;
    TexturePageEntries& entries;
    GameFileBuilder& builder;

    void Fill(BackgroundEntry& background, const SpriteFrameImage& image, bool trim = false);
};
