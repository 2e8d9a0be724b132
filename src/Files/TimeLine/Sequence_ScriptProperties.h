#pragma once
// The script property tables of the sequence asset and the playing sequence instance.

#include "Files/Code/Code_Object.h"

constexpr int32_t SEQUENCE_PROPERTY_COUNT = 11;
constexpr int32_t SEQUENCE_INSTANCE_PROPERTY_COUNT = 11;

extern const NativePropertyEntry g_SequenceProperties[SEQUENCE_PROPERTY_COUNT];
extern const NativePropertyEntry g_SequenceInstanceProperties[SEQUENCE_INSTANCE_PROPERTY_COUNT];
