#pragma once
// Chunk writer for paths: "PATH".

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PathPointEntry {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

struct PathEntry {
    std::string name;
    uint32_t kind = 0; // 1 smooth
    bool closed = false;
    uint32_t precision = 4;
    std::vector<PathPointEntry> points;
};

// u32 count, count entry offsets (0 for an empty optional); each entry {name, kind, closed,
// precision, point count, x/y/speed per point}.
void WritePaths(GameFileBuilder& builder, const std::vector<std::optional<PathEntry>>& paths);
