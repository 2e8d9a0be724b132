#pragma once
// The built-in parameters that parameter tracks animate: their ids (a parameter track's subType,
// and the bit numbers of an evaluation node's parameter masks).

#include <cstdint>

enum SequenceParameterId : int32_t {
    SEQUENCE_PARAM_NONE = 0,
    SEQUENCE_PARAM_GAIN = 5,
    SEQUENCE_PARAM_PITCH = 6,
    SEQUENCE_PARAM_FALLOFF = 7,
    SEQUENCE_PARAM_ROTATION = 8,
    SEQUENCE_PARAM_BLEND_ADD = 9,
    SEQUENCE_PARAM_BLEND_MULTIPLY = 10,
    SEQUENCE_PARAM_MASK = 12,
    SEQUENCE_PARAM_SUBJECT = 13,
    SEQUENCE_PARAM_POSITION = 14,
    SEQUENCE_PARAM_SCALE = 15,
    SEQUENCE_PARAM_ORIGIN = 16,
    SEQUENCE_PARAM_IMAGE_SPEED = 17,
    SEQUENCE_PARAM_IMAGE_INDEX = 18,
    SEQUENCE_PARAM_FRAME_SIZE = 20,
    SEQUENCE_PARAM_CHARACTER_SPACING = 21,
    SEQUENCE_PARAM_LINE_SPACING = 22,
    SEQUENCE_PARAM_PARAGRAPH_SPACING = 23,
};

// The mask bit of a parameter id.
constexpr uint32_t SequenceParameterBit(int32_t id)
{
    return id >= 0 && id < 32 ? 1u << id : 0u;
}

// The parameter a name gives (exact, case-sensitive), or 0.
int32_t SequenceParameter_FromName(const char* name);
