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
};

// u32 count, count entry offsets (0 for an empty optional); the 96-byte entries, then per entry
// its lists and records.
void WriteRooms(GameFileBuilder& builder, const std::vector<std::optional<RoomEntry>>& rooms);
