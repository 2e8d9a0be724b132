#pragma once
// Chunk writer for rooms: "ROOM". Every room entry holds its background, view, instance and tile
// lists (eight backgrounds and eight views unless a test gives other counts).

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RoomBackgroundEntry {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool htiled = true;
    bool vtiled = true;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    bool stretch = false;
};

struct RoomViewEntry {
    bool visible = false;
    int32_t xview = 0, yview = 0, wview = 640, hview = 480;
    int32_t xport = 0, yport = 0, wport = 640, hport = 480;
    int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1;
    int32_t object = -1;
};

struct RoomInstanceEntry {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    int32_t id = 100001;
    int32_t creationCode = -1; // code index, -1 for none
    float xscale = 1.0f;
    float yscale = 1.0f;
    float imageSpeed = 1.0f;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
    int32_t preCreateCode = -1;
};

struct RoomTileEntry {
    int32_t x = 0, y = 0;
    int32_t background = 0;
    int32_t left = 0, top = 0, width = 16, height = 16;
    int32_t depth = 0;
    int32_t id = 10000001;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// A stored layer (room format 2 or more). Type 1 background, 2 instances, 3 assets, 4 tilemap,
// 6 effect; the fields of other types are not written.
struct RoomLayerEffectProperty {
    int32_t type = 0; // 0 number, 1 colour, 2 text
    std::optional<std::string> name;  // none: a name offset of 0
    std::optional<std::string> value;
};

struct RoomLayerBackgroundEntry {
    bool visible = true, foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFFu;
    float frame = 0.0f, speed = 1.0f;
    int32_t speedType = 0;
};

struct RoomLayerSpriteEntry {
    std::optional<std::string> name;
    int32_t sprite = -1, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1.0f;
    int32_t speedType = 0;
    float frame = 0.0f, angle = 0.0f;
};

struct RoomLayerSequenceEntry {
    std::optional<std::string> name;
    int32_t sequence = -1, x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float speedScale = 1.0f;
    int32_t speedType = 0;
    float headPosition = 0.0f, angle = 0.0f;
};

struct RoomLayerEntry {
    std::optional<std::string> name;
    int32_t id = 0;
    int32_t type = 2;
    int32_t depth = 0;
    float xOffset = 0.0f, yOffset = 0.0f, hSpeed = 0.0f, vSpeed = 0.0f;
    bool visible = true;
    bool effectEnabled = true;
    std::optional<std::string> effectType;
    std::vector<RoomLayerEffectProperty> properties;
    RoomLayerBackgroundEntry background;                          // type 1
    std::vector<int32_t> instances;                               // type 2
    std::optional<int32_t> instanceCount;                         // type 2: a count other than the ids written
    std::optional<std::vector<RoomTileEntry>> tiles;              // type 3; absent: offset 0
    std::optional<std::vector<RoomLayerSpriteEntry>> sprites;     // type 3
    std::optional<std::vector<RoomLayerSequenceEntry>> sequences; // type 3
    int32_t tileSet = -1, width = 0, height = 0;                  // type 4
    std::vector<uint32_t> cells;                                  // type 4, as written (may lie about the size)
};

struct RoomEntry {
    std::string name;
    std::optional<std::string> caption;
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint32_t flags = 0; // bit 0 views, bit 1 clear window, bit 2 no display clear, bits 16.. format
    std::vector<RoomBackgroundEntry> backgrounds = std::vector<RoomBackgroundEntry>(8);
    std::vector<RoomViewEntry> views = std::vector<RoomViewEntry>(8);
    std::vector<RoomInstanceEntry> instances;
    std::vector<RoomTileEntry> tiles;
    bool physics = false;
    float gravityX = 0.0f;
    float gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    // A layer list (written when set; the flags' format version should then be 2 or more).
    std::optional<std::vector<RoomLayerEntry>> layers;
    // The room's sequence list, sequence indices (written when set; the flags' format version should
    // then be 3 or more).
    std::optional<std::vector<int32_t>> sequences;
};

// "TAGS": the tag names, then asset records {key = type << 24 | index, indices into the names}.
struct TagAssetEntry {
    uint32_t key = 0;
    std::vector<size_t> tags;
};
void WriteTags(GameFileBuilder& builder, const std::vector<std::string>& names,
               const std::vector<TagAssetEntry>& assets, uint32_t version = 1);

// u32 count, count entry offsets (0 for an empty optional); the 96-byte entries, then per entry
// its lists and records.
void WriteRooms(GameFileBuilder& builder, const std::vector<std::optional<RoomEntry>>& rooms);
