#pragma once
// Chunk writer for timelines: "TMLN". Each moment's action list holds one action record whose
// ninth word is the code index of the moment's code.

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TimeLineMomentEntry {
    int32_t time = 0;
    uint32_t codeIndex = 0;
};

struct TimeLineEntry {
    std::string name;
    std::vector<TimeLineMomentEntry> moments; // written in this order
};

// u32 count, count entry offsets (0 for an empty optional); each entry {name, moment count,
// {time, action list offset} per moment}, the action lists after the entries.
void WriteTimeLines(GameFileBuilder& builder, const std::vector<std::optional<TimeLineEntry>>& timelines);
