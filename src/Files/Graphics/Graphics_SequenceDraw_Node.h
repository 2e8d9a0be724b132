#pragma once
// What the sequence drawing reads of an evaluation node beyond its matrix and colours.

#include <cstdint>

// Override flag of an image speed from a parameter track: its speed is imagespeed, and the frames
// run since the keyframe began are in frameFromSpeed (-1 for none).
constexpr uint8_t TRACK_NODE_SPEED_OVERRIDE = 0x4;

// Present-mask bits of a text track's metrics.
constexpr uint32_t TRACK_NODE_FRAME_SIZE = 1u << 20;
constexpr uint32_t TRACK_NODE_CHARACTER_SPACING = 1u << 21;
constexpr uint32_t TRACK_NODE_LINE_SPACING = 1u << 22;
constexpr uint32_t TRACK_NODE_PARAGRAPH_SPACING = 1u << 23;

// A text track's metrics in the node's kind block, as the real values of their parameter tracks.
enum TrackNodeTextSlot : int32_t {
    TRACK_NODE_FRAME_WIDTH = 0,
    TRACK_NODE_FRAME_HEIGHT = 1,
    TRACK_NODE_CHARACTER_SPACING_SLOT = 2,
    TRACK_NODE_LINE_SPACING_SLOT = 3,
    TRACK_NODE_PARAGRAPH_SPACING_SLOT = 4,
};
