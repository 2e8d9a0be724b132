#pragma once
// Chunk writer for object types: "OBJT". Each event's action list holds one action record whose
// ninth word is the code index of the event's code.

#include "support/GameFileBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ObjectEventEntry {
    int32_t type = 0;
    int32_t subtype = 0;
    std::optional<uint32_t> codeIndex; // none: an empty action list
};

struct ObjectEntry {
    std::string name;
    uint32_t sprite = 0xFFFFFFFFu; // the word as written (bit 31 is the marker for small indices)
    bool visible = true;
    bool managed = false;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    // Physics block, written from format 6; friction, awake and kinematic from format 9.
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 0;
    float density = 0.5f;
    float restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true;
    bool kinematic = false;
    std::vector<std::pair<float, float>> vertices;
    std::vector<ObjectEventEntry> events;
};

// Event types written in every entry's event block.
constexpr uint32_t kObjectEventTypes = 15;

// u32 count, count entry offsets (0 for an empty optional); the entries, their event lists and
// action records follow in the chunk.
void WriteObjects(GameFileBuilder& builder, const std::vector<std::optional<ObjectEntry>>& objects,
                  uint32_t formatVersion);
