#pragma once
// Chunk writer for animation curves: "ACRV", and the curve record that sequence tracks and keys
// embed.

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CurvePointEntry {
    float posx = 0.0f;
    float value = 0.0f;
    float inHandleX = 0.0f, inHandleY = 0.0f;   // bezier handle towards the previous point
    float outHandleX = 0.0f, outHandleY = 0.0f; // bezier handle towards the next point
};

struct CurveChannelEntry {
    std::optional<std::string> name;
    int32_t type = 0; // 0 linear, 1 smooth, 2 bezier
    int32_t iterations = 16;
    std::vector<CurvePointEntry> points;
};

struct AnimCurveEntry {
    std::optional<std::string> name; // written by the chunk only; an embedded curve has none
    std::vector<CurveChannelEntry> channels;
};

// The embedded form: a reserved word (0), the channel count, then per channel {name, type,
// iterations, point count, six floats per point}.
void WriteAnimCurveBody(GameFileBuilder& builder, const AnimCurveEntry& curve);

// u32 version (1), u32 count, count entry offsets (0 for an empty optional); each entry is its
// name followed by the embedded form.
void WriteAnimCurves(GameFileBuilder& builder, const std::vector<std::optional<AnimCurveEntry>>& curves);
